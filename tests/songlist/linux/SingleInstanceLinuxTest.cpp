#include "src/songlist/linux/SingleInstanceLinux.h"

#include "src/songlist/linux/HandOverDecoder.h"
#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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

// The hand-overs taken from the first instance until count have come, or
// those that came within a minute (the caller's count then fails, and this
// says so). A launch waits for its answer until its hand-over is taken.
std::vector<SingleInstance::HandOver> WaitForHandOvers(SingleInstance& first, size_t count)
{
    std::vector<SingleInstance::HandOver> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline)
    {
        for (auto& handOver : first.takeHandOvers())
            taken.push_back(std::move(handOver));
        if (taken.size() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (taken.size() < count)
        ADD_FAILURE() << "after a minute, " << taken.size() << " of " << count << " hand-overs had come";
    return taken;
}

// The first instance's hand-overs taken as the application's message thread
// takes them: on a thread of its own, as soon as each is noticed, so that a
// launch on the test's thread is answered.
class Taker
{
public:
    explicit Taker(SingleInstance& first) : m_first(first), m_thread([this] { run(); })
    {
        first.setReceiver(
            [this]
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_notices;
                m_changed.notify_all();
            });
    }
    ~Taker()
    {
        m_first.setReceiver(nullptr);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Taker(const Taker&) = delete;
    Taker& operator=(const Taker&) = delete;

    // The next count hand-overs taken, once they have come, or those taken
    // within a minute (the caller's count then fails, and this says so).
    std::vector<SingleInstance::HandOver> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_taken.size() >= count; }))
            ADD_FAILURE() << "after a minute, " << m_taken.size() << " of " << count
                          << " hand-overs had come";
        const auto end = m_taken.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_taken.size()));
        std::vector<SingleInstance::HandOver> next(std::make_move_iterator(m_taken.begin()),
                                                   std::make_move_iterator(end));
        m_taken.erase(m_taken.begin(), end);
        return next;
    }
    // The hand-overs taken and not yet waited for.
    size_t Rest()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken.size();
    }

private:
    void run()
    {
        for (int seen = 0;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || m_notices > seen; });
                if (m_stopped)
                    return;
                seen = m_notices;
            }
            std::vector<SingleInstance::HandOver> taken = m_first.takeHandOvers();
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& handOver : taken)
                m_taken.push_back(std::move(handOver));
            m_changed.notify_all();
        }
    }

    SingleInstance& m_first;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_notices = 0;
    bool m_stopped = false;
    std::vector<SingleInstance::HandOver> m_taken;
    std::thread m_thread;
};

// The notices of a first instance's queue, counted.
class Notices
{
public:
    explicit Notices(SingleInstance& first) : m_first(first)
    {
        first.setReceiver([this] { ++m_count; });
    }
    ~Notices() { m_first.setReceiver(nullptr); }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    int Count() const { return m_count.load(); }
    // Whether count have come within a minute.
    bool WaitFor(int count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (m_count.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_count.load() >= count;
    }

private:
    SingleInstance& m_first;
    std::atomic<int> m_count{0};
};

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

// A connection to the socket; -1 when none could be made.
int ConnectTo(const juce::File& socketFile)
{
    const sockaddr_un address = AddressOf(socketFile);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the instance answered on a connection: its bytes, and whether it
// closed the connection after them.
struct Answered
{
    std::string bytes;
    bool closed = false;
};

// The instance's answer until it closes the connection (or pipe), until
// enough bytes have come, or what came before the deadline.
Answered AnswerBefore(int fd, std::chrono::steady_clock::time_point deadline, size_t enough = SIZE_MAX)
{
    Answered answer;
    while (answer.bytes.size() < enough)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof(buffer), enough - answer.bytes.size()));
        if (n <= 0)
        {
            answer.closed = true;
            break;
        }
        answer.bytes.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

// Connects to the socket, sends raw bytes and ends its side; the bytes
// answered until the instance closed the connection (a minute at most for
// each).
std::string SendRaw(const juce::File& socketFile, const std::string& bytes)
{
    const int fd = ConnectTo(socketFile);
    if (fd < 0)
        return "(cannot connect)";
    const timeval minute = {60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &minute, sizeof(minute));
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    const Answered answer = AnswerBefore(fd, std::chrono::steady_clock::now() + std::chrono::minutes(1));
    ::close(fd);
    return answer.closed ? answer.bytes : answer.bytes + "(not closed within a minute)";
}

// The head of a hand-over: its magic and the version of its layout.
std::string Head(uint32_t version = 2)
{
    return "VXHV" + Number(version);
}

// A message of the given texts, as a launch sends it after the head; magic
// "VXHM" for one that more follow. A launch of the first layout sent its
// messages without a head.
std::string Message(const std::vector<std::string>& texts, const std::string& magic = "VXHO")
{
    std::string message = magic + Number(texts.size());
    for (const std::string& text : texts)
        message += Number(text.size()) + text;
    return message;
}

// An answer of the first instance: its magic, its version, its kind ('T'
// taken, 'R' refused) and its text.
std::string Answer(char kind, const std::string& text = {}, uint32_t version = 2)
{
    return "VXHA" + Number(version) + kind + Number(text.size()) + text;
}

std::string Taken()
{
    return Answer('T');
}

std::string Refusal(const std::string& reason)
{
    return Answer('R', reason);
}

// A refusal of the first layout: 0x15, the reason's length and the reason.
std::string FirstLayoutRefusal(const std::string& reason)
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

// A client of the test's own, as a launch that stalls, drips or never ends
// would be: it connects at once, then runs its script on a thread of its
// own. The script sends and pauses through the client, both of which give
// up once the client is stopped (when it goes, at the latest); a send never
// waits for an instance that does not read.
class ScriptedClient
{
public:
    using Script = std::function<void(ScriptedClient&)>;

    ScriptedClient(const juce::File& socketFile, Script script)
        : m_fd(ConnectTo(socketFile)), m_thread([this, script] { script(*this); })
    {
    }
    ~ScriptedClient()
    {
        stop();
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    int fd() const { return m_fd; }
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_stop.notify_all();
    }
    // False when the client was stopped meanwhile.
    bool pause(std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_stop.wait_for(lock, duration, [this] { return m_stopped; });
    }
    // Sends all the bytes; false when the instance closed the connection or
    // the client was stopped first.
    bool send(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();)
        {
            pollfd writable = {m_fd, POLLOUT, 0};
            if (m_fd < 0 || isStopped())
                return false;
            if (::poll(&writable, 1, 100) <= 0)
                continue;
            const ssize_t n =
                ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

private:
    bool isStopped()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
    std::thread m_thread;
};

// A launch's hand-over read off a connection until it is whole, refused, or
// a minute has passed; the decoder that read it.
Vextal::HandOverDecoder ReadHandOver(int fd)
{
    Vextal::HandOverDecoder decoder;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (decoder.getStatus() == Vextal::HandOverDecoder::Status::kIncomplete)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {fd, POLLIN, 0};
        uint8_t bytes[4096];
        const ssize_t n = left.count() > 0 && ::poll(&readable, 1, static_cast<int>(left.count())) > 0
                              ? ::read(fd, bytes, sizeof(bytes))
                              : 0;
        if (n <= 0)
            decoder.end("nothing more came");
        else
            decoder.take(bytes, static_cast<size_t>(n));
    }
    return decoder;
}

// A running window of the test's own: it holds the lock, its lock file says
// it listens, and it serves each connection in turn with the script (given
// the connection and how many came before it), closing the connection after
// it, until it goes.
class FakeWindow
{
public:
    using Script = std::function<void(int connection, int index)>;

    FakeWindow(const juce::File& folder, Script script)
        : m_lock(::open(folder.getChildFile("Vextal.lock").getFullPathName().toRawUTF8(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          m_listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          m_address(AddressOf(folder.getChildFile("Vextal.socket")))
    {
        const sockaddr_un& address = m_address;
        m_ready = ::flock(m_lock, LOCK_EX | LOCK_NB) == 0 && ::pwrite(m_lock, "L", 1, 0) == 1 &&
                  ::bind(m_listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                  ::listen(m_listening, 4) == 0;
        m_thread = std::thread(
            [this, script]
            {
                for (int index = 0, connection; (connection = ::accept(m_listening, nullptr, nullptr)) >= 0;
                     ++index)
                {
                    m_connections = index + 1;
                    script(connection, index);
                    ::close(connection);
                }
            });
    }
    ~FakeWindow()
    {
        ::shutdown(m_listening, SHUT_RDWR);
        m_thread.join();
        ::close(m_listening);
        ::unlink(m_address.sun_path);
        ::close(m_lock);
    }
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;

    bool Ready() const { return m_ready; }
    // The connections it has accepted.
    int Connections() const { return m_connections.load(); }

private:
    const int m_lock;
    const int m_listening;
    const sockaddr_un m_address;
    bool m_ready = false;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Sends all the bytes on a connection (a minute at most).
void SendAllOf(int fd, const std::string& bytes)
{
    const timeval minute = {60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &minute, sizeof(minute));
    for (size_t sent = 0; sent < bytes.size();)
    {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// A launch of these arguments from this working folder.
SingleInstance::Launch LaunchOf(const juce::StringArray& arguments, const juce::String& workingDirectory,
                                bool opensSonglist = false)
{
    SingleInstance::Launch launch;
    for (const juce::String& argument : arguments)
        launch.arguments.push_back(argument.toStdString());
    launch.workingDirectory = workingDirectory;
    launch.opensSonglist = opensSonglist;
    return launch;
}

std::vector<juce::String> ArgumentsOf(const std::vector<SingleInstance::LeftOut>& leftOut)
{
    std::vector<juce::String> arguments;
    for (const SingleInstance::LeftOut& item : leftOut)
        arguments.push_back(item.argument);
    return arguments;
}
} // namespace

// The first launch keeps running; a later one hands over its arguments as
// the same list (blanks, quotes, non-ASCII letters, empty texts kept) with its
// working folder and what it asks for, and the first is told (the taker
// takes a hand-over only when told).
TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheFirst)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({"ignored"}, "/first"), 2000), SingleInstance::Result::kFirstInstance);
    EXPECT_TRUE(first.isListening());

    const juce::StringArray arguments{"/music/a song.wav", "it's \"quoted\".wav", "",
                                      juce::String::fromUTF8("/m\xc3\xbasica/\xe6\x9b\xb2.vxsl"), "-psn_0_1"};
    for (const bool opensSonglist : {false, true})
    {
        SCOPED_TRACE(opensSonglist ? "a launch that opens a songlist" : "a launch that adds");
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(LaunchOf(arguments, "/some/where", opensSonglist), 2000),
                  SingleInstance::Result::kHandedOver);
        EXPECT_FALSE(second.isListening());

        const auto received = taker.WaitFor(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].workingDirectory, "/some/where");
        EXPECT_EQ(received[0].arguments, arguments);
        EXPECT_EQ(received[0].opensSonglist, opensSonglist);
    }
    EXPECT_EQ(taker.Rest(), 0u);
}

// A socket left by an instance that was killed (nobody listens) is replaced
// by the next first instance; when the first ends, its socket goes and the
// lock is free again.
TEST_F(SingleInstanceTest, StaleSocketIsReplacedAndTheLockFreedAtTheEnd)
{
    {
        SingleInstance dead(Folder());
        ASSERT_EQ(dead.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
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
    ASSERT_EQ(first->start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    {
        Taker taker(*first);
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(LaunchOf({"x.wav"}, "/"), 2000), SingleInstance::Result::kHandedOver);
        EXPECT_EQ(taker.WaitFor(1).size(), 1u);
    }

    first.reset();
    EXPECT_FALSE(socketFile.exists());
    SingleInstance next(Folder());
    EXPECT_EQ(next.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
}

// close ends the first instance as its end does, for a process that ends
// without running it: the socket goes, the lock file is emptied and the lock
// is free, so the next launch is the first instance at once. A second close
// (and the destructor) closes nothing again: the descriptors it let go may
// be another's by then, here the next instance's.
TEST_F(SingleInstanceTest, CloseEndsTheFirstInstanceAsItsEndDoes)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    first.close();
    EXPECT_FALSE(first.isListening());
    EXPECT_FALSE(first.getSocketFile().exists());
    EXPECT_EQ(first.getLockFile().getSize(), 0);

    SingleInstance next(Folder());
    Taker taker(next);
    ASSERT_EQ(next.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    first.close();
    SingleInstance launch(Folder());
    EXPECT_EQ(launch.start(LaunchOf({"a.wav"}, "/"), 2000), SingleInstance::Result::kHandedOver);
    EXPECT_EQ(taker.WaitFor(1).size(), 1u);
}

// An instance that begins to quit stops listening before anything else:
// its socket goes and its lock file says it quits, a hand-over it took is
// still answered as taken, and one it did not take is dropped and its
// connection closed at once, so that its launch finds nobody listening,
// waits for the lock and becomes the first instance once the quitting one
// has ended. (The listener acknowledged hand-overs until the very end, after
// the application had stopped taking them: their launches ended with 0 and
// their files were never added.)
TEST_F(SingleInstanceTest, AnInstanceThatQuitsStopsListeningFirst)
{
    const struct Case
    {
        const char* name;
        bool takenBeforeTheQuit;
        SingleInstance::Result result;
    } cases[] = {
        {"taken before the quit", true, SingleInstance::Result::kHandedOver},
        {"not taken", false, SingleInstance::Result::kFirstInstance},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SingleInstance first(Folder());
        const Notices notices(first);
        ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
        std::future<SingleInstance::Result> launch =
            std::async(std::launch::async,
                       [this] { return SingleInstance(Folder()).start(LaunchOf({"/a.wav"}, "/"), 60000); });
        ASSERT_TRUE(notices.WaitFor(1));
        if (c.takenBeforeTheQuit)
        {
            EXPECT_EQ(first.takeHandOvers().size(), 1u);
        }

        first.stopListening();
        EXPECT_FALSE(first.getSocketFile().exists());
        EXPECT_EQ(first.getLockFile().loadFileAsString(), "Q");
        EXPECT_LT(ConnectTo(first.getSocketFile()), 0);
        EXPECT_TRUE(first.takeHandOvers().empty());
        first.close();
        EXPECT_EQ(launch.get(), c.result);
    }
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
    EXPECT_EQ(launch.start(LaunchOf({"a.wav"}, "/"), 300), SingleInstance::Result::kFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_TRUE(launch.getFailure().contains("does not answer")) << launch.getFailure();
    ::close(held);
    EXPECT_EQ(launch.start(LaunchOf({"a.wav"}, "/"), 300), SingleInstance::Result::kFirstInstance);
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
        if (first.start(LaunchOf({}, "/"), 5000) != SingleInstance::Result::kFirstInstance ||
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
    const struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{taken[0]};
    // The next line the instance wrote, or what came of it within a minute.
    const auto nextLine = [fd = taken[0]]
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (line.empty() || line.back() != '\n')
        {
            const Answered more = AnswerBefore(fd, deadline, 1);
            if (more.bytes.empty())
                return line + (more.closed ? "(end)" : "(nothing more within a minute)");
            line += more.bytes;
        }
        return line;
    };
    ASSERT_EQ(nextLine(), "ready\n");

    ASSERT_EQ(::kill(instance, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(instance, &status, WUNTRACED), instance);
    ASSERT_TRUE(WIFSTOPPED(status));
    SingleInstance failed(Folder());
    EXPECT_EQ(failed.start(LaunchOf({"failed.wav"}, "/"), 300), SingleInstance::Result::kFailed);

    ASSERT_EQ(::kill(instance, SIGCONT), 0);
    SingleInstance retried(Folder());
    EXPECT_EQ(retried.start(LaunchOf({"retried.wav"}, "/"), 20000), SingleInstance::Result::kHandedOver);
    // The instance serves connections in order: the failed launch's came
    // first, so what it took of it would be in the pipe before this.
    EXPECT_EQ(nextLine(), "retried.wav\n");
}

// A launch is told that its files were taken only once the first instance
// has handed them on (takeHandOvers, as the application's message thread
// takes them): while nobody takes them it waits, then gives up at its
// time-out and withdraws them, and they are never taken afterwards. A launch
// whose files are taken is handed over. (The listener answered a whole
// hand-over itself, so that a launch ended with 0 whatever the application
// then did with it.)
TEST_F(SingleInstanceTest, ALaunchIsHandedOverOnlyOnceItsFilesAreTaken)
{
    SingleInstance first(Folder());
    const Notices notices(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);

    SingleInstance untaken(Folder());
    EXPECT_EQ(untaken.start(LaunchOf({"/untaken.wav"}, "/"), 2000), SingleInstance::Result::kFailed);
    EXPECT_TRUE(untaken.getFailure().contains("does not answer")) << untaken.getFailure();

    // The instance sees the first launch go before it takes the next one's
    // hand-over, which is queued with the next notice.
    const int noticed = notices.Count();
    std::future<SingleInstance::Result> taken =
        std::async(std::launch::async,
                   [this] { return SingleInstance(Folder()).start(LaunchOf({"/taken.wav"}, "/"), 60000); });
    ASSERT_TRUE(notices.WaitFor(noticed + 1));
    const auto received = first.takeHandOvers();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, juce::StringArray{"/taken.wav"});
    EXPECT_EQ(taken.get(), SingleInstance::Result::kHandedOver);
}

// Malformed or oversized messages are refused with the reason, and nothing
// is taken; the listener goes on serving. A path holding a zero byte would
// be cut there into another path; a text longer than any path the system
// opens is refused before its bytes are read, and so is a hand-over past its
// bound, however many messages it comes in. A hand-over says what it asks
// for, "open" or "add", after its working folder. (Refusals used to go
// unanswered, and a launch took them for an instance that did not answer.)
TEST_F(SingleInstanceTest, MalformedMessagesAreRefusedWithTheReason)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const std::string head = Head();
    const juce::File socketFile = first.getSocketFile();
    const std::string fullPath = "/" + std::string(SingleInstance::kMaxTextBytes - 1, 'p');
    std::vector<std::string> fullTexts(SingleInstance::kMaxTexts, fullPath);
    const std::string fullMessage = Message(fullTexts, "VXHM");
    fullTexts[0] = "/";
    fullTexts[1] = "add";
    const std::string fullFirstMessage = Message(fullTexts, "VXHM");
    const struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"not a message", "garbage", "not a hand-over"},
        {"a head cut short", "VXHV\x02", "ended"},
        {"a length past every bound", head + std::string("VXHO\x01\x00\x00\x00\xff\xff\xff\x7f", 12),
         "a text of 2147483647 bytes, longer than 4096"},
        {"no texts", head + std::string("VXHO\x00\x00\x00\x00", 8), "a message of 0 texts, not 1 to 4096"},
        {"no texts after a first message", head + Message({"/", "add"}, "VXHM") + Message({}),
         "a message of 0 texts"},
        {"not UTF-8", head + std::string("VXHO\x01\x00\x00\x00\x02\x00\x00\x00\xc3\x28", 14),
         "a text that is not UTF-8"},
        {"cut short", head + std::string("VXHO\x01"), "ended"},
        {"cut short after a first message", head + Message({"/", "add"}, "VXHM"), "ended"},
        {"a zero byte", head + Message({"/", "add", std::string("/music/a.wav\0.txt", 16)}),
         "a text holding a zero byte"},
        {"a path of 4,097 bytes",
         head + Message({"/", "add", "/" + std::string(SingleInstance::kMaxTextBytes, 'a')}),
         "a text of 4097 bytes, longer than 4096"},
        {"4,097 texts in one message",
         head + Message(std::vector<std::string>(SingleInstance::kMaxTexts + 1, "/")),
         "a message of 4097 texts, not 1 to 4096"},
        {"a hand-over past its bound", head + fullFirstMessage + fullMessage + Message({"/"}),
         "a hand-over of more than 33554432 bytes"},
        {"a working folder alone", head + Message({"/"}), "does not say what it asks for"},
        {"a request of another kind", head + Message({"/", "play", "/a.wav"}),
         "neither \"open\" nor \"add\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string answer = SendRaw(socketFile, c.bytes);
        ASSERT_FALSE(answer.empty()) << "no answer";
        EXPECT_EQ(answer, Refusal(answer.substr(13))) << "a refusal with its reason's length";
        EXPECT_NE(answer.find(c.reason), std::string::npos) << answer.substr(13);
    }
    EXPECT_TRUE(first.takeHandOvers().empty());
    Taker taker(first);
    SingleInstance second(Folder());
    EXPECT_EQ(second.start(LaunchOf({"ok.wav"}, "/"), 2000), SingleInstance::Result::kHandedOver);
    EXPECT_EQ(taker.WaitFor(1).size(), 1u);
}

// A launch with more texts than one message holds (the working folder and
// what it asks for count) hands them over in several messages, which the first instance
// takes as one list, in order. An empty working folder is taken as it is.
TEST_F(SingleInstanceTest, ManyArgumentsAreHandedOverAsOneList)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const struct Case
    {
        const char* name;
        int paths;
        juce::String workingDirectory;
    } cases[] = {
        {"no arguments", 0, "/w"},
        {"4,094 arguments: one message", SingleInstance::kMaxTexts - 2, "/w"},
        {"4,095 arguments: two messages", SingleInstance::kMaxTexts - 1, "/w"},
        {"10,000 arguments: three messages", 10000, "/w"},
        {"an empty working folder", 1, ""},
        {"an empty working folder and 4,096 arguments", SingleInstance::kMaxTexts, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::StringArray arguments = Paths(c.paths);
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(LaunchOf(arguments, c.workingDirectory), 20000),
                  SingleInstance::Result::kHandedOver)
            << second.getRefusal();
        EXPECT_TRUE(second.getLeftOut().empty());
        const auto received = taker.WaitFor(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].workingDirectory, c.workingDirectory);
        EXPECT_EQ(received[0].arguments, arguments);
        EXPECT_EQ(taker.Rest(), 0u);
    }
}

// An argument the hand-over cannot carry (longer than a path the system
// opens, bytes that are not UTF-8, or relative to a working folder that
// cannot be named) is left out and listed with why, as the launch shows it;
// the others are handed over in order. A path as long as the bound is
// carried. (Arguments not UTF-8 were decoded unchecked before they reached
// the hand-over, and the decoder wrote past its buffer.)
TEST_F(SingleInstanceTest, ArgumentsTheHandOverCannotCarryAreLeftOutAndListed)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const std::string longest = "/" + std::string(SingleInstance::kMaxTextBytes - 1, 'a');
    const std::string tooLong = longest + "b";
    const juce::String replacement = juce::String::fromUTF8("\xef\xbf\xbd");
    const struct Case
    {
        const char* name;
        juce::String workingDirectory;
        juce::String workingDirectoryFault;
        std::vector<std::string> arguments;
        juce::String expectedFolder;
        juce::StringArray expectedArguments;
        std::vector<juce::String> leftOut;
        const char* reason;
    } cases[] = {
        {"a path of 4,097 bytes",
         "/w",
         {},
         {"/a.wav", tooLong, longest, "b.wav"},
         "/w",
         {"/a.wav", juce::String(longest), "b.wav"},
         {juce::String(tooLong)},
         "longer than 4096 bytes"},
        {"paths not UTF-8",
         "/w",
         {},
         {"/music/caf\xe9.wav",
          "a\x80"
          "bcdefghijklmnopqrstuvwxyz.wav",
          "/a.wav", "Don\xc0t Stop Me Now.wav"},
         "/w",
         {"/a.wav"},
         {"/music/caf" + replacement + ".wav", "a" + replacement + "bcdefghijklmnopqrstuvwxyz.wav",
          "Don" + replacement + "t Stop Me Now.wav"},
         "not UTF-8"},
        {"a working folder that cannot be named",
         "",
         "it has been deleted",
         {"a.wav", "/b.wav", "~/c.wav", ""},
         "",
         {"/b.wav", "~/c.wav", ""},
         {"a.wav"},
         "relative to a working folder that cannot be named (it has been deleted)"},
        {"no working folder", "", {}, {"/b.wav", "a.wav"}, "", {"/b.wav"}, {"a.wav"}, "none was given"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SingleInstance::Launch launch;
        launch.arguments = c.arguments;
        launch.workingDirectory = c.workingDirectory;
        launch.workingDirectoryFault = c.workingDirectoryFault;
        SingleInstance second(Folder());
        EXPECT_EQ(second.start(launch, 20000), SingleInstance::Result::kHandedOver) << second.getRefusal();
        EXPECT_EQ(ArgumentsOf(second.getLeftOut()), c.leftOut);
        for (const SingleInstance::LeftOut& item : second.getLeftOut())
            EXPECT_TRUE(item.reason.contains(c.reason)) << item.reason;
        const auto received = taker.WaitFor(1);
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
    // An instance that refuses every launch.
    const FakeWindow refuser(Folder(), [](int connection, int)
                             { SendAllOf(connection, Refusal("the songlist is busy")); });
    ASSERT_TRUE(refuser.Ready());

    SingleInstance launch(Folder());
    EXPECT_EQ(launch.start(LaunchOf({"/a.wav"}, "/"), 5000), SingleInstance::Result::kRefused);
    EXPECT_EQ(launch.getRefusal(), "the songlist is busy");
    EXPECT_EQ(refuser.Connections(), 1);
}

// A launch is handed over only when the running instance answers that it
// took the files, and closes nothing else as taken: a launch whose
// connection ends unanswered (the instance closed it to make room while it
// was still sending, or stopped listening) tries again, and after kMaxTries
// such connections says why it failed, long before its time-out. (A launch
// counted itself handed over once it had confirmed an acknowledgement, and
// an instance at its bound closed such connections before it read the
// confirmation: the launch ended with 0 and its files were never added.)
TEST_F(SingleInstanceTest, ALaunchWhoseConnectionEndsUnansweredTriesAgain)
{
    const struct Case
    {
        const char* name;
        int closed;
        SingleInstance::Result result;
        int connections;
    } cases[] = {
        {"closed once", 1, SingleInstance::Result::kHandedOver, 2},
        {"closed every time", INT_MAX, SingleInstance::Result::kFailed, SingleInstance::kMaxTries},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes the whole hand-over, then closes the connection unanswered
        // the first times.
        const FakeWindow window(Folder(),
                                [&c](int connection, int index)
                                {
                                    if (ReadHandOver(connection).getStatus() ==
                                            Vextal::HandOverDecoder::Status::kWhole &&
                                        index >= c.closed)
                                        SendAllOf(connection, Taken());
                                });
        ASSERT_TRUE(window.Ready());
        SingleInstance launch(Folder());
        EXPECT_EQ(launch.start(LaunchOf({"/a.wav"}, "/"), 60000), c.result) << launch.getFailure();
        EXPECT_EQ(window.Connections(), c.connections);
        if (c.result == SingleInstance::Result::kFailed)
        {
            EXPECT_TRUE(launch.getFailure().contains("closed the connection 5 times")) << launch.getFailure();
        }
    }
}

// A hand-over's head names its layout's version, and a launch that meets a
// window of another version says so and hands nothing over: a window of the
// first layout refuses the head as no hand-over (and acknowledged only its
// own layout), and a later version answers in a layout of its own, which
// this launch does not read. (The head was unchanged when "open" or "add"
// was added after the working folder: a window of the first layout took
// them for files, appending a songlist's songs and naming "open" as a file
// that cannot be opened.)
TEST_F(SingleInstanceTest, ALaunchThatMeetsAWindowOfAnotherVersionSaysSo)
{
    const struct Case
    {
        const char* name;
        FakeWindow::Script script;
    } cases[] = {
        {"a window of the first layout",
         [](int connection, int)
         {
             const std::string magic =
                 AnswerBefore(connection, std::chrono::steady_clock::now() + std::chrono::minutes(1), 4)
                     .bytes;
             if (magic == "VXHO" || magic == "VXHM")
             {
                 // Acknowledged, to be confirmed: a launch of that layout
                 // then counted its files taken.
                 SendAllOf(connection, "\x06");
                 AnswerBefore(connection, std::chrono::steady_clock::now() + std::chrono::minutes(1), 1);
             }
             else
             {
                 SendAllOf(connection, FirstLayoutRefusal("not a hand-over"));
             }
         }},
        {"a window of a later version",
         [](int connection, int)
         {
             ReadHandOver(connection);
             SendAllOf(connection, Answer('T', {}, 3));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FakeWindow window(Folder(), c.script);
        ASSERT_TRUE(window.Ready());
        SingleInstance launch(Folder());
        EXPECT_EQ(launch.start(LaunchOf({"/m/list.vxsl"}, "/", true), 60000),
                  SingleInstance::Result::kOtherVersion)
            << launch.getRefusal() << launch.getFailure();
        EXPECT_EQ(window.Connections(), 1);
    }
}

// A window refuses a hand-over of another version in that version's layout
// when it knows it, so that the launch shows why: one of the first layout
// (no head, and no "open" or "add") gets that layout's refusal, one of a
// later version this layout's. Nothing is taken. (Such a launch of "list.vxsl"
// was refused as "a request that is neither open nor add".)
TEST_F(SingleInstanceTest, HandOversOfAnotherVersionAreRefusedAsSuch)
{
    SingleInstance first(Folder());
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const struct Case
    {
        const char* name;
        std::string bytes;
        bool firstLayout;
    } cases[] = {
        {"a songlist in the first layout", Message({"/home", "/home/list.vxsl"}), true},
        {"many texts in the first layout", Message({"/", "/a.wav"}, "VXHM") + Message({"/b.wav"}), true},
        {"a later version", Head(3) + Message({"/", "add", "/a.wav"}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string answer = SendRaw(first.getSocketFile(), c.bytes);
        const size_t reasonAt = c.firstLayout ? 5 : 13;
        ASSERT_GT(answer.size(), reasonAt) << answer;
        const std::string reason = answer.substr(reasonAt);
        EXPECT_EQ(answer, c.firstLayout ? FirstLayoutRefusal(reason) : Refusal(reason));
        EXPECT_NE(reason.find("another version of Vextal"), std::string::npos) << reason;
    }
    EXPECT_TRUE(first.takeHandOvers().empty());
}

// The largest message a launch may send (every text a path of the longest
// length) is taken whole, however long a busy machine takes to send it: the
// instance never cuts off a launch that keeps sending, and this launch waits
// two minutes, which the thread sanitizer on a loaded machine may need.
// (The instance refused a launch that the machine had stalled for 5 s.)
TEST_F(SingleInstanceTest, LargestHandOverIsTaken)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    juce::StringArray arguments;
    for (int i = 1; i < SingleInstance::kMaxTexts; ++i)
        arguments.add("/" + juce::String(i).paddedLeft('x', SingleInstance::kMaxTextBytes - 1));
    SingleInstance second(Folder());
    EXPECT_EQ(second.start(LaunchOf(arguments,
                                    "/" + juce::String().paddedRight('w', SingleInstance::kMaxTextBytes - 1)),
                           120000),
              SingleInstance::Result::kHandedOver);
    const auto received = taker.WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, arguments);
}

// Clients that stall cannot hold the listener, and one that keeps sending is
// never cut off: beside a silent client, one dripping a byte every 4 s, one
// sending "more" messages without end and a big hand-over sent in pieces
// with pauses of 6 s, a launch is served within its time-out; the big one is
// then taken whole and told so, and the silent one is refused once its
// silence has lasted kSilenceLimitMs. (Connections were served one at a
// time, each read allowed 5 s: three silent clients failed a launch, and a
// drip held it as long as it dripped.)
TEST_F(SingleInstanceTest, StalledClientsDoNotHoldBackALaunch)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const juce::File socketFile = first.getSocketFile();
    const auto started = std::chrono::steady_clock::now();

    const int silent = ConnectTo(socketFile);
    ASSERT_GE(silent, 0);
    const std::string drop = Head() + Message({"/", "add", "/drip.wav"});
    ScriptedClient dripping(socketFile,
                            [&drop](ScriptedClient& client)
                            {
                                for (char byte : drop)
                                    if (!client.send(std::string(1, byte)) ||
                                        !client.pause(std::chrono::seconds(4)))
                                        return;
                            });
    ScriptedClient endless(socketFile,
                           [](ScriptedClient& client)
                           {
                               std::string batch = Message({"/", "add"}, "VXHM");
                               for (int i = 0; i < 1000; ++i)
                                   batch += Message({"/a.wav"}, "VXHM");
                               if (!client.send(Head()))
                                   return;
                               while (client.send(batch))
                               {
                               }
                           });
    std::vector<std::string> bigTexts{"/w", "add"};
    for (int i = 0; i < 4000; ++i)
        bigTexts.push_back("/music/" + std::string(200, 'b') + std::to_string(i) + ".wav");
    const std::string big = Head() + Message(bigTexts);
    // What the big one was answered, once it has been.
    std::atomic<bool> bigAnswered{false};
    std::string bigAnswer;
    ScriptedClient slow(socketFile,
                        [&big, &bigAnswered, &bigAnswer](ScriptedClient& client)
                        {
                            // Cut inside the head, inside the count, then inside a text.
                            const size_t cuts[] = {0, 6, 14, big.size() / 2 + 3, big.size()};
                            for (size_t i = 0; i + 1 < std::size(cuts); ++i)
                                if ((i > 0 && !client.pause(std::chrono::seconds(6))) ||
                                    !client.send(big.substr(cuts[i], cuts[i + 1] - cuts[i])))
                                    return;
                            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                            bigAnswer = AnswerBefore(client.fd(), deadline).bytes;
                            bigAnswered = true;
                        });

    SingleInstance launch(Folder());
    EXPECT_EQ(launch.start(LaunchOf({"/real.wav"}, "/"), 10000), SingleInstance::Result::kHandedOver)
        << "after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
               .count()
        << " ms";
    auto received = taker.WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, juce::StringArray{"/real.wav"});

    received = taker.WaitFor(1);
    ASSERT_EQ(received.size(), 1u) << "the big hand-over";
    const auto answerDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!bigAnswered.load() && std::chrono::steady_clock::now() < answerDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(bigAnswered.load()) << "the big one had no answer a minute after it was taken";
    EXPECT_EQ(bigAnswer, Taken());
    EXPECT_EQ(received[0].workingDirectory, "/w");
    EXPECT_EQ(received[0].arguments.size(), 4000);
    EXPECT_EQ(received[0].arguments[3999], juce::String(bigTexts.back()));

    const Answered silentAnswer =
        AnswerBefore(silent, started + std::chrono::milliseconds(SingleInstance::kSilenceLimitMs) +
                                 std::chrono::seconds(60));
    ::close(silent);
    EXPECT_TRUE(silentAnswer.closed) << "still open after its silence had lasted a minute past the limit";
    EXPECT_NE(silentAnswer.bytes.find("stalled"), std::string::npos) << "answered: " << silentAnswer.bytes;
    EXPECT_EQ(taker.Rest(), 0u);
}

// When as many connections are open as the listener serves, a new one makes
// room by closing the connection silent longest, unanswered (a launch would
// try again), and is served.
TEST_F(SingleInstanceTest, PastTheBoundTheConnectionSilentLongestMakesRoom)
{
    SingleInstance first(Folder());
    Taker taker(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    std::vector<int> silent;
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i)
    {
        silent.push_back(ConnectTo(first.getSocketFile()));
        ASSERT_GE(silent.back(), 0);
    }
    SingleInstance launch(Folder());
    EXPECT_EQ(launch.start(LaunchOf({"/real.wav"}, "/"), 10000), SingleInstance::Result::kHandedOver);
    EXPECT_EQ(taker.WaitFor(1).size(), 1u);
    // The first one, accepted first, is closed unanswered; the others are
    // still open.
    const Answered closed =
        AnswerBefore(silent[0], std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_TRUE(closed.closed) << "still open a minute after the launch";
    EXPECT_EQ(closed.bytes, "");
    for (size_t i = 1; i < silent.size(); ++i)
    {
        pollfd readable = {silent[i], POLLIN, 0};
        EXPECT_EQ(::poll(&readable, 1, 0), 0) << "connection " << i;
    }
    for (int fd : silent)
        ::close(fd);
}

// A connection whose hand-over is whole waits for its answer and is never
// the one closed to make room, however long it has been silent: past the
// bound a connection still sending goes, and while every connection is
// whole a new one waits to be accepted until one has been answered. Each is
// told its hand-over was taken once it is. (An instance at its bound closed
// the connection silent longest, even one whose launch was about to confirm
// its hand-over: the launch ended with 0 and its files were never added.)
TEST_F(SingleInstanceTest, AWholeHandOverIsNeverClosedToMakeRoom)
{
    SingleInstance first(Folder());
    const Notices notices(first);
    ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
    const auto wholeHandOver = [&first](int i)
    {
        const int fd = ConnectTo(first.getSocketFile());
        SendAllOf(fd, Head() + Message({"/", "add", "/whole " + std::to_string(i) + ".wav"}));
        return fd;
    };
    const auto answerOf = [](int fd)
    {
        const Answered answer = AnswerBefore(fd, std::chrono::steady_clock::now() + std::chrono::minutes(1));
        ::close(fd);
        return answer.bytes;
    };

    // One whole, the longest silent, then as many silent ones as are served.
    const int whole = wholeHandOver(0);
    ASSERT_TRUE(notices.WaitFor(1));
    std::vector<int> silent;
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i)
        silent.push_back(ConnectTo(first.getSocketFile()));
    const Answered closed =
        AnswerBefore(silent[0], std::chrono::steady_clock::now() + std::chrono::minutes(1));
    EXPECT_TRUE(closed.closed) << "no silent connection closed within a minute";
    pollfd readable = {whole, POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 0) << "the whole one was answered or closed before it was taken";
    EXPECT_EQ(WaitForHandOvers(first, 1).size(), 1u);
    EXPECT_EQ(answerOf(whole), Taken());
    for (int fd : silent)
        ::close(fd);

    // Every connection whole, and one more.
    std::vector<int> wholeOnes;
    for (int i = 1; i <= SingleInstance::kMaxConnections; ++i)
    {
        wholeOnes.push_back(wholeHandOver(i));
        ASSERT_TRUE(notices.WaitFor(i + 1));
    }
    wholeOnes.push_back(wholeHandOver(SingleInstance::kMaxConnections + 1));
    EXPECT_EQ(WaitForHandOvers(first, wholeOnes.size()).size(), wholeOnes.size());
    for (size_t i = 0; i < wholeOnes.size(); ++i)
        EXPECT_EQ(answerOf(wholeOnes[i]), Taken()) << "connection " << i;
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
            ASSERT_EQ(first.start(LaunchOf({}, "/"), 2000), SingleInstance::Result::kFirstInstance);
            c.afterFirst();
            if (!first.isListening())
            {
                EXPECT_TRUE(first.getListenError().contains(socketFile.getFullPathName()))
                    << first.getListenError();
            }

            // A launch that waited would fail at the end of its time-out.
            SingleInstance second(Folder());
            EXPECT_EQ(second.start(LaunchOf({"a.wav"}, "/"), 20000), SingleInstance::Result::kOnItsOwn);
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
