#pragma once

// A guard for tests whose code under test must return at once, but would
// block, when broken, until something outside it lets it go (a FIFO opened
// to read, a drive the test holds).
//
// Such a test would hang until CTest kills it; with a watchdog it fails
// instead. The watchdog waits for the test to finish (Finish, or its
// destruction) and, if the test is still running after a generous time,
// records a failure saying what blocked and calls rescue once a second until
// the test ends, which lets the blocked code return. Give the time as the
// limit of a stuck test, never as a measure: the code under test is expected
// to return at once.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vxtest
{
class StuckWatchdog
{
public:
    // blocked: what the failure says blocked the test; rescue runs on the
    // watchdog's thread.
    StuckWatchdog(std::string blocked, std::function<void()> rescue,
                  std::chrono::seconds limit = std::chrono::seconds(30))
        : m_blocked(std::move(blocked)), m_rescue(std::move(rescue)),
          m_thread([this, limit] { Watch(limit); })
    {
    }
    ~StuckWatchdog() { Finish(); }

    StuckWatchdog(const StuckWatchdog&) = delete;
    StuckWatchdog& operator=(const StuckWatchdog&) = delete;

    // Ends the watch; the test's code has returned.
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

private:
    void Watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_finished; }))
            return;
        ADD_FAILURE() << "the code under test still runs after " << limit.count() << " s: " << m_blocked;
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_finished; }))
            m_rescue();
    }

    const std::string m_blocked;
    const std::function<void()> m_rescue;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread;
};
} // namespace vxtest
