#include "src/songlist/linux/SingleInstanceLinux.h"

#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Vextal::SingleInstance;

namespace
{
class SingleInstanceTest : public testing::Test
{
protected:
    juce::File Folder() const { return juce::File(m_folder.Path().string()); }

    songlisttest::TempFolder m_folder;
};

// The first instance queues a hand-over on its listener thread once the
// launch's confirmation has arrived, a moment after the launch returns: the
// hand-overs taken until count have come (or 30 s have passed, a guard
// against a hang that then fails the test's count).
std::vector<SingleInstance::HandOver> WaitForHandOvers(SingleInstance& first, size_t count)
{
    std::vector<SingleInstance::HandOver> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline)
    {
        for (auto& handOver : first.takeHandOvers())
            taken.push_back(std::move(handOver));
        if (taken.size() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return taken;
}

// The address of a socket file.
sockaddr_un AddressOf(const juce::File& socketFile)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
    return address;
}

// A number of the hand-over: 32 bits, little-endian.
std::string Number(size_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// Connects to the socket, sends raw bytes and ends its side; the bytes
// answered until the instance closed the connection.
std::string SendRaw(const juce::File& socketFile, const std::string& bytes)
{
    sockaddr_un address = AddressOf(socketFile);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return "(cannot connect)";
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

// A refusal as the first instance answers it: 0x15, the reason's length and
// the reason.
std::string Refusal(const std::string& reason)
{
    return "\x15" + Number(reason.size()) + reason;
}

// count paths, each of its own name.
juce::StringArray Paths(int count)
{
    juce::StringArray paths;
    for (int i = 0; i < count; ++i)
        paths.add("/music/song " + juce::String(i) + ".wav");
    return paths;
}

std::vector<juce::String> ArgumentsOf(const std::vector<SingleInstance::LeftOut>& leftOut)
{
    std::vector<juce::String> arguments;
    for (const SingleInstance::LeftOut& item : leftOut)
        arguments.push_back(item.argument);
    return arguments;
}

// Text whose bytes are not UTF-8: a character above U+10FFFF between before
// and after. The framework's String mends UTF-8 bytes that are not well
// formed (cmake/JuceStringUtf8Patch.cmake), but writes such a character,
// taken from UTF-32, as it is; the text stays so while it is copied as a
// String (not as a StringRef, which the first element of a StringArray's
// list is made from, nor appended).
juce::String NotUtf8Text(const std::string& before, const std::string& after)
{
    std::vector<juce::juce_wchar> text(before.begin(), before.end());
    text.push_back(0x110000);
    text.insert(text.end(), after.begin(), after.end());
    text.push_back(0);
    return juce::String(juce::CharPointer_UTF32(text.data()));
}
} // namespace

// The first launch keeps running; a second one hands over its arguments as
// the same list (blanks, quotes, non-ASCII letters, empty texts kept) with its
// working folder, and the first is told.
TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheFirst)
{
    SingleInstance first(Folder());
    std::atomic<int> notices{0};
    first.setReceiver([&notices] { ++notices; });
    ASSERT_EQ(first.start({"ignored"}, "/first", 2000), SingleInstance::Result::kFirstInstance);
    EXPECT_TRUE(first.isListening());

    const juce::StringArray arguments{"/music/a song.wav", "it's \"quoted\".wav", "",
                                      juce::String::fromUTF8("/m\xc3\xbasica/\xe6\x9b\xb2.vxsl"), "-psn_0_1"};
    SingleInstance second(Folder());
    EXPECT_EQ(second.start(arguments, "/some/where", 2000), SingleInstance::Result::kHandedOver);
    EXPECT_FALSE(second.isListening());

    const auto received = WaitForHandOvers(first, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].workingDirectory, "/some/where");
    EXPECT_EQ(received[0].arguments, arguments);
    // The notice follows the queueing on the listener thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (notices.load() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(notices.load(), 1);
    EXPECT_TRUE(first.takeHandOvers().empty());
}

// A socket left by an instance that was killed (nobody listens) is replaced
// by the next first instance; when the first ends, its socket goes and the
// lock is free again.
TEST_F(SingleInstanceTest, StaleSocketIsReplacedAndTheLockFreedAtTheEnd)
{
    {
        SingleInstance dead(Folder());
        ASSERT_EQ(dead.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    }
    // A socket bound and left behind, as by a killed process.
    const juce::File socketFile = Folder().getChildFile("Vextal.socket");
    const sockaddr_un address = AddressOf(socketFile);
    const int leftover = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(leftover, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
        << std::strerror(errno) << " " << address.sun_path;
    ::close(leftover);
    ASSERT_TRUE(socketFile.exists());

    auto first = std::make_unique<SingleInstance>(Folder());
    ASSERT_EQ(first->start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    SingleInstance second(Folder());
    EXPECT_EQ(second.start({"x.wav"}, "/", 2000), SingleInstance::Result::kHandedOver);
    EXPECT_EQ(WaitForHandOvers(*first, 1).size(), 1u);

    first.reset();
    EXPECT_FALSE(socketFile.exists());
    SingleInstance next(Folder());
    EXPECT_EQ(next.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
}

// While the lock is held and nobody answers, a launch keeps trying until its
// time-out and then fails.
TEST_F(SingleInstanceTest, HeldLockWithoutListenerFailsAfterTheTimeOut)
{
    const int held =
        ::open(Folder().getChildFile("Vextal.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance launch(Folder());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(launch.start({"a.wav"}, "/", 300), SingleInstance::Result::kFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    ::close(held);
    EXPECT_EQ(launch.start({"a.wav"}, "/", 300), SingleInstance::Result::kFirstInstance);
}

// A launch whose running instance does not answer in time (stopped with
// SIGSTOP) reports failure, and its arguments are withdrawn: once the
// instance goes on, it takes the next launch's arguments but never the ones
// of the launch that failed, so trying again adds nothing twice.
TEST_F(SingleInstanceTest, LaunchThatFailedIsNotTakenWhenTheInstanceResumes)
{
    int taken[2];
    ASSERT_EQ(::pipe(taken), 0);
    const pid_t instance = ::fork();
    if (instance == 0)
    {
        // The running instance: each argument it takes goes down the pipe,
        // one per line. Its notice only wakes the loop that takes them.
        ::close(taken[0]);
        int wake[2];
        if (::pipe(wake) != 0)
            ::_exit(1);
        SingleInstance first(Folder());
        first.setReceiver([in = wake[1]] { (void)!::write(in, "x", 1); });
        if (first.start({}, "/", 5000) != SingleInstance::Result::kFirstInstance ||
            ::write(taken[1], "ready\n", 6) != 6)
            ::_exit(1);
        char woken = 0;
        while (::read(wake[0], &woken, 1) == 1)
            for (const auto& handOver : first.takeHandOvers())
                for (const juce::String& argument : handOver.arguments)
                {
                    const std::string line = argument.toStdString() + "\n";
                    if (::write(taken[1], line.data(), line.size()) < 0)
                        ::_exit(2);
                }
        ::_exit(0);
    }
    const struct Reaper
    {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } reaper{instance};
    ::close(taken[1]);
    const std::unique_ptr<FILE, int (*)(FILE*)> lines(::fdopen(taken[0], "r"), &std::fclose);
    ASSERT_NE(lines, nullptr);
    const auto nextLine = [&lines]
    {
        char line[256] = {};
        return std::fgets(line, sizeof(line), lines.get()) != nullptr ? std::string(line)
                                                                      : std::string("(end)");
    };
    ASSERT_EQ(nextLine(), "ready\n");

    ASSERT_EQ(::kill(instance, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(instance, &status, WUNTRACED), instance);
    ASSERT_TRUE(WIFSTOPPED(status));
    SingleInstance failed(Folder());
    EXPECT_EQ(failed.start({"failed.wav"}, "/", 300), SingleInstance::Result::kFailed);

    ASSERT_EQ(::kill(instance, SIGCONT), 0);
    SingleInstance retried(Folder());
    EXPECT_EQ(retried.start({"retried.wav"}, "/", 20000), SingleInstance::Result::kHandedOver);
    // The instance serves connections in order: the failed launch's came
    // first, so what it took of it would be in the pipe before this.
    EXPECT_EQ(nextLine(), "retried.wav\n");
}

// A message of the given texts, as a launch sends it; magic "VXHM" for one
// that more follow.
std::string Message(const std::vector<std::string>& texts, const std::string& magic = "VXHO")
{
    std::string message = magic + Number(texts.size());
    for (const std::string& text : texts)
        message += Number(text.size()) + text;
    return message;
}

// Malformed or oversized messages are refused with the reason, and nothing
// is taken; the listener goes on serving. A path holding a zero byte would
// be cut there into another path; a text longer than any path the system
// opens is refused before its bytes are read, and so is a hand-over past its
// bound, however many messages it comes in. (Refusals used to go
// unanswered, and a launch took them for an instance that did not answer.)
TEST_F(SingleInstanceTest, MalformedMessagesAreRefusedWithTheReason)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    const juce::File socketFile = first.getSocketFile();
    const std::string fullPath = "/" + std::string(SingleInstance::kMaxTextBytes - 1, 'p');
    const std::string fullMessage =
        Message(std::vector<std::string>(SingleInstance::kMaxTexts, fullPath), "VXHM");
    const struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"not a message", "garbage", "not a hand-over"},
        {"a length past every bound", std::string("VXHO\x01\x00\x00\x00\xff\xff\xff\x7f", 12),
         "a text of 2147483647 bytes, longer than 4096"},
        {"no texts", std::string("VXHO\x00\x00\x00\x00", 8), "a message of 0 texts, not 1 to 4096"},
        {"no texts after a first message", Message({"/"}, "VXHM") + Message({}), "a message of 0 texts"},
        {"not UTF-8", std::string("VXHO\x01\x00\x00\x00\x02\x00\x00\x00\xc3\x28", 14),
         "a text that is not UTF-8"},
        {"cut short", std::string("VXHO\x01"), "ended"},
        {"cut short after a first message", Message({"/"}, "VXHM"), "ended"},
        {"a zero byte", Message({"/", std::string("/music/a.wav\0.txt", 16)}), "a text holding a zero byte"},
        {"a path of 4,097 bytes", Message({"/", "/" + std::string(SingleInstance::kMaxTextBytes, 'a')}),
         "a text of 4097 bytes, longer than 4096"},
        {"4,097 texts in one message", Message(std::vector<std::string>(SingleInstance::kMaxTexts + 1, "/")),
         "a message of 4097 texts, not 1 to 4096"},
        {"a hand-over past its bound", fullMessage + fullMessage + Message({"/"}),
         "a hand-over of more than 33554432 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string answer = SendRaw(socketFile, c.bytes);
        ASSERT_FALSE(answer.empty()) << "no answer";
        EXPECT_EQ(answer, Refusal(answer.substr(5))) << "a refusal with its reason's length";
        EXPECT_NE(answer.find(c.reason), std::string::npos) << answer.substr(5);
    }
    EXPECT_TRUE(first.takeHandOvers().empty());
    SingleInstance second(Folder());
    EXPECT_EQ(second.start({"ok.wav"}, "/", 2000), SingleInstance::Result::kHandedOver);
    EXPECT_EQ(WaitForHandOvers(first, 1).size(), 1u);
}

// A launch with more texts than one message holds (the working folder
// counts) hands them over in several messages, which the first instance
// takes as one list, in order. An empty working folder is taken as it is.
TEST_F(SingleInstanceTest, ManyArgumentsAreHandedOverAsOneList)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    const struct Case
    {
        const char* name;
        int paths;
        juce::String workingDirectory;
    } cases[] = {
        {"no arguments", 0, "/w"},
        {"4,095 arguments: one message", SingleInstance::kMaxTexts - 1, "/w"},
        {"4,096 arguments: two messages", SingleInstance::kMaxTexts, "/w"},
        {"10,000 arguments: three messages", 10000, "/w"},
        {"an empty working folder", 1, ""},
        {"an empty working folder and 4,096 arguments", SingleInstance::kMaxTexts, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::StringArray arguments = Paths(c.paths);
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(arguments, c.workingDirectory, 20000), SingleInstance::Result::kHandedOver)
            << second.getRefusal();
        EXPECT_TRUE(second.getLeftOut().empty());
        const auto received = WaitForHandOvers(first, 1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].workingDirectory, c.workingDirectory);
        EXPECT_EQ(received[0].arguments, arguments);
        EXPECT_TRUE(first.takeHandOvers().empty());
    }
}

// An argument the hand-over cannot carry (longer than a path the system
// opens, not UTF-8, or relative to a working folder that cannot be carried)
// is left out and listed with why; the others are handed over in order. A
// path as long as the bound is carried.
TEST_F(SingleInstanceTest, ArgumentsTheHandOverCannotCarryAreLeftOutAndListed)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    const juce::String longest = "/" + juce::String().paddedRight('a', SingleInstance::kMaxTextBytes - 1);
    const juce::String tooLong = longest + "b";
    const juce::String notUtf8 = NotUtf8Text("/music/caf", ".wav");
    const juce::String badFolder = NotUtf8Text("/m", "sica");
    const struct Case
    {
        const char* name;
        juce::String workingDirectory;
        juce::StringArray arguments;
        juce::String expectedFolder;
        juce::StringArray expectedArguments;
        std::vector<juce::String> leftOut;
        const char* reason;
    } cases[] = {
        {"a path of 4,097 bytes",
         "/w",
         {"/a.wav", tooLong, longest, "b.wav"},
         "/w",
         {"/a.wav", longest, "b.wav"},
         {tooLong},
         "longer than 4096 bytes"},
        {"a path not UTF-8", "/w", {"/a.wav", notUtf8}, "/w", {"/a.wav"}, {notUtf8}, "not valid UTF-8"},
        {"a working folder not UTF-8",
         badFolder,
         {"a.wav", "/b.wav", "~/c.wav", ""},
         "",
         {"/b.wav", "~/c.wav", ""},
         {"a.wav"},
         "relative to a working folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(c.arguments, c.workingDirectory, 20000), SingleInstance::Result::kHandedOver)
            << second.getRefusal();
        EXPECT_EQ(ArgumentsOf(second.getLeftOut()), c.leftOut);
        for (const SingleInstance::LeftOut& item : second.getLeftOut())
            EXPECT_TRUE(item.reason.contains(c.reason)) << item.reason;
        const auto received = WaitForHandOvers(first, 1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].workingDirectory, c.expectedFolder);
        EXPECT_EQ(received[0].arguments, c.expectedArguments);
    }
}

// A launch that the running instance refuses reports the refusal with the
// instance's reason at once, instead of trying again until its time-out and
// reporting an instance that does not answer.
TEST_F(SingleInstanceTest, ARefusalIsReportedWithItsReason)
{
    const int held =
        ::open(Folder().getChildFile("Vextal.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::pwrite(held, "L", 1, 0), 1);
    const juce::File socketFile = Folder().getChildFile("Vextal.socket");
    const sockaddr_un address = AddressOf(socketFile);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    // An instance that refuses every launch, until its socket is shut.
    std::thread refuser(
        [listening]
        {
            for (int connection; (connection = ::accept(listening, nullptr, nullptr)) >= 0;)
            {
                const std::string answer = Refusal("the songlist is busy");
                ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(connection);
            }
        });

    SingleInstance launch(Folder());
    EXPECT_EQ(launch.start({"/a.wav"}, "/", 5000), SingleInstance::Result::kRefused);
    EXPECT_EQ(launch.getRefusal(), "the songlist is busy");
    ::shutdown(listening, SHUT_RDWR);
    refuser.join();
    ::close(listening);
    ::close(held);
}

// The largest message a launch may send (every text a path of the longest
// length) is taken whole.
TEST_F(SingleInstanceTest, LargestHandOverIsTaken)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
    juce::StringArray arguments;
    for (int i = 1; i < SingleInstance::kMaxTexts; ++i)
        arguments.add("/" + juce::String(i).paddedLeft('x', SingleInstance::kMaxTextBytes - 1));
    SingleInstance second(Folder());
    EXPECT_EQ(second.start(arguments,
                           "/" + juce::String().paddedRight('w', SingleInstance::kMaxTextBytes - 1), 20000),
              SingleInstance::Result::kHandedOver);
    const auto received = WaitForHandOvers(first, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, arguments);
}

// When the first instance cannot listen (a folder holds the socket's path)
// it says why, and a later launch runs on its own at once instead of waiting
// for an answer that never comes; so does a launch that finds the socket of
// a listening instance gone. The lock stays with the first.
TEST_F(SingleInstanceTest, LaunchRunsOnItsOwnWhenNobodyCanListen)
{
    const juce::File socketFile = Folder().getChildFile("Vextal.socket");
    const struct Case
    {
        const char* name;
        std::function<void()> takePath;
        std::function<void()> afterFirst;
    } cases[] = {
        {"folder at the path", [&] { ASSERT_TRUE(socketFile.createDirectory()); }, [] {}},
        {"socket removed", [] {}, [&] { ::unlink(socketFile.getFullPathName().toRawUTF8()); }},
        {"file put in place of the socket", [] {},
         [&]
         {
             ::unlink(socketFile.getFullPathName().toRawUTF8());
             ASSERT_TRUE(socketFile.replaceWithText("x"));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.takePath();
        {
            SingleInstance first(Folder());
            ASSERT_EQ(first.start({}, "/", 2000), SingleInstance::Result::kFirstInstance);
            c.afterFirst();
            if (!first.isListening())
            {
                EXPECT_TRUE(first.getListenError().contains(socketFile.getFullPathName()))
                    << first.getListenError();
            }

            // A launch that waited would fail at the end of its time-out.
            SingleInstance second(Folder());
            EXPECT_EQ(second.start({"a.wav"}, "/", 20000), SingleInstance::Result::kOnItsOwn);
            EXPECT_FALSE(second.isListening());
            EXPECT_TRUE(first.takeHandOvers().empty());
        }
        ::rmdir(socketFile.getFullPathName().toRawUTF8());
        ::unlink(socketFile.getFullPathName().toRawUTF8());
    }
}

// The folder: $XDG_RUNTIME_DIR when only the user may enter it, else a
// private folder of the user's in the temporary folder.
TEST_F(SingleInstanceTest, FolderIsPrivate)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    const juce::File runtime = Folder().getChildFile("run");
    runtime.createDirectory();
    ::chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(SingleInstance::defaultFolder(), runtime);

    ::chmod(runtime.getFullPathName().toRawUTF8(), 0755);
    const juce::File fallback = SingleInstance::defaultFolder();
    EXPECT_NE(fallback, runtime);
    struct stat st = {};
    ASSERT_EQ(::lstat(fallback.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}
