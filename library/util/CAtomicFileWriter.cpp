#include "library/util/CAtomicFileWriter.h"

#include "library/util/CFileUtil.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Hidden temporaries are named "." + NAME + kMark + PID + "." + a random
// suffix of kSuffixLength letters and digits.
const char* const kMark = ".vxtmp.";
constexpr size_t kMarkLength = 7;
constexpr size_t kSuffixLength = 6;
// NAME is the target's name cut to this many bytes, so that the temporary's
// name stays within NAME_MAX (255) with the longest PID.
constexpr size_t kMaxNameBytes = 200;
// Tries at a hidden name before giving up (each collision is 1 in 62^6).
constexpr int kLinkAttempts = 16;

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name cut to kMaxNameBytes without splitting a UTF-8 sequence.
std::string ShortName(const std::string& name)
{
    if (name.size() <= kMaxNameBytes)
        return name;
    size_t end = kMaxNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string TemporaryName(const std::string& targetName, const std::string& suffix)
{
    return "." + ShortName(targetName) + kMark + std::to_string(::getpid()) + "." + suffix;
}

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string RandomSuffix()
{
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char bytes[kSuffixLength] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
    {
        // Without the kernel's randomness: different per call and process.
        static std::atomic<unsigned> counter{0};
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
        for (size_t i = 0; i < kSuffixLength; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (4 * i));
    }
    std::string suffix;
    for (unsigned char b : bytes)
        suffix += kLetters[b % 62];
    return suffix;
}

// The PID in a hidden temporary's name; false when the name is not one.
bool ParseTemporaryName(const std::string& name, pid_t* pid)
{
    if (name.size() < 2 + kMarkLength + 2 + kSuffixLength || name[0] != '.')
        return false;
    const size_t suffixDot = name.size() - kSuffixLength - 1;
    if (name[suffixDot] != '.')
        return false;
    for (size_t i = suffixDot + 1; i < name.size(); ++i)
        if (!IsAsciiAlnum(name[i]))
            return false;
    size_t digits = suffixDot;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // A PID has at most 7 digits on Linux (PID_MAX_LIMIT is 2^22).
    if (digits == suffixDot || suffixDot - digits > 9 || digits < 2 + kMarkLength ||
        name.compare(digits - kMarkLength, kMarkLength, kMark) != 0)
        return false;
    *pid = static_cast<pid_t>(std::stol(name.substr(digits, suffixDot - digits)));
    return *pid > 0;
}

bool ProcessIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The permission bits the target (the name in the folder of folderFd) will
// have (newMode when it does not exist yet); false, with errno saying why,
// when it may not be replaced (a folder, not a regular file, or not writable
// by this user).
bool TargetMode(int folderFd, const std::string& name, unsigned newMode, unsigned* mode)
{
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, 0) != 0)
    {
        *mode = newMode;
        return errno == ENOENT;
    }
    if (!S_ISREG(st.st_mode))
    {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    *mode = st.st_mode & 0777;
    return true;
}

// The error number that refuses a target: EINVAL for no name, ENAMETOOLONG
// for a path or a name longer than the system takes; 0 for a target that
// may be written.
int TargetPathError(const std::string& target)
{
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..")
        return EINVAL;
    if (!CFileUtil::FitsSystemLimits(target))
        return ENAMETOOLONG;
    return 0;
}

int OpenFolder(const std::string& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void CloseFolder(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool WriteAll(int fd, const uint8_t* data, size_t len)
{
    while (len > 0)
    {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Copies everything in `in` (from its start) to `out`'s position.
bool CopyContents(int in, int out)
{
    static constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock]);
    off_t pos = 0;
    for (;;)
    {
        const ssize_t n = ::pread(in, buffer.get(), kBlock, pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!WriteAll(out, buffer.get(), static_cast<size_t>(n)))
            return false;
        pos += n;
    }
}
} // namespace

CAtomicFileWriter::CAtomicFileWriter(ETemporary temporary) : m_temporary(temporary) {}

CAtomicFileWriter::~CAtomicFileWriter()
{
    Discard();
}

bool CAtomicFileWriter::Open(const std::string& target)
{
    Discard();
    m_error = 0;
    if (const int error = TargetPathError(target))
        return Fail(error);
    const std::string folder = DirectoryOf(target);
    m_tempFolderFd = OpenFolder(folder);
    unsigned mode = 0;
    if (m_tempFolderFd < 0 || !TargetMode(m_tempFolderFd, NameOf(target), 0, &mode))
    {
        Fail(errno);
        Discard();
        return false;
    }
    RemoveStaleTemporaries(folder);

    m_target = target;
    m_tempFolder = folder;
    // Created as a new file is, so that the kernel applies the umask (or
    // the folder's default ACL) to its bits.
    if (m_temporary == ETemporary::kUnnamedWherePossible)
        m_fd = ::openat(m_tempFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    if (m_fd < 0)
        m_fd = CreateNamedTemporary(m_tempFolderFd, &m_tempName);
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
    {
        Fail(errno);
        Discard();
        return false;
    }
    m_newFileMode = st.st_mode & 0777;
    m_failed = false;
    return true;
}

void CAtomicFileWriter::SetTarget(const std::string& target)
{
    if (IsOpen() && m_readyName.empty())
        m_target = target;
}

int CAtomicFileWriter::CreateNamedTemporary(int folderFd, std::string* name) const
{
    // Like mkostemp, but asking for the bits of a new file rather than 0600.
    for (int attempt = 0; attempt < kLinkAttempts; ++attempt)
    {
        const std::string candidate = TemporaryName(NameOf(m_target), RandomSuffix());
        const int fd =
            ::openat(folderFd, candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kNewFileMode);
        if (fd >= 0)
        {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    return -1;
}

bool CAtomicFileWriter::Write(const void* data, size_t len)
{
    if (!IsOpen() || m_failed || (data == nullptr && len > 0))
    {
        m_failed = true;
        return Fail(IsOpen() ? EINVAL : EBADF);
    }
    if (WriteAll(m_fd, static_cast<const uint8_t*>(data), len))
    {
        NoteWritten(len);
    }
    else
    {
        Fail(errno);
        m_failed = true;
    }
    return !m_failed;
}

void CAtomicFileWriter::NoteWritten(size_t len)
{
    m_unflushedBytes += len;
    if (IsOpen() && m_unflushedBytes >= kWritebackBytes)
    {
        // Only starts the writing: returns without waiting for the disk.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unflushedBytes = 0;
    }
}

bool CAtomicFileWriter::PrepareCommit()
{
    if (!m_readyName.empty())
        return true;
    unsigned mode = 0;
    const int pathError = IsOpen() ? TargetPathError(m_target) : EBADF;
    errno = pathError;
    bool ok = pathError == 0 && !m_failed && OpenTargetFolder() &&
              TargetMode(m_targetFolderFd, NameOf(m_target), m_newFileMode, &mode) &&
              ::fchmod(m_fd, mode) == 0 && ::fsync(m_fd) == 0;
    if (ok)
    {
        m_readyName = PlaceBesideTarget(mode);
        ok = !m_readyName.empty();
    }
    if (!ok)
    {
        Fail(errno);
        Discard();
    }
    return ok;
}

bool CAtomicFileWriter::OpenTargetFolder()
{
    const std::string folder = DirectoryOf(m_target);
    if (m_targetFolderFd < 0)
        m_targetFolderFd = folder == m_tempFolder ? m_tempFolderFd : OpenFolder(folder);
    return m_targetFolderFd >= 0;
}

std::string CAtomicFileWriter::PlaceBesideTarget(unsigned mode)
{
    if (!m_tempName.empty() && m_targetFolderFd == m_tempFolderFd)
        return m_tempName;
    // A link is enough on the same file system; elsewhere (or without
    // /proc for a nameless temporary) the contents are copied.
    const std::string linked = LinkInto(m_targetFolderFd);
    return linked.empty() ? CopyInto(m_targetFolderFd, mode) : linked;
}

std::string CAtomicFileWriter::LinkInto(int folderFd)
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < kLinkAttempts; ++attempt)
    {
        const std::string name = TemporaryName(NameOf(m_target), RandomSuffix());
        int result;
        if (!m_tempName.empty())
        {
            result = ::linkat(m_tempFolderFd, m_tempName.c_str(), folderFd, name.c_str(), 0);
        }
        else
        {
            result = ::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc: the descriptor itself (needs CAP_DAC_READ_SEARCH).
            if (result != 0 && errno != EEXIST)
                result = ::linkat(m_fd, "", folderFd, name.c_str(), AT_EMPTY_PATH);
        }
        if (result == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

std::string CAtomicFileWriter::CopyInto(int folderFd, unsigned mode)
{
    std::string name;
    const int out = CreateNamedTemporary(folderFd, &name);
    if (out < 0)
        return {};
    bool ok = CopyContents(m_fd, out) && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    if (!ok)
    {
        const int error = errno;
        ::unlinkat(folderFd, name.c_str(), 0);
        errno = error;
        return {};
    }
    return name;
}

bool CAtomicFileWriter::Commit()
{
    if (!PrepareCommit())
        return false;
    const bool renamed =
        ::renameat(m_targetFolderFd, m_readyName.c_str(), m_targetFolderFd, NameOf(m_target).c_str()) == 0;
    if (!renamed)
        Fail(errno);
    if (renamed)
    {
        if (m_readyName == m_tempName && m_targetFolderFd == m_tempFolderFd)
            m_tempName.clear();
        m_readyName.clear();
        // Makes the folder's entries (the rename into it) durable.
        ::fsync(m_targetFolderFd);
    }
    // Removes whatever is left: a name that could not be renamed, a named
    // temporary whose contents were linked or copied elsewhere.
    Discard();
    return renamed;
}

void CAtomicFileWriter::Discard()
{
    const bool readyIsTemporary = m_readyName == m_tempName && m_targetFolderFd == m_tempFolderFd;
    if (!m_readyName.empty() && m_targetFolderFd >= 0)
        ::unlinkat(m_targetFolderFd, m_readyName.c_str(), 0);
    if (!m_tempName.empty() && !readyIsTemporary && m_tempFolderFd >= 0)
        ::unlinkat(m_tempFolderFd, m_tempName.c_str(), 0);
    m_readyName.clear();
    m_tempName.clear();
    CloseDescriptor();
    if (m_targetFolderFd != m_tempFolderFd)
        CloseFolder(m_targetFolderFd);
    m_targetFolderFd = -1;
    CloseFolder(m_tempFolderFd);
    m_tempFolder.clear();
    m_target.clear();
    m_failed = false;
}

bool CAtomicFileWriter::Fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    return false;
}

void CAtomicFileWriter::CloseDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CAtomicFileWriter::CommitAll(std::vector<std::unique_ptr<CAtomicFileWriter>>& writers)
{
    bool ok = true;
    for (auto& writer : writers)
        ok = ok && writer != nullptr && writer->PrepareCommit();
    if (ok)
    {
        for (auto& writer : writers)
            ok = writer->Commit() && ok;
    }
    // Discards every writer not committed.
    writers.clear();
    return ok;
}

bool CAtomicFileWriter::WriteWholeFile(const std::string& target, const void* data, size_t len, int* error)
{
    CAtomicFileWriter writer;
    const bool written = writer.Open(target) && writer.Write(data, len) && writer.Commit();
    if (error != nullptr)
        *error = written ? 0 : writer.GetError();
    return written;
}

bool CAtomicFileWriter::CopyFile(const std::string& source, const std::string& target, int* error)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        if (error != nullptr)
            *error = errno;
        return false;
    }
    CAtomicFileWriter writer;
    bool ok = writer.Open(target);
    if (ok && !CopyContents(in, writer.m_fd))
    {
        writer.Fail(errno);
        writer.MarkFailed();
    }
    ::close(in);
    ok = ok && writer.Commit();
    if (error != nullptr)
        *error = ok ? 0 : writer.GetError();
    return ok;
}

int CAtomicFileWriter::RemoveStaleTemporaries(const std::string& folder)
{
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr)
    {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        pid_t pid = 0;
        if (!ParseTemporaryName(entry->d_name, &pid) || pid == ::getpid() || !ProcessIsGone(pid))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
