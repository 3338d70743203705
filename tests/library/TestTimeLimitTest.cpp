// The test programs' own time limit (tests/support/TestDeadline.h), which
// every test's waits rely on.

#include "tests/support/TestDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What fd gives until its end, or until the time is up.
std::string ReadUntilEnd(int fd, vxtest::TestClock::time_point end)
{
    std::string text;
    char buffer[256];
    for (;;)
    {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, vxtest::MsUntil(end)) <= 0)
            return text;
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}
} // namespace

// A test stuck past its program's time limit (here a program given 2 s) is
// ended at 95% of the limit, naming the test on the standard error, so that
// CTest never ends it without a word.
TEST(TestTimeLimit, AStuckTestIsEndedWithItsName)
{
    int error[2];
    ASSERT_EQ(::pipe(error), 0);
    const pid_t stuck = ::fork();
    ASSERT_GE(stuck, 0);
    if (stuck == 0)
    {
        ::dup2(error[1], STDERR_FILENO);
        vxtest::SetTimeLimit(std::chrono::seconds(2));
        vxtest::StartTestTime("Stuck.ForEver");
        for (;;)
            ::pause();
    }
    ::close(error[1]);
    const std::string written = ReadUntilEnd(error[0], vxtest::WaitEnd(std::chrono::minutes(1)));
    ::close(error[0]);
    ::kill(stuck, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(stuck, &status, 0), stuck);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(written.find("Stuck.ForEver still runs after 1 s, close to the time limit of 2 s"),
              std::string::npos)
        << written;
}
