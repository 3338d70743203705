#pragma once

// What the throughput benchmarks share: a reporter that keeps each
// benchmark's bytes per second, and a table of each case's throughput as a
// fraction of a baseline's (memcpy of the same bytes). Also the run of the
// registered benchmarks that every benchmark with a main of its own makes,
// and the runs of the program itself at each instruction-set level.

#include "library/util/CSimdLevel.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchsupport
{
// Prints as usual and keeps each benchmark's bytes per second.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            const std::string name = run.run_name.str();
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Iteration && !m_fromMedian[name])
                m_rate[name] = it->second.value;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                m_rate[name] = it->second.value;
                m_fromMedian[name] = true;
            }
        }
    }

    // The bytes per second of the benchmark registered as name (its run name
    // may carry options behind a '/'); 0 when it did not run.
    double Rate(const std::string& name) const
    {
        if (const auto it = m_rate.find(name); it != m_rate.end())
            return it->second;
        for (const auto& [key, value] : m_rate)
            if (key.size() > name.size() && key.compare(0, name.size(), name) == 0 && key[name.size()] == '/')
                return value;
        return 0.0;
    }

private:
    std::map<std::string, double> m_rate;
    std::map<std::string, bool> m_fromMedian;
};

// One row of the ratio table: a case and the baseline it is measured against.
struct RatioRow
{
    std::string name;
    std::string baseline;
};

// Runs the registered benchmarks, reporting to reporter (the library's usual
// console report when null); false when the command line held arguments the
// library does not know.
inline bool RunBenchmarks(int* argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return true;
}

inline bool RunBenchmarks(int* argc, char** argv, CollectingReporter& reporter)
{
    return RunBenchmarks(argc, argv, &reporter);
}

// Prints each case's MB/s, its baseline's and their ratio with the given
// decimals; cases that did not run are left out.
inline void PrintRatioTable(const CollectingReporter& reporter, const std::vector<RatioRow>& rows,
                            int nameWidth, int decimals)
{
    std::printf("%-*s %10s %12s %7s\n", nameWidth, "case", "MB/s", "memcpy MB/s", "ratio");
    for (const RatioRow& row : rows)
    {
        const double ours = reporter.Rate(row.name);
        const double base = reporter.Rate(row.baseline);
        if (ours <= 0.0)
            continue;
        if (base > 0.0)
            std::printf("%-*s %10.0f %12.0f %7.*f\n", nameWidth, row.name.c_str(), ours / 1e6, base / 1e6,
                        decimals, ours / base);
        else
            std::printf("%-*s %10.0f %12s %7s\n", nameWidth, row.name.c_str(), ours / 1e6, "-", "-");
    }
}

// The process's instruction-set level and every level below it, highest
// first: the levels this program can be run at on this machine.
inline std::vector<SimdLevel> LevelsOfThisMachine()
{
    std::vector<SimdLevel> levels;
    for (int level = static_cast<int>(CSimdLevel::Get()); level >= static_cast<int>(SimdLevel::Scalar);
         --level)
        levels.push_back(static_cast<SimdLevel>(level));
    return levels;
}

// Whether a level is held to the speed goals: AVX2, the level most users'
// processors take, and above. The levels below are measured for
// comparison.
inline bool HasSpeedGoal(SimdLevel level)
{
    return level >= SimdLevel::AVX2;
}

// The end of a goal line: "met", "NOT met" and what missed it, or, at a level
// without a goal, that it is only measured.
inline std::string GoalVerdict(SimdLevel level, bool met, const std::string& missed = {})
{
    if (!HasSpeedGoal(level))
        return "measured only (the goal holds at avx2 and above)";
    return met ? "met" : "NOT met" + missed;
}

// Runs this program again with `arguments` at `level` (the process's level
// lowered, see CSimdLevel), waits for it and gives what it wrote to its
// standard output; false when it could not be started or did not exit with
// 0. The level is chosen once per process, so a benchmark measures a level
// below its own in a program of its own.
inline bool RunAtLevel(SimdLevel level, const std::vector<std::string>& arguments, std::string& output)
{
    const std::string setting =
        std::string(CSimdLevel::kEnvironmentVariable) + "=" + CSimdLevel::GetName(level);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, setting.c_str(), std::strlen(CSimdLevel::kEnvironmentVariable) + 1) != 0)
            env.push_back(*e);
    env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv{self.data()};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output.clear();
    char buffer[4096];
    while (started)
    {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace benchsupport
