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
// An answer: its head, the version, then its kind.
const char kAnswerMagic[4] = {'V', 'X', 'H', 'A'};
constexpr uint8_t kTakenAnswer = 'T';
constexpr uint8_t kRefusedAnswer = 'R';
// The refusal of the first layout, which a launch of that layout shows.
constexpr uint8_t kFirstLayoutRefusal = 0x15;
constexpr int kRetryMs = 50;
// The first instance's state, the lock file's only byte once it is known.
constexpr char kListening = 'L';
constexpr char kNotListening = 'N';
constexpr char kQuitting = 'Q';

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

// A text of an answer: its length, then its bytes (at most kMaxReasonBytes).
void PutText(std::vector<uint8_t>& out, const juce::String& text)
{
    const size_t bytes =
        std::min(text.getNumBytesAsUTF8(), static_cast<size_t>(SingleInstance::kMaxReasonBytes));
    PutNumber(out, static_cast<uint32_t>(bytes));
    out.insert(out.end(), text.toRawUTF8(), text.toRawUTF8() + bytes);
}

bool SendAnswer(int fd, uint8_t kind, const juce::String& text)
{
    std::vector<uint8_t> out(kAnswerMagic, kAnswerMagic + sizeof(kAnswerMagic));
    PutNumber(out, HandOverDecoder::kVersion);
    out.push_back(kind);
    PutText(out, text);
    return SendAll(fd, out.data(), out.size());
}

// Refuses what came on a connection in the layout its launch reads: a launch
// of the first layout shows this refusal, and would take this layout's
// answer for no answer at all.
void SendRefusal(int fd, const HandOverDecoder& decoder, const juce::String& reason)
{
    if (decoder.getVersion() != HandOverDecoder::kFirstVersion)
    {
        SendAnswer(fd, kRefusedAnswer, reason);
        return;
    }
    std::vector<uint8_t> out{kFirstLayoutRefusal};
    PutText(out, reason);
    SendAll(fd, out.data(), out.size());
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
    // The running instance answered in another layout than this version's.
    kOtherVersion,
    // The connection was refused or the path is no socket.
    kNobodyListening,
    // Connected, but the connection ended before an answer came.
    kClosed,
    // Connected, but no answer came in time.
    kNoAnswer
};

// Why an answer could not be read: errno as the receiving left it, set to 0
// before it (an end of the connection sets none).
HandOverResult Unanswered()
{
    return errno == EAGAIN || errno == EWOULDBLOCK ? HandOverResult::kNoAnswer : HandOverResult::kClosed;
}

void SetTimeoutsUntil(int fd, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    SetTimeout(fd, SO_RCVTIMEO, static_cast<int>(std::max<long long>(1, left)));
    SetTimeout(fd, SO_SNDTIMEO, static_cast<int>(std::max<long long>(1, left)));
}

// The running instance's answer: taken, or a refusal with its reason. An
// instance of the first layout answers 0x06 or 0x15 (it refuses this
// layout's head), which is not this layout's first byte, so that the first
// byte tells it; an answer of this layout from another version is not read
// further.
HandOverResult ReceiveAnswer(int fd, juce::String& refusal)
{
    char magic[sizeof(kAnswerMagic)];
    uint32_t version = 0;
    uint8_t kind = 0;
    errno = 0;
    if (!ReceiveAll(fd, magic, 1))
        return Unanswered();
    if (magic[0] != kAnswerMagic[0])
        return HandOverResult::kOtherVersion;
    if (!ReceiveAll(fd, magic + 1, sizeof(magic) - 1) || !ReceiveNumber(fd, &version) ||
        !ReceiveAll(fd, &kind, 1))
        return Unanswered();
    if (std::memcmp(magic, kAnswerMagic, sizeof(magic)) != 0 || version != HandOverDecoder::kVersion)
        return HandOverResult::kOtherVersion;
    if (kind == kTakenAnswer)
        return HandOverResult::kTaken;
    if (kind != kRefusedAnswer)
        return HandOverResult::kClosed;
    uint32_t size = 0;
    std::vector<char> reason(static_cast<size_t>(SingleInstance::kMaxReasonBytes));
    if (ReceiveNumber(fd, &size) && size <= reason.size() && ReceiveAll(fd, reason.data(), size))
        refusal = juce::String::fromUTF8(reason.data(), static_cast<int>(size));
    if (refusal.isEmpty())
        refusal = "no reason given";
    return HandOverResult::kRefused;
}

// Connects to the socket, hands the texts over and waits for the answer
// until the deadline. A launch that gives up closes the connection, which
// withdraws the texts unless the instance has taken them meanwhile.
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

// A connection the first instance serves, its number, and when a byte last
// came on it.
struct ServedConnection
{
    ServedConnection(int descriptor, uint64_t connectionNumber)
        : fd(descriptor), number(connectionNumber), heard(Clock::now())
    {
    }
    ~ServedConnection() { ::close(fd); }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

    const int fd;
    const uint64_t number;
    HandOverDecoder decoder;
    Clock::time_point heard;
    // The hand-over is whole and queued: the connection waits for its
    // answer, and is never closed to make room.
    bool queued = false;
};

using ServedConnections = std::vector<std::unique_ptr<ServedConnection>>;

// The most a connection is read at a time, so that one that sends fast takes
// its turn with the others.
constexpr size_t kReadBytes = 64 * 1024;

enum class ServeStep
{
    kGoOn,
    // The connection is done with: refused or broken before its hand-over
    // was whole, or whole after its launch had gone.
    kDone,
    // The hand-over is whole: it is to be queued.
    kWhole,
    // The launch of a queued hand-over has gone (or sent more): the
    // hand-over is withdrawn.
    kWithdrawn
};

// The launch has closed its side of the connection: it has given up and
// reads no answer.
bool HungUp(int fd)
{
    pollfd connection = {fd, POLLRDHUP, 0};
    return ::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// Takes what came on a connection: the hand-over once it is whole, a
// refusal at its first fault or when it ended before it was whole. A
// launch's hand-over that is whole is answered once it is taken; nothing
// more may come on it.
ServeStep Serve(ServedConnection& connection)
{
    uint8_t bytes[kReadBytes];
    const ssize_t n = ::recv(connection.fd, bytes, sizeof(bytes), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return ServeStep::kGoOn;
    if (connection.queued)
    {
        if (n > 0)
            SendAnswer(connection.fd, kRefusedAnswer, "bytes after the hand-over");
        return ServeStep::kWithdrawn;
    }
    if (n < 0)
        return ServeStep::kDone;
    const HandOverDecoder::Status status =
        n > 0 ? connection.decoder.take(bytes, static_cast<size_t>(n))
              : connection.decoder.end("the message ended before it was whole");
    connection.heard = Clock::now();
    if (status == HandOverDecoder::Status::kIncomplete)
        return ServeStep::kGoOn;
    if (status == HandOverDecoder::Status::kRefused)
    {
        SendRefusal(connection.fd, connection.decoder, connection.decoder.getRefusal());
        return ServeStep::kDone;
    }
    return HungUp(connection.fd) ? ServeStep::kDone : ServeStep::kWhole;
}

// Tells the launches of these connections that their hand-overs were taken,
// and closes the connections.
void AnswerTaken(ServedConnections& served, const std::vector<uint64_t>& taken)
{
    for (auto& connection : served)
        if (std::find(taken.begin(), taken.end(), connection->number) != taken.end())
        {
            SendAnswer(connection->fd, kTakenAnswer, {});
            connection.reset();
        }
    served.erase(std::remove(served.begin(), served.end(), nullptr), served.end());
}

Clock::time_point SilenceEnd(const ServedConnection& connection)
{
    return connection.heard + std::chrono::milliseconds(SingleInstance::kSilenceLimitMs);
}

// How long the listener may wait for something to happen: until the first
// silence limit of a connection still sending, or without end while there
// is none.
int PollTimeoutMs(const ServedConnections& served)
{
    std::optional<Clock::time_point> first;
    for (const auto& connection : served)
        if (!connection->queued)
            first = std::min(first.value_or(Clock::time_point::max()), SilenceEnd(*connection));
    if (!first)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Refuses and closes the connections still sending that have been silent
// for the limit. A queued one waits for this instance, not for its launch.
void DropSilent(ServedConnections& served)
{
    const Clock::time_point now = Clock::now();
    const auto silent = [now](const std::unique_ptr<ServedConnection>& connection)
    {
        if (connection->queued || SilenceEnd(*connection) > now)
            return false;
        SendRefusal(connection->fd, connection->decoder,
                    "the message stalled before it was whole (nothing came for " +
                        juce::String(SingleInstance::kSilenceLimitMs / 1000) + " s)");
        return true;
    };
    served.erase(std::remove_if(served.begin(), served.end(), silent), served.end());
}

// The connection still sending that has been silent longest, or end when
// every one is queued.
ServedConnections::iterator SilentLongest(ServedConnections& served)
{
    auto longest = served.end();
    for (auto it = served.begin(); it != served.end(); ++it)
        if (!(*it)->queued && (longest == served.end() || (*it)->heard < (*longest)->heard))
            longest = it;
    return longest;
}

// A new connection can be served: below the bound, or at it while one is
// still sending (it makes room).
bool CanServeMore(ServedConnections& served)
{
    return served.size() < static_cast<size_t>(SingleInstance::kMaxConnections) ||
           SilentLongest(served) != served.end();
}

// Takes the connections waiting on the listening socket (peers of other
// users are closed unanswered); at the bound, the connection still sending
// that has been silent longest is closed, unanswered, for each new one.
// While every connection is queued, the others wait to be accepted.
void AcceptWaiting(int listenFd, ServedConnections& served, uint64_t& lastNumber)
{
    for (int i = 0; i < SingleInstance::kMaxConnections && CanServeMore(served); ++i)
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
            served.erase(SilentLongest(served));
        served.push_back(std::make_unique<ServedConnection>(fd, ++lastNumber));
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

// Why a launch that was never answered failed, from the first instance's
// state when it last looked.
juce::String WhyNoAnswer(char state, int timeoutMs)
{
    const juce::String time =
        timeoutMs % 1000 == 0 ? juce::String(timeoutMs / 1000) + " s" : juce::String(timeoutMs) + " ms";
    if (state == kQuitting)
        return "the running instance is quitting and had not ended after " + time +
               "; start again once it has ended";
    return "another instance is running but does not answer: it took nothing within " + time;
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

void SingleInstance::stopListening()
{
    // A launch from now on waits for the lock instead of running on its own,
    // and takes it once this instance has ended.
    if (m_lockFd >= 0)
        (void)!::pwrite(m_lockFd, &kQuitting, 1, 0);
    if (!m_listener.joinable())
        return;
    // Nobody connects any more. Not File::deleteFile: the framework takes a
    // socket for a folder (it tests the type bits with a mask) and tries
    // rmdir.
    ::unlink(getSocketFile().getFullPathName().toRawUTF8());
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof(one)) != sizeof(one))
        ::shutdown(m_listenFd, SHUT_RDWR);
    m_listener.join();
    // The connections still waiting to be accepted are reset.
    ::close(m_listenFd);
    m_listenFd = -1;
}

void SingleInstance::close()
{
    stopListening();
    // Ended: a launch takes the lock at its next try.
    if (m_lockFd >= 0)
        (void)!::ftruncate(m_lockFd, 0);
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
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
    m_leftOut.clear();
    m_refusal.clear();
    m_failure.clear();
    if (m_lockFd >= 0)
        return Result::kFirstInstance;
    if (m_folder == juce::File())
    {
        m_failure = "there is no private folder for the lock and the socket";
        return Result::kFailed;
    }
    // The working folder, what the launch asks for, then the arguments.
    const juce::String folderFault = WhyRelativeNotCarried(launch);
    const std::string folder = folderFault.isEmpty() ? launch.workingDirectory.toStdString() : std::string();
    std::vector<std::string_view> texts{folder, launch.opensSonglist ? HandOverDecoder::kOpenRequest
                                                                     : HandOverDecoder::kAddRequest};
    AddCarriedArguments(launch, folderFault, texts, m_leftOut);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int tries = 0;;)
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
        if (handOver == HandOverResult::kOtherVersion)
            return Result::kOtherVersion;
        // Read again: an instance that begins to quit removes its socket
        // once it has marked the lock file.
        if (handOver == HandOverResult::kNobodyListening && FirstInstanceState(getLockFile()) == kListening)
            return Result::kOnItsOwn;
        if (handOver == HandOverResult::kClosed && ++tries >= kMaxTries)
        {
            m_failure = "the running instance closed the connection " + juce::String(tries) +
                        " times before it took this launch's files";
            return Result::kFailed;
        }
        // The first instance is starting, is ending, or is busy.
        if (Clock::now() + std::chrono::milliseconds(kRetryMs) >= deadline)
        {
            m_failure = WhyNoAnswer(state, timeoutMs);
            return Result::kFailed;
        }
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
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
    uint64_t lastNumber = 0;
    std::vector<pollfd> fds;
    for (;;)
    {
        const short accepting = CanServeMore(served) ? POLLIN : 0;
        fds.assign({{m_wakeFd, POLLIN, 0}, {m_listenFd, accepting, 0}});
        for (const auto& connection : served)
            fds.push_back({connection->fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), PollTimeoutMs(served));
        if (ready < 0 && errno == EINTR)
            continue;
        for (size_t i = 0; i < served.size(); ++i)
        {
            if (fds[i + 2].revents == 0)
                continue;
            ServedConnection& connection = *served[i];
            const ServeStep step = Serve(connection);
            if (step == ServeStep::kWhole)
            {
                queue(connection.number, connection.decoder.getHandOver());
                connection.queued = true;
                // What it read is of no use any more.
                connection.decoder = HandOverDecoder();
            }
            // A hand-over taken meanwhile stays taken: its launch has gone.
            if (step == ServeStep::kWithdrawn)
                withdraw(connection.number);
            if (step == ServeStep::kDone || step == ServeStep::kWithdrawn)
                served[i].reset();
        }
        served.erase(std::remove(served.begin(), served.end(), nullptr), served.end());
        uint64_t wakes = 0;
        if ((fds[0].revents & POLLIN) != 0)
            (void)!::read(m_wakeFd, &wakes, sizeof(wakes));
        // Stopped, or the listening socket broke: what was taken is
        // answered, the rest is dropped and its connections closed.
        const bool stopping =
            ready < 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || isStopping();
        AnswerTaken(served, takeAnswered(stopping));
        if (stopping)
            return;
        DropSilent(served);
        if ((fds[1].revents & POLLIN) != 0)
            AcceptWaiting(m_listenFd, served, lastNumber);
    }
}

bool SingleInstance::isStopping()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_stopping;
}

void SingleInstance::queue(uint64_t connection, HandOver handOver)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_received.push_back({connection, std::move(handOver)});
    // Under the lock, so that once setReceiver has replaced the notice the
    // old one is not running and will not run again.
    if (m_notice)
        m_notice();
}

void SingleInstance::withdraw(uint64_t connection)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_received.erase(std::remove_if(m_received.begin(), m_received.end(),
                                    [connection](const Queued& queued)
                                    { return queued.connection == connection; }),
                     m_received.end());
}

std::vector<uint64_t> SingleInstance::takeAnswered(bool stopping)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Once stopping, nothing more is taken: what was not is dropped.
    if (stopping)
        m_received.clear();
    std::vector<uint64_t> taken;
    taken.swap(m_taken);
    return taken;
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
    taken.reserve(m_received.size());
    for (Queued& queued : m_received)
    {
        taken.push_back(std::move(queued.handOver));
        m_taken.push_back(queued.connection);
    }
    m_received.clear();
    // The listener answers them; under the lock, as close lets the
    // descriptor go under it. A write fails only on a full counter, which
    // wakes the listener all the same.
    const uint64_t one = 1;
    if (!taken.empty() && m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof(one));
    return taken;
}
} // namespace Vextal
