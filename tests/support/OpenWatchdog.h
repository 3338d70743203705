#pragma once

// A guard for tests that hand FIFOs to code which must never block on them.
//
// Opening a FIFO to read blocks until a writer opens it. A test whose code
// under test does that would hang until CTest kills it; with a watchdog it
// fails instead (see StuckWatchdog): once the test has run for a generous
// time, each guarded FIFO is opened for writing (and closed again) once a
// second until the test ends, which lets every blocked open return.

#include "tests/support/StuckWatchdog.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vxtest
{
class OpenWatchdog
{
public:
    explicit OpenWatchdog(std::vector<std::string> fifos,
                          std::chrono::seconds limit = std::chrono::seconds(30))
        : m_fifos(std::move(fifos)),
          m_watchdog(
              "it blocked on a FIFO (opened it to read or read from it)", [this] { OpenFifos(); }, limit)
    {
    }

    // Ends the watch; the test's code has returned.
    void Finish() { m_watchdog.Finish(); }

    void Add(const std::string& fifo)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_fifos.push_back(fifo);
    }

private:
    void OpenFifos()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& fifo : m_fifos)
        {
            // Non-blocking: succeeds only while a reader waits, which it then
            // releases; closing at once gives that reader the end of the file.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

    std::mutex m_mutex;
    std::vector<std::string> m_fifos;
    // Made last and ended first: its rescue reads the FIFOs.
    StuckWatchdog m_watchdog;
};
} // namespace vxtest
