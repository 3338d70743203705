// A library the tests preload into the application (LD_PRELOAD) to make the
// reads of a file never return, as on a mount that stopped answering,
// without mounting anything.
//
// A descriptor opened on a path that holds the text of VEXTAL_STUCK_READS
// (through open, openat, their 64-bit names or their checked forms, which
// is how the application's readers and the compressed-file libraries open
// files) is stuck: every read of it (read, pread, readv, preadv and their
// 64-bit names, which is all the readers call) blocks, without looking at
// anything the application could do to stop it, until the reads are
// released. Opening the file, its size and its type answer at once, as they
// do on such a mount. Other descriptors read as usual.
//
// VEXTAL_STUCK_READS_SEEN: a file made when a read first blocks.
// VEXTAL_STUCK_READS_RELEASE: a file whose existence releases the reads.
// VEXTAL_STUCK_READS_RELEASE_AT_EXIT=1: _exit releases them, then waits for
// the threads they held to end, up to a minute, before the process ends; it
// says on the standard error whether they ended ("stuck reads: ..."), and
// ends with 70 when one did not.
// Without a release, the reads block until the process ends.
//
// Threads. Any thread may open, read and close; the table of stuck
// descriptors and the blocked threads are atomics.

#undef _FILE_OFFSET_BITS

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Descriptors past this are never stuck.
constexpr int kMaxDescriptors = 65536;
// Threads blocked at once that _exit can wait for.
constexpr int kMaxBlockedThreads = 64;
// How often a blocked read looks for its release.
constexpr long kReleasePollNs = 2000000;
constexpr int kExitWaitMs = 60000;
constexpr int kThreadsDidNotEnd = 70;

std::atomic<bool> g_stuck[kMaxDescriptors];
std::atomic<pid_t> g_blockedThreads[kMaxBlockedThreads];
std::atomic<bool> g_seen{false};
std::atomic<bool> g_releasedAtExit{false};

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0 ? value : nullptr;
}

bool IsStuckPath(const char* path)
{
    static const char* const marker = Variable("VEXTAL_STUCK_READS");
    return marker != nullptr && path != nullptr && std::strstr(path, marker) != nullptr;
}

bool InTable(int fd)
{
    return fd >= 0 && fd < kMaxDescriptors;
}

int Opened(int fd, const char* path)
{
    if (InTable(fd))
        g_stuck[fd].store(IsStuckPath(path), std::memory_order_release);
    return fd;
}

bool IsStuck(int fd)
{
    return InTable(fd) && g_stuck[fd].load(std::memory_order_acquire);
}

bool ReleaseFileExists()
{
    static const char* const release = Variable("VEXTAL_STUCK_READS_RELEASE");
    return release != nullptr && ::access(release, F_OK) == 0;
}

void SleepForPoll()
{
    timespec pause{0, kReleasePollNs};
    ::nanosleep(&pause, nullptr);
}

void Remember(pid_t thread)
{
    for (auto& slot : g_blockedThreads)
    {
        pid_t empty = 0;
        if (slot.load() == thread || slot.compare_exchange_strong(empty, thread))
            return;
    }
}

void TellSeen()
{
    static const char* const seen = Variable("VEXTAL_STUCK_READS_SEEN");
    if (seen == nullptr || g_seen.exchange(true))
        return;
    static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    const int fd = realOpen(seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Blocks the calling thread while fd is stuck and not yet released.
void WaitIfStuck(int fd)
{
    if (!IsStuck(fd))
        return;
    Remember(static_cast<pid_t>(::syscall(SYS_gettid)));
    TellSeen();
    while (!g_releasedAtExit.load(std::memory_order_acquire) && !ReleaseFileExists())
        SleepForPoll();
}

bool ThreadGone(pid_t thread)
{
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    return ::access(task.c_str(), F_OK) != 0;
}

// Releases the blocked reads and waits for their threads to end; false when
// one is still running after kExitWaitMs.
bool ReleaseAndWaitForThreads()
{
    g_releasedAtExit.store(true, std::memory_order_release);
    for (int waited = 0; waited < kExitWaitMs; waited += 2)
    {
        bool allGone = true;
        for (const auto& slot : g_blockedThreads)
            allGone = allGone && (slot.load() == 0 || ThreadGone(slot.load()));
        if (allGone)
            return true;
        SleepForPoll();
    }
    return false;
}

void Say(const char* text)
{
    const size_t length = std::strlen(text);
    if (::write(STDERR_FILENO, text, length) != static_cast<ssize_t>(length))
        errno = 0;
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}
} // namespace

extern "C"
{
    int open(const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = ModeOf(flags, arguments);
        va_end(arguments);
        static const auto real = Next<int (*)(const char*, int, ...)>("open");
        return Opened(real(path, flags, mode), path);
    }

    int open64(const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = ModeOf(flags, arguments);
        va_end(arguments);
        static const auto real = Next<int (*)(const char*, int, ...)>("open64");
        return Opened(real(path, flags, mode), path);
    }

    int openat(int folder, const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = ModeOf(flags, arguments);
        va_end(arguments);
        static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
        return Opened(real(folder, path, flags, mode), path);
    }

    int openat64(int folder, const char* path, int flags, ...)
    {
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = ModeOf(flags, arguments);
        va_end(arguments);
        static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
        return Opened(real(folder, path, flags, mode), path);
    }

    int __open_2(const char* path, int flags)
    {
        static const auto real = Next<int (*)(const char*, int)>("__open_2");
        return Opened(real(path, flags), path);
    }

    int __open64_2(const char* path, int flags)
    {
        static const auto real = Next<int (*)(const char*, int)>("__open64_2");
        return Opened(real(path, flags), path);
    }

    int __openat_2(int folder, const char* path, int flags)
    {
        static const auto real = Next<int (*)(int, const char*, int)>("__openat_2");
        return Opened(real(folder, path, flags), path);
    }

    int __openat64_2(int folder, const char* path, int flags)
    {
        static const auto real = Next<int (*)(int, const char*, int)>("__openat64_2");
        return Opened(real(folder, path, flags), path);
    }

    int close(int fd)
    {
        if (InTable(fd))
            g_stuck[fd].store(false, std::memory_order_release);
        static const auto real = Next<int (*)(int)>("close");
        return real(fd);
    }

    ssize_t read(int fd, void* buffer, size_t size)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
        return real(fd, buffer, size);
    }

    ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
        return real(fd, buffer, size, offset);
    }

    ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
        return real(fd, buffer, size, offset);
    }

    ssize_t readv(int fd, const iovec* vectors, int count)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("readv");
        return real(fd, vectors, count);
    }

    ssize_t preadv(int fd, const iovec* vectors, int count, off_t offset)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, const iovec*, int, off_t)>("preadv");
        return real(fd, vectors, count, offset);
    }

    ssize_t preadv64(int fd, const iovec* vectors, int count, off64_t offset)
    {
        WaitIfStuck(fd);
        static const auto real = Next<ssize_t (*)(int, const iovec*, int, off64_t)>("preadv64");
        return real(fd, vectors, count, offset);
    }

    void _exit(int status)
    {
        if (Variable("VEXTAL_STUCK_READS_RELEASE_AT_EXIT") != nullptr && g_seen.load())
        {
            if (ReleaseAndWaitForThreads())
                Say("stuck reads: released as the process ends; the reading threads have ended\n");
            else
            {
                Say("stuck reads: released as the process ends; a reading thread did not end\n");
                status = kThreadsDidNotEnd;
            }
        }
        static const auto real = Next<void (*)(int)>("_exit");
        real(status);
        __builtin_unreachable();
    }
}
