#include "src/linux/DesktopOpener.h"

#include "library/util/linux/CEnvironment.h"
#include "library/vextal_juce/CZJEText.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace Vextal
{
namespace
{
const char* const kOpener = "xdg-open";

using CZJEText::Text;

// The failure text of an ended child's wait status; empty for exit status 0.
juce::String FailureOf(int status)
{
    if (WIFEXITED(status))
    {
        if (WEXITSTATUS(status) == 0)
            return {};
        return Text("Other_OpenerFailed")
            .replace("%1", kOpener)
            .replace("%2", juce::String(WEXITSTATUS(status)));
    }
    if (WIFSIGNALED(status))
        return Text("Other_OpenerKilled")
            .replace("%1", kOpener)
            .replace("%2", juce::String(WTERMSIG(status)));
    return Text("Other_OpenerFailed").replace("%1", kOpener).replace("%2", juce::String(status));
}

// Starts program on document with its standard streams on /dev/null; the
// child's id, or -1 with errno's text in error.
pid_t Spawn(const juce::String& program, const juce::File& document, juce::String& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.toStdString();
    const std::string name = kOpener;
    const std::string argument = document.getFullPathName().toStdString();
    char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
    {
        error = std::strerror(result);
        return -1;
    }
    return pid;
}

// Tells onEnded, on the message thread through its queue, the failure that
// failureText makes there (empty: the document was handed over).
void Post(std::function<void(const juce::String&)> onEnded, std::function<juce::String()> failureText)
{
    if (onEnded)
        juce::MessageManager::callAsync([onEnded = std::move(onEnded), failureText = std::move(failureText)]
                                        { onEnded(failureText()); });
}

// Waits for the child on a thread of its own until it ends, then tells its
// outcome.
void Reap(pid_t pid, std::function<void(const juce::String&)> onEnded)
{
    std::thread(
        [pid, onEnded = std::move(onEnded)]() mutable
        {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            Post(std::move(onEnded), [status] { return FailureOf(status); });
        })
        .detach();
}
} // namespace

juce::String findProgramInPath(const juce::String& program)
{
    for (const juce::File& folder : CEnvironment::AbsolutePaths("PATH"))
    {
        const juce::File candidate = folder.getChildFile(program);
        const std::string file = candidate.getFullPathName().toStdString();
        if (candidate.existsAsFile() && ::access(file.c_str(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

void runDesktopOpener(const juce::File& document, std::function<void(const juce::String&)> onEnded)
{
    const juce::String program = findProgramInPath(kOpener);
    if (program.isEmpty())
    {
        Post(std::move(onEnded), [] { return Text("Other_OpenerNotFound").replace("%1", kOpener); });
        return;
    }
    juce::String error;
    const pid_t pid = Spawn(program, document, error);
    if (pid < 0)
    {
        Post(std::move(onEnded),
             [error] { return Text("Other_OpenerNotStarted").replace("%1", kOpener).replace("%2", error); });
        return;
    }
    Reap(pid, std::move(onEnded));
}
} // namespace Vextal
