#include "src/songlist/linux/SingleInstanceLinux.h"

#include "library/util/CTextUtil.h"
#include "library/util/linux/CEnvironment.h"
#include "src/songlist/linux/HandOverDecoder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vextal
{
namespace
{
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kRefusal = 0x15;
constexpr int kRetryMs = 50;
// The first instance's state, the lock file's only byte once it is known.
constexpr char kListening = 'L';
constexpr char kNotListening = 'N';

using Clock = std::chrono::steady_clock;

// A folder of this user's that nobody else may enter (not a link to one).
bool IsPrivateFolder(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

bool AddressOf(const juce::File& socket, sockaddr_un* address)
{
    const std::string path = socket.getFullPathName().toStdString();
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

void SetTimeout(int fd, int option, int ms)
{
    timeval tv = {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

// Moves exactly size bytes through one call of the socket at a time; false
// on an error, the end or the time-out.
template <typename Byte, typename Call>
bool TransferAll(Byte* p, size_t size, Call call)
{
    while (size > 0)
    {
        const ssize_t n = call(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const void* data, size_t size)
{
    return TransferAll(static_cast<const uint8_t*>(data), size,
                       [fd](const uint8_t* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool ReceiveAll(int fd, void* data, size_t size)
{
    return TransferAll(static_cast<uint8_t*>(data), size,
                       [fd](uint8_t* p, size_t n) { return ::recv(fd, p, n, 0); });
}

void PutNumber(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool ReceiveNumber(int fd, uint32_t* value)
{
    uint8_t bytes[4];
    if (!ReceiveAll(fd, bytes, sizeof(bytes)))
        return false;
    *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

// A text's share of a hand-over: its length and its bytes.
size_t WireBytes(std::string_view text)
{
    return sizeof(uint32_t) + text.size();
}

// Why bytes cannot be a text of a hand-over; empty when they can.
juce::String WhyNotCarried(const std::string& bytes)
{
    if (bytes.size() > static_cast<size_t>(SingleInstance::kMaxTextBytes))
        return "longer than " + juce::String(SingleInstance::kMaxTextBytes) + " bytes";
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr)
        return "holding a zero byte";
    if (!CTextUtil::IsValidUTF8(bytes.data(), bytes.size()))
        return "not UTF-8";
    return {};
}

// An argument as a launch names it: every part that is not UTF-8 shown as
// U+FFFD.
juce::String ShownArgument(const std::string& bytes)
{
    const std::string shown = CTextUtil::ReplaceInvalidUTF8(bytes.data(), bytes.size());
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}

// Why relative arguments cannot be handed over (they would name other
// files without their folder); empty when the working folder takes them.
juce::String WhyRelativeNotCarried(const SingleInstance::Launch& launch)
{
    if (launch.workingDirectoryFault.isNotEmpty())
        return launch.workingDirectoryFault;
    if (!juce::File::isAbsolutePath(launch.workingDirectory))
        return "none was given";
    const juce::String why = WhyNotCarried(launch.workingDirectory.toStdString());
    return why.isEmpty() ? why : "its path is " + why;
}

// A non-empty argument that names a file from the working folder; the
// first instance resolves arguments the framework's way.
bool IsRelative(const std::string& argument)
{
    return !argument.empty() && !juce::File::isAbsolutePath(juce::String::fromUTF8(argument.c_str()));
}

// Adds to texts the arguments of a launch that can be carried, in order (as
// views of them), and lists those left out. folderFault: why relative ones
// cannot be carried, or empty.
void AddCarriedArguments(const SingleInstance::Launch& launch, const juce::String& folderFault,
                         std::vector<std::string_view>& texts, std::vector<SingleInstance::LeftOut>& leftOut)
{
    size_t total = 0;
    for (const std::string_view text : texts)
        total += WireBytes(text);
    for (const std::string& argument : launch.arguments)
    {
        juce::String why = WhyNotCarried(argument);
        if (why.isEmpty() && folderFault.isNotEmpty() && IsRelative(argument))
            why = "relative to a working folder that cannot be named (" + folderFault + ")";
        if (why.isEmpty() &&
            total + WireBytes(argument) > static_cast<size_t>(SingleInstance::kMaxHandOverBytes))
            why = "past the " + juce::String(SingleInstance::kMaxHandOverBytes) + " bytes of a hand-over";
        if (why.isNotEmpty())
        {
            leftOut.push_back({ShownArgument(argument), why});
            continue;
        }
        total += WireBytes(argument);
        texts.push_back(argument);
    }
}

bool SendRefusal(int fd, const juce::String& reason)
{
    const size_t bytes =
        std::min(reason.getNumBytesAsUTF8(), static_cast<size_t>(SingleInstance::kMaxReasonBytes));
    std::vector<uint8_t> out{kRefusal};
    PutNumber(out, static_cast<uint32_t>(bytes));
    out.insert(out.end(), reason.toRawUTF8(), reason.toRawUTF8() + bytes);
    return SendAll(fd, out.data(), out.size());
}

bool PeerIsThisUser(int fd)
{
    ucred peer = {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

enum class HandOverResult
{
    kTaken,
    // The running instance answered with a refusal.
    kRefused,
    // The connection was refused or the path is no socket.
    kNobodyListening,
    // Connected, but the message was not taken in time.
    kNoAnswer
};

void SetTimeoutsUntil(int fd, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    SetTimeout(fd, SO_RCVTIMEO, static_cast<int>(std::max<long long>(1, left)));
    SetTimeout(fd, SO_SNDTIMEO, static_cast<int>(std::max<long long>(1, left)));
}

// The running instance's answer: an acknowledgement (confirmed here) or a
// refusal with its reason.
HandOverResult ReceiveAnswer(int fd, juce::String& refusal)
{
    uint8_t answer = 0;
    if (!ReceiveAll(fd, &answer, 1))
        return HandOverResult::kNoAnswer;
    if (answer == kAck)
        return SendAll(fd, &kAck, 1) ? HandOverResult::kTaken : HandOverResult::kNoAnswer;
    if (answer != kRefusal)
        return HandOverResult::kNoAnswer;
    uint32_t size = 0;
    std::vector<char> reason(static_cast<size_t>(SingleInstance::kMaxReasonBytes));
    if (ReceiveNumber(fd, &size) && size <= reason.size() && ReceiveAll(fd, reason.data(), size))
        refusal = juce::String::fromUTF8(reason.data(), static_cast<int>(size));
    if (refusal.isEmpty())
        refusal = "no reason given";
    return HandOverResult::kRefused;
}

// Connects to the socket and hands the texts over; kTaken when the
// acknowledgement came before the deadline and was confirmed. Once the
// answer is late this launch reports failure, and closing the connection
// unconfirmed withdraws the texts: an instance that answers later (it was
// stopped) drops them.
HandOverResult HandOverTexts(const juce::File& socketFile, const std::vector<std::string_view>& texts,
                             Clock::time_point deadline, juce::String& refusal)
{
    sockaddr_un address;
    if (!AddressOf(socketFile, &address))
        return HandOverResult::kNobodyListening;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOverResult::kNoAnswer;
    SetTimeoutsUntil(fd, deadline);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        // A full queue of a busy listener times out; anything else means
        // nobody listens there.
        const bool busy = errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT || errno == EINPROGRESS;
        ::close(fd);
        return busy ? HandOverResult::kNoAnswer : HandOverResult::kNobodyListening;
    }
    const std::vector<uint8_t> message = HandOverDecoder::encode(texts);
    // An instance that refuses stops reading and the sending fails, but its
    // answer is there to read.
    SendAll(fd, message.data(), message.size());
    SetTimeoutsUntil(fd, deadline);
    const HandOverResult result = ReceiveAnswer(fd, refusal);
    ::close(fd);
    return result;
}

// A connection the first instance serves, and when a byte last came on it.
struct ServedConnection
{
    explicit ServedConnection(int descriptor) : fd(descriptor), heard(Clock::now()) {}
    ~ServedConnection() { ::close(fd); }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

    const int fd;
    HandOverDecoder decoder;
    Clock::time_point heard;
    // The hand-over is whole and acknowledged: the confirmation is awaited.
    bool acknowledged = false;
};

using ServedConnections = std::vector<std::unique_ptr<ServedConnection>>;

// The most a connection is read at a time, so that one that sends fast takes
// its turn with the others.
constexpr size_t kReadBytes = 64 * 1024;

enum class ServeStep
{
    kGoOn,
    // The connection is done with: refused, withdrawn or broken.
    kDone,
    // The launch confirmed the acknowledgement: its hand-over is taken.
    kConfirmed
};

// Takes what came on a connection and answers it: the acknowledgement once
// the hand-over is whole, a refusal at its first fault or when it ended
// before it was whole.
ServeStep Serve(ServedConnection& connection)
{
    uint8_t bytes[kReadBytes];
    const ssize_t n = ::recv(connection.fd, bytes, sizeof(bytes), MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? ServeStep::kGoOn
                                                                         : ServeStep::kDone;
    if (connection.acknowledged)
        return n > 0 && bytes[0] == kAck ? ServeStep::kConfirmed : ServeStep::kDone;
    const HandOverDecoder::Status status =
        n > 0 ? connection.decoder.take(bytes, static_cast<size_t>(n))
              : connection.decoder.end("the message ended before it was whole");
    connection.heard = Clock::now();
    if (status == HandOverDecoder::Status::kIncomplete)
        return ServeStep::kGoOn;
    if (status == HandOverDecoder::Status::kRefused)
    {
        SendRefusal(connection.fd, connection.decoder.getRefusal());
        return ServeStep::kDone;
    }
    connection.acknowledged = true;
    return SendAll(connection.fd, &kAck, 1) ? ServeStep::kGoOn : ServeStep::kDone;
}

Clock::time_point SilenceEnd(const ServedConnection& connection)
{
    return connection.heard + std::chrono::milliseconds(SingleInstance::kSilenceLimitMs);
}

// How long the listener may wait for something to happen: until the first
// silence limit, or without end while no connection is open.
int PollTimeoutMs(const ServedConnections& served)
{
    if (served.empty())
        return -1;
    Clock::time_point first = SilenceEnd(*served.front());
    for (const auto& connection : served)
        first = std::min(first, SilenceEnd(*connection));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Refuses and closes the connections silent for the limit (a launch that
// was waiting for its confirmation has gone).
void DropSilent(ServedConnections& served)
{
    const Clock::time_point now = Clock::now();
    const auto silent = [now](const std::unique_ptr<ServedConnection>& connection)
    {
        if (SilenceEnd(*connection) > now)
            return false;
        if (!connection->acknowledged)
            SendRefusal(connection->fd, "the message stalled before it was whole (nothing came for " +
                                            juce::String(SingleInstance::kSilenceLimitMs / 1000) + " s)");
        return true;
    };
    served.erase(std::remove_if(served.begin(), served.end(), silent), served.end());
}

// Takes the connections waiting on the listening socket (peers of other
// users are closed unanswered); at the bound, the connection silent longest
// is closed for each new one.
void AcceptWaiting(int listenFd, ServedConnections& served)
{
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i)
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!PeerIsThisUser(fd))
        {
            ::close(fd);
            continue;
        }
        if (served.size() >= static_cast<size_t>(SingleInstance::kMaxConnections))
            served.erase(std::min_element(served.begin(), served.end(),
                                          [](const auto& a, const auto& b) { return a->heard < b->heard; }));
        served.push_back(std::make_unique<ServedConnection>(fd));
    }
}

// The first instance's state from the lock file; 0 while it starts or ends.
char FirstInstanceState(const juce::File& lockFile)
{
    const int fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    char state = 0;
    if (fd >= 0)
    {
        if (::pread(fd, &state, 1, 0) != 1)
            state = 0;
        ::close(fd);
    }
    return state;
}

// Something that is no socket holds the path: nobody can listen there.
bool IsTakenByOther(const juce::File& socketFile)
{
    struct stat st = {};
    return ::lstat(socketFile.getFullPathName().toRawUTF8(), &st) == 0 && !S_ISSOCK(st.st_mode);
}

juce::String ListenError(const juce::File& socketFile, int error)
{
    const juce::String reason = IsTakenByOther(socketFile)
                                    ? juce::String("the path is taken by something that is no socket")
                                    : juce::String(std::strerror(error));
    return "cannot listen on " + socketFile.getFullPathName() + " (" + reason + ")";
}
} // namespace

juce::File SingleInstance::defaultFolder()
{
    const std::optional<juce::File> runtime = CEnvironment::AbsolutePath("XDG_RUNTIME_DIR");
    if (runtime && IsPrivateFolder(runtime->getFullPathName().toStdString()))
        return *runtime;
    const juce::File base = CEnvironment::TemporaryFolder();
    const juce::File folder = base.getChildFile("vextal-" + juce::String(static_cast<int>(::getuid())));
    const std::string path = folder.getFullPathName().toStdString();
    ::mkdir(path.c_str(), 0700);
    return IsPrivateFolder(path) ? folder : juce::File();
}

SingleInstance::SingleInstance(const juce::File& folder, const juce::String& name)
    : m_folder(folder), m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    close();
}

void SingleInstance::close()
{
    // A launch from now on waits for the lock instead of running on its own.
    if (m_lockFd >= 0)
        (void)!::ftruncate(m_lockFd, 0);
    if (m_listener.joinable())
    {
        const uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof(one)) != sizeof(one))
            ::shutdown(m_listenFd, SHUT_RDWR);
        m_listener.join();
    }
    if (m_listenFd >= 0)
    {
        ::close(m_listenFd);
        // Not File::deleteFile: the framework takes a socket for a folder
        // (it tests the type bits with a mask) and tries rmdir.
        ::unlink(getSocketFile().getFullPathName().toRawUTF8());
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_listenFd = m_wakeFd = m_lockFd = -1;
}

juce::File SingleInstance::getSocketFile() const
{
    return m_folder.getChildFile(m_name + ".socket");
}

juce::File SingleInstance::getLockFile() const
{
    return m_folder.getChildFile(m_name + ".lock");
}

SingleInstance::Result SingleInstance::start(const Launch& launch, int timeoutMs)
{
    if (m_folder == juce::File() || m_lockFd >= 0)
        return m_lockFd >= 0 ? Result::kFirstInstance : Result::kFailed;
    m_leftOut.clear();
    m_refusal.clear();
    // The working folder, what the launch asks for, then the arguments.
    const juce::String folderFault = WhyRelativeNotCarried(launch);
    const std::string folder = folderFault.isEmpty() ? launch.workingDirectory.toStdString() : std::string();
    std::vector<std::string_view> texts{folder, launch.opensSonglist ? HandOverDecoder::kOpenRequest
                                                                     : HandOverDecoder::kAddRequest};
    AddCarriedArguments(launch, folderFault, texts, m_leftOut);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (tryLock())
        {
            markListening(listen());
            return Result::kFirstInstance;
        }
        const char state = FirstInstanceState(getLockFile());
        if (state == kNotListening || IsTakenByOther(getSocketFile()))
            return Result::kOnItsOwn;
        const HandOverResult handOver = HandOverTexts(getSocketFile(), texts, deadline, m_refusal);
        if (handOver == HandOverResult::kTaken)
            return Result::kHandedOver;
        if (handOver == HandOverResult::kRefused)
            return Result::kRefused;
        if (handOver == HandOverResult::kNobodyListening && state == kListening)
            return Result::kOnItsOwn;
        // The first instance is starting, has just ended, or is busy.
        if (Clock::now() + std::chrono::milliseconds(kRetryMs) >= deadline)
            return Result::kFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

bool SingleInstance::tryLock()
{
    const std::string path = getLockFile().getFullPathName().toStdString();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Emptied: this instance is starting (see markListening).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

void SingleInstance::markListening(bool listening)
{
    const char state = listening ? kListening : kNotListening;
    if (::pwrite(m_lockFd, &state, 1, 0) != 1 && m_listenError.isEmpty())
        m_listenError = "cannot mark " + getLockFile().getFullPathName() + " (" +
                        juce::String(std::strerror(errno)) + ")";
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!AddressOf(getSocketFile(), &address))
    {
        m_listenError = ListenError(getSocketFile(), ENAMETOOLONG);
        return false;
    }
    // Whoever made a socket there has ended: the lock was free.
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0 || m_wakeFd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, SOMAXCONN) != 0)
    {
        const int error = errno;
        m_listenError = ListenError(getSocketFile(), error);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_listener = std::thread([this] { run(); });
    return true;
}

void SingleInstance::run()
{
    ServedConnections served;
    std::vector<pollfd> fds;
    for (;;)
    {
        fds.assign({{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}});
        for (const auto& connection : served)
            fds.push_back({connection->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), PollTimeoutMs(served)) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        for (size_t i = 0; i < served.size(); ++i)
        {
            if (fds[i + 2].revents == 0)
                continue;
            const ServeStep step = Serve(*served[i]);
            // Taken only once the launch confirms the answer: a launch that
            // gave up waiting has closed the connection and reported failure.
            if (step == ServeStep::kConfirmed)
                queue(served[i]->decoder.getHandOver());
            if (step != ServeStep::kGoOn)
                served[i].reset();
        }
        served.erase(std::remove(served.begin(), served.end(), nullptr), served.end());
        DropSilent(served);
        if ((fds[1].revents & POLLIN) != 0)
            AcceptWaiting(m_listenFd, served);
    }
}

void SingleInstance::queue(HandOver handOver)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_received.push_back(std::move(handOver));
    // Under the lock, so that once setReceiver has replaced the notice the
    // old one is not running and will not run again.
    if (m_notice)
        m_notice();
}

void SingleInstance::setReceiver(std::function<void()> notice)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_notice = std::move(notice);
}

std::vector<SingleInstance::HandOver> SingleInstance::takeHandOvers()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::vector<HandOver> taken;
    taken.swap(m_received);
    return taken;
}
} // namespace Vextal
