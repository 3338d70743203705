#pragma once

// The time a test has. CTest ends a test program at its time limit (TIMEOUT,
// set per group of tests in tests/CMakeLists.txt, which also gives it to the
// program as --time-limit=SECONDS). A test that waits for something that may
// never come (a window, a line of a child's output, a file, a modal loop's
// end) waits no later than TestDeadline(), a fifth of the limit before CTest
// would end the program: a test that gives up then fails saying what it saw,
// with time left to end its processes and close its windows. Each wait may
// be long, as a loaded machine runs a test many times slower than an idle
// one, but all of a test's waits together end by the deadline.
//
// With a limit given, the deadline is reckoned from the program's start (a
// program CTest runs for one test runs that test alone), and an alarm ends
// the program at 95% of the limit, naming on the standard error the test
// that still runs: a test stuck where no wait of its own ends it (a call that
// never returns) fails with a word instead of being killed without one. An
// alarm, not a thread: a test that forks must find the program with its own
// threads alone (a thread that was starting as a test forked left the child
// a lock of the sanitizer's that no thread of the child would release, and
// the child hung). Without a limit (a program run by hand) each test has
// 300 s from its own start, and nothing ends the program.
//
// Threads. Any thread. The test programs' main sets the limit before the
// first test starts, and names each test as it starts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace vxtest
{
using TestClock = std::chrono::steady_clock;

namespace deadline
{
// A test's time when the program is given no limit.
constexpr std::chrono::seconds kDefaultTestTime(300);

inline const TestClock::time_point g_programStart = TestClock::now();
// The limit in seconds, 0 when none was given.
inline std::atomic<long long> g_limitSeconds{0};
inline std::atomic<TestClock::rep> g_testStart{g_programStart.time_since_epoch().count()};

// Four fifths of a time, from start.
inline TestClock::time_point FourFifthsOf(TestClock::time_point start, std::chrono::seconds time)
{
    return start + std::chrono::duration_cast<TestClock::duration>(time) * 4 / 5;
}

inline TestClock::time_point TestStart()
{
    return TestClock::time_point(TestClock::duration(g_testStart.load()));
}

// What the alarm writes, naming what runs: written into the buffer the
// alarm does not read, then shown.
inline char g_overrun[2][1024];
inline std::atomic<int> g_overrunShown{0};

inline void NameRunning(const std::string& what)
{
    const int next = 1 - g_overrunShown.load();
    const long long limit = g_limitSeconds.load();
    std::snprintf(g_overrun[next], sizeof(g_overrun[next]),
                  "\n%s still runs after %lld s, close to the time limit of %lld s: the program ends here\n",
                  what.c_str(), limit * 95 / 100, limit);
    g_overrunShown.store(next);
}

inline void OnTimeLimit(int)
{
    const char* text = g_overrun[g_overrunShown.load()];
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    ::_exit(1);
}
} // namespace deadline

// Main: the program's time limit, from its command line; the alarm is set.
inline void SetTimeLimit(std::chrono::seconds limit)
{
    deadline::g_limitSeconds.store(limit.count());
    deadline::NameRunning("the program");
    std::signal(SIGALRM, deadline::OnTimeLimit);
    ::alarm(static_cast<unsigned>(std::max<long long>(1, limit.count() * 95 / 100)));
}

// Main's test listener: the test named starts.
inline void StartTestTime(const std::string& name)
{
    deadline::g_testStart.store(TestClock::now().time_since_epoch().count());
    deadline::NameRunning(name);
}

// When the running test's waits have all ended.
inline TestClock::time_point TestDeadline()
{
    const long long limit = deadline::g_limitSeconds.load();
    return limit > 0 ? deadline::FourFifthsOf(deadline::g_programStart, std::chrono::seconds(limit))
                     : deadline::FourFifthsOf(deadline::TestStart(), deadline::kDefaultTestTime);
}

// The end of a wait of at most most: never past the deadline.
inline TestClock::time_point WaitEnd(TestClock::duration most)
{
    return std::min(TestClock::now() + most, TestDeadline());
}

// The milliseconds left until end, 0 once it has passed.
inline int MsUntil(TestClock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TestClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1LL << 30));
}

// The milliseconds of a wait of at most mostMs, never past the deadline.
inline int WaitMs(int mostMs)
{
    return MsUntil(WaitEnd(std::chrono::milliseconds(mostMs)));
}

// Seconds since the running test started, for failure messages.
inline double TestSeconds()
{
    return std::chrono::duration<double>(TestClock::now() - deadline::TestStart()).count();
}
} // namespace vxtest
