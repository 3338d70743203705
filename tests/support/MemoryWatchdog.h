#pragma once

// A bound of its own for a test whose code under test, when broken, holds
// ever more memory (a parser that keeps all it has read of gigabytes of
// zeros), which otherwise only the test's time-out or the machine's memory
// would stop, minutes and gigabytes later.
//
// While the watch lasts, a thread reads the process's resident size
// (/proc/self/statm) every few milliseconds. Once it has grown by more than
// the limit since the watch began, or the watch has lasted past its time
// limit, the watchdog records a failure that says which and ends the process
// at once: the code under test cannot be stopped from outside, and would go
// on. Each test runs in a process of its own, so only the guarded test fails.
// The resident size is watched, not the address space: AddressSanitizer
// reserves terabytes of address space at start-up, so that a bound on it
// (RLIMIT_AS) fails in that build, while the resident size grows with what
// the code holds. Give the limits as the bounds of a broken run, never as
// measures.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace vxtest
{
class MemoryWatchdog
{
public:
    // what: the code watched, as the failure names it.
    MemoryWatchdog(std::string what, int64_t growthLimit,
                   std::chrono::seconds timeLimit = std::chrono::seconds(120))
        : m_what(std::move(what)), m_growthLimit(growthLimit), m_timeLimit(timeLimit),
          m_start(ResidentBytes()), m_thread([this] { Watch(); })
    {
    }
    ~MemoryWatchdog() { Finish(); }

    MemoryWatchdog(const MemoryWatchdog&) = delete;
    MemoryWatchdog& operator=(const MemoryWatchdog&) = delete;

    // Ends the watch; the code watched has returned.
    void Finish()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The process's resident size in bytes; 0 when it cannot be read.
    static int64_t ResidentBytes()
    {
        std::ifstream statm("/proc/self/statm");
        int64_t pages = 0;
        int64_t resident = 0;
        if (!(statm >> pages >> resident))
            return 0;
        return resident * ::sysconf(_SC_PAGESIZE);
    }

private:
    void Watch()
    {
        const auto began = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_finished; }))
        {
            const int64_t growth = ResidentBytes() - m_start;
            const auto elapsed = std::chrono::steady_clock::now() - began;
            if (growth > m_growthLimit)
                Fail("held " + std::to_string((growth + (1 << 20) - 1) >> 20) +
                     " MiB more than when it began (the bound is " + std::to_string(m_growthLimit >> 20) +
                     " MiB)");
            else if (elapsed > m_timeLimit)
                Fail("still runs after " + std::to_string(m_timeLimit.count()) + " s");
        }
    }

    [[noreturn]] void Fail(const std::string& how)
    {
        ADD_FAILURE() << m_what << " " << how << "; the test ends here";
        std::fflush(nullptr);
        std::_Exit(1);
    }

    const std::string m_what;
    const int64_t m_growthLimit;
    const std::chrono::seconds m_timeLimit;
    const int64_t m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread;
};
} // namespace vxtest
