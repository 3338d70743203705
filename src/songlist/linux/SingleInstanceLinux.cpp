#include "src/songlist/linux/SingleInstanceLinux.h"

#include "library/util/linux/CEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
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
// The start of a hand-over's last message, and of one that more follow.
const char kLastMagic[4] = {'V', 'X', 'H', 'O'};
const char kMoreMagic[4] = {'V', 'X', 'H', 'M'};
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
size_t WireBytes(const juce::String& text)
{
    return sizeof(uint32_t) + text.getNumBytesAsUTF8();
}

// Why a text cannot be handed over; empty when it can.
juce::String WhyNotCarried(const juce::String& text)
{
    const size_t bytes = text.getNumBytesAsUTF8();
    if (bytes > static_cast<size_t>(SingleInstance::kMaxTextBytes))
        return "longer than " + juce::String(SingleInstance::kMaxTextBytes) + " bytes";
    if (!juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), static_cast<int>(bytes)))
        return "not valid UTF-8";
    return {};
}

// The texts a launch hands over (its working folder first, then the
// arguments that can be carried, in order), and the arguments left out.
juce::StringArray CarriedTexts(const juce::StringArray& arguments, const juce::String& workingDirectory,
                               std::vector<SingleInstance::LeftOut>& leftOut)
{
    // Without its folder a relative path would name another file.
    const juce::String folderFault = WhyNotCarried(workingDirectory);
    const juce::String relativeFault = "relative to a working folder that cannot be handed over (" +
                                       workingDirectory.quoted() + " is " + folderFault + ")";
    juce::StringArray texts(folderFault.isEmpty() ? workingDirectory : juce::String());
    size_t total = WireBytes(texts[0]);
    for (const juce::String& argument : arguments)
    {
        juce::String why = WhyNotCarried(argument);
        if (why.isEmpty() && folderFault.isNotEmpty() && argument.isNotEmpty() &&
            !juce::File::isAbsolutePath(argument))
            why = relativeFault;
        if (why.isEmpty() &&
            total + WireBytes(argument) > static_cast<size_t>(SingleInstance::kMaxHandOverBytes))
            why = "past the " + juce::String(SingleInstance::kMaxHandOverBytes) + " bytes of a hand-over";
        if (why.isNotEmpty())
        {
            leftOut.push_back({argument, why});
            continue;
        }
        total += WireBytes(argument);
        texts.add(argument);
    }
    return texts;
}

// The messages of a hand-over, one after the other: at most kMaxTexts texts
// each, every one but the last marked as followed by more.
std::vector<uint8_t> Encode(const juce::StringArray& texts)
{
    std::vector<uint8_t> out;
    for (int first = 0; first < texts.size(); first += SingleInstance::kMaxTexts)
    {
        const int count = std::min(SingleInstance::kMaxTexts, texts.size() - first);
        const char* magic = first + count < texts.size() ? kMoreMagic : kLastMagic;
        out.insert(out.end(), magic, magic + sizeof(kLastMagic));
        PutNumber(out, static_cast<uint32_t>(count));
        for (int i = first; i < first + count; ++i)
        {
            const size_t bytes = texts[i].getNumBytesAsUTF8();
            PutNumber(out, static_cast<uint32_t>(bytes));
            out.insert(out.end(), texts[i].toRawUTF8(), texts[i].toRawUTF8() + bytes);
        }
    }
    return out;
}

const char* const kEndedEarly = "the message ended or stalled before it was whole";

// Reads one text of a message into texts; empty when it was taken, else why
// it is refused. total counts the hand-over's bytes so far.
juce::String DecodeText(int fd, std::vector<char>& buffer, size_t& total, juce::StringArray& texts)
{
    uint32_t size = 0;
    if (!ReceiveNumber(fd, &size))
        return kEndedEarly;
    if (size > static_cast<uint32_t>(SingleInstance::kMaxTextBytes))
        return "a text of " + juce::String(size) + " bytes, longer than " +
               juce::String(SingleInstance::kMaxTextBytes);
    total += sizeof(uint32_t) + size;
    if (total > static_cast<size_t>(SingleInstance::kMaxHandOverBytes))
        return "a hand-over of more than " + juce::String(SingleInstance::kMaxHandOverBytes) + " bytes";
    // An empty text has no bytes to look at (the buffer may have no storage).
    if (size == 0)
    {
        texts.add(juce::String());
        return {};
    }
    buffer.resize(size);
    if (!ReceiveAll(fd, buffer.data(), size))
        return kEndedEarly;
    if (std::memchr(buffer.data(), 0, size) != nullptr)
        return "a text holding a zero byte";
    if (!juce::CharPointer_UTF8::isValidString(buffer.data(), static_cast<int>(size)))
        return "a text that is not UTF-8";
    texts.add(juce::String::fromUTF8(buffer.data(), static_cast<int>(size)));
    return {};
}

// Reads the messages of a hand-over; empty when they were whole and
// well-formed, else why they are refused (reading stops at the first fault).
juce::String Decode(int fd, juce::StringArray& texts)
{
    std::vector<char> buffer;
    size_t total = 0;
    for (bool last = false; !last;)
    {
        char magic[sizeof(kLastMagic)];
        uint32_t count = 0;
        if (!ReceiveAll(fd, magic, sizeof(magic)))
            return kEndedEarly;
        last = std::memcmp(magic, kLastMagic, sizeof(magic)) == 0;
        if (!last && std::memcmp(magic, kMoreMagic, sizeof(magic)) != 0)
            return "not a hand-over";
        if (!ReceiveNumber(fd, &count))
            return kEndedEarly;
        if (count < 1 || count > static_cast<uint32_t>(SingleInstance::kMaxTexts))
            return "a message of " + juce::String(count) + " texts, not 1 to " +
                   juce::String(SingleInstance::kMaxTexts);
        for (uint32_t i = 0; i < count; ++i)
        {
            const juce::String refusal = DecodeText(fd, buffer, total, texts);
            if (refusal.isNotEmpty())
                return refusal;
        }
    }
    return {};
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
HandOverResult HandOverTexts(const juce::File& socketFile, const juce::StringArray& texts,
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
    const std::vector<uint8_t> message = Encode(texts);
    // An instance that refuses stops reading and the sending fails, but its
    // answer is there to read.
    SendAll(fd, message.data(), message.size());
    SetTimeoutsUntil(fd, deadline);
    const HandOverResult result = ReceiveAnswer(fd, refusal);
    ::close(fd);
    return result;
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
    const juce::File base = CEnvironment::AbsolutePath("TMPDIR").value_or(juce::File("/tmp"));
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
}

juce::File SingleInstance::getSocketFile() const
{
    return m_folder.getChildFile(m_name + ".socket");
}

juce::File SingleInstance::getLockFile() const
{
    return m_folder.getChildFile(m_name + ".lock");
}

SingleInstance::Result SingleInstance::start(const juce::StringArray& arguments,
                                             const juce::String& workingDirectory, int timeoutMs)
{
    if (m_folder == juce::File() || m_lockFd >= 0)
        return m_lockFd >= 0 ? Result::kFirstInstance : Result::kFailed;
    m_leftOut.clear();
    m_refusal.clear();
    const juce::StringArray texts = CarriedTexts(arguments, workingDirectory, m_leftOut);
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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0 || m_wakeFd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0)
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
    for (;;)
    {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        const int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        receive(connection);
        ::close(connection);
    }
}

void SingleInstance::receive(int connection)
{
    if (!PeerIsThisUser(connection))
        return;
    SetTimeout(connection, SO_RCVTIMEO, kReceiveTimeoutMs);
    SetTimeout(connection, SO_SNDTIMEO, kReceiveTimeoutMs);
    juce::StringArray texts;
    const juce::String refusal = Decode(connection, texts);
    if (refusal.isNotEmpty())
    {
        SendRefusal(connection, refusal);
        return;
    }
    // Taken only once the launch confirms the answer: a launch that gave up
    // waiting has closed the connection and reported failure.
    uint8_t confirmation = 0;
    if (!SendAll(connection, &kAck, 1) || !ReceiveAll(connection, &confirmation, 1) || confirmation != kAck)
        return;
    HandOver handOver;
    handOver.workingDirectory = texts[0];
    texts.remove(0);
    handOver.arguments = texts;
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
