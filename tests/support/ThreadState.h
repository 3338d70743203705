#pragma once

// Lets a test wait until another thread of the process is blocked, for tests
// whose property needs a thread to be inside a wait (for a lock, for an
// answer) before the test acts: the kernel's view of the thread, never a
// time.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace vxtest
{
// The kernel's id of the calling thread.
inline pid_t CurrentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Whether the thread tid of this process is asleep in the kernel (state S
// or D of /proc/self/task/<tid>/stat): blocked in a wait.
inline bool IsAsleep(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "tid (name) state ...": the name may hold spaces and parentheses.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size())
        return false;
    const char state = stat[end + 2];
    return state == 'S' || state == 'D';
}

// Returns once the thread is asleep; false after seconds. It dispatches no
// messages. Call it when the thread has nothing left to do before the wait
// in question: a thread may also sleep a moment on a lock on its way.
inline bool WaitUntilAsleep(pid_t tid, double seconds = 60.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!IsAsleep(tid))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace vxtest
