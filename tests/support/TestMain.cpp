#include "tests/support/CheckReports.h"
#include "tests/support/TestDeadline.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}

// The display number an X server wrote to fd when it became ready ("12\n");
// empty when it ended first or said nothing within a minute.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    char c = 0;
    for (;;)
    {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n')
            return number;
        number += c;
    }
}

// Gives the program an X server of its own, the size of the shared one, and
// points DISPLAY at it. Tests that need the keyboard focus or hold a mouse
// button ask for it (VEXTAL_TEST_OWN_DISPLAY): on their own display they run
// beside the other tests, whose windows would take their focus or cross
// their pointer on a shared one. The server picks a free display number
// itself and ends with the program, however the program ends.
bool StartOwnDisplay()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t parent = ::getpid();
    const pid_t server = ::fork();
    if (server == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(fds[1], 3);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    const std::string number = server > 0 ? ReadDisplayNumber(fds[0]) : std::string();
    ::close(fds[0]);
    if (number.empty())
        return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// Restarts the test's time as each test starts (see TestDeadline.h).
class TestTimeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo& test) override
    {
        vxtest::StartTestTime(std::string(test.test_suite_name()) + "." + test.name());
    }
};

// The time limit given as --time-limit=SECONDS (taken out of the
// arguments); 0 when none is.
long TakeTimeLimit(int& argc, char** argv)
{
    constexpr const char* kFlag = "--time-limit=";
    long seconds = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
            seconds = std::strtol(argv[i] + std::strlen(kFlag), nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return seconds;
}

} // namespace

// Shared main of the test programs. JUCE installs its X error handlers (and
// Xlib's thread support) only in a standalone application; a bare Xvfb without
// a window manager answers some window-property requests with errors that the
// default Xlib handler turns into an exit. Marking the test program as
// standalone gives windows created by tests the application's own handling.
int main(int argc, char** argv)
{
    if (std::getenv("VEXTAL_TEST_OWN_DISPLAY") != nullptr && !StartOwnDisplay())
    {
        std::fprintf(stderr, "No X server of the test's own could be started\n");
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &createNoApplication;
    // JUCE loads the X libraries itself and unloads them at the end; keeping
    // them loaded lets leak reports name the library their allocations came
    // from, so that the suppressions of Xlib's own caches can match them.
    for (const char* lib : {"libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXinerama.so.1",
                            "libXcursor.so.1", "libXrender.so.1"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    ::testing::InitGoogleTest(&argc, argv);
    if (const long seconds = TakeTimeLimit(argc, argv); seconds > 0)
        vxtest::SetTimeLimit(std::chrono::seconds(seconds));
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeListener);
    TestSupport::FailTestOnCheckReports();
    return RUN_ALL_TESTS();
}
