#include "library/util/CRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
// The bytes asked for by each read when the file's size gives no hint.
constexpr size_t kReadStep = 64 * 1024;

// File systems whose files the kernel makes up as they are read: their
// sizes mean nothing, and a read may block or never end. Those of the list
// that linux/magic.h leaves out are spelled here.
constexpr int64_t kConfigFsMagic = 0x62656570;
constexpr int64_t kFuseControlMagic = 0x65735543;
constexpr int64_t kMessageQueueMagic = 0x19800202;
constexpr int64_t kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,       DEBUGFS_MAGIC,      TRACEFS_MAGIC,       SECURITYFS_MAGIC,
    SELINUX_MAGIC,    SMACK_MAGIC,       CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, PSTOREFS_MAGIC,
    EFIVARFS_MAGIC,   BINFMTFS_MAGIC,    BPF_FS_MAGIC,       NSFS_MAGIC,          ANON_INODE_FS_MAGIC,
    kConfigFsMagic,   kFuseControlMagic, kMessageQueueMagic,
};

bool IsPseudoFileSystem(const struct statfs& fs)
{
    const int64_t type = static_cast<int64_t>(fs.f_type);
    return std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), type) !=
           std::end(kPseudoFileSystems);
}

// The size of a file of the kind that is read; -1 with errno EINVAL for any
// other.
int64_t SizeOfKind(const struct stat& st, const struct statfs& fs)
{
    if (!S_ISREG(st.st_mode) || IsPseudoFileSystem(fs))
    {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}
} // namespace

int CRegularFile::OpenForReading(const char* path)
{
    if (path == nullptr || path[0] == 0)
    {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (SizeOf(fd) < 0)
    {
        CloseKeepingErrno(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

int64_t CRegularFile::SizeOf(int fd)
{
    struct stat st;
    struct statfs fs;
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0)
        return -1;
    return SizeOfKind(st, fs);
}

int64_t CRegularFile::SizeAt(const char* path)
{
    if (path == nullptr || path[0] == 0)
    {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    struct statfs fs;
    if (::stat(path, &st) != 0 || ::statfs(path, &fs) != 0)
        return -1;
    return SizeOfKind(st, fs);
}

bool CRegularFile::ReadAll(const char* path, size_t maxBytes, std::string& out)
{
    out.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return false;
    // A file that says it is larger than the limit is refused unread. The
    // reported size then only sizes the buffer; the limit holds for the
    // bytes read, so a file that grows while it is read is still cut off.
    const int64_t size = SizeOf(fd);
    const size_t reported = size > 0 ? static_cast<size_t>(size) : 0;
    if (reported > maxBytes)
    {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    const size_t cap = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    out.reserve(reported + 1);
    size_t done = 0;
    bool failed = false;
    while (done < cap)
    {
        const size_t want = std::min(cap - done, std::max(kReadStep, reported > done ? reported - done : 0));
        out.resize(done + want);
        const ssize_t got = ::read(fd, &out[done], want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    CloseKeepingErrno(fd);
    out.resize(done);
    if (failed || done > maxBytes)
    {
        if (!failed)
            errno = EFBIG;
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}
