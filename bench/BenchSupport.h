#pragma once

// What the throughput benchmarks share: a reporter that keeps each
// benchmark's bytes per second, and a table of each case's throughput as a
// fraction of a baseline's (memcpy of the same bytes). Also the run of the
// registered benchmarks that every benchmark with a main of its own makes,
// and the runs of whole commands, ours at each instruction-set level among
// them.

#include "library/util/CSimdLevel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport
{
// The value kept for the benchmark registered as name, whose run name may
// carry options behind a '/'; null when there is none.
template <typename Value>
const Value* FindByRegisteredName(const std::map<std::string, Value>& values, const std::string& name)
{
    if (const auto it = values.find(name); it != values.end())
        return &it->second;
    for (const auto& [key, value] : values)
        if (key.size() > name.size() && key.compare(0, name.size(), name) == 0 && key[name.size()] == '/')
            return &value;
    return nullptr;
}

// Prints as usual and keeps each benchmark's bytes per second, and which
// benchmarks ran.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.run_name.str();
            m_ran[name] = true;
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
                for (const auto& [counter, value] : run.counters)
                    m_counters[name][counter] = value.value;
            }
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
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

    // The bytes per second of the benchmark registered as name; 0 when it
    // did not run or failed.
    double Rate(const std::string& name) const
    {
        const double* rate = FindByRegisteredName(m_rate, name);
        return rate != nullptr ? *rate : 0.0;
    }

    // Whether the benchmark registered as name ran, or failed or was skipped
    // in its run; false when the command line's filter left it out.
    bool Ran(const std::string& name) const { return FindByRegisteredName(m_ran, name) != nullptr; }

    // The seconds of one iteration of the benchmark registered as name (the
    // mean of its run; with manual time, of the times it set); NaN when it
    // did not run or failed.
    double SecondsPerIteration(const std::string& name) const
    {
        const double* seconds = FindByRegisteredName(m_seconds, name);
        return seconds != nullptr ? *seconds : std::nan("");
    }

    // A counter the benchmark registered as name set in its run; NaN when it
    // did not run, failed or set no such counter.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const std::map<std::string, double>* counters = FindByRegisteredName(m_counters, name);
        if (counters == nullptr)
            return std::nan("");
        const auto it = counters->find(counter);
        return it != counters->end() ? it->second : std::nan("");
    }

private:
    std::map<std::string, double> m_rate;
    std::map<std::string, bool> m_fromMedian;
    std::map<std::string, bool> m_ran;
    std::map<std::string, double> m_seconds;
    std::map<std::string, std::map<std::string, double>> m_counters;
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

// The end of a goal line, and whether the line fails (a benchmark exits
// non-zero when one of its lines does).
struct GoalLine
{
    std::string verdict;
    bool failed;
};

// Judges a goal over the paths (or pairs) of a level: `missed` names those
// that missed it, `untimed` those that have no time, from a run that failed
// or was skipped, or left out by the command line's filter (each name after
// a space). The goal is met only when every path was timed and none missed
// it; a level without a goal is only measured, and its line fails only when
// a path has no time.
inline GoalLine JudgeGoal(SimdLevel level, const std::string& missed, const std::string& untimed)
{
    const std::string noTime = untimed.empty() ? std::string() : "no time for" + untimed;
    if (!HasSpeedGoal(level))
    {
        const std::string measured = "measured only (the goal holds at avx2 and above)";
        return untimed.empty() ? GoalLine{measured, false} : GoalLine{measured + ", and " + noTime, true};
    }
    if (missed.empty() && untimed.empty())
        return {"met", false};
    std::string verdict = "NOT met:" + missed;
    if (!untimed.empty())
        verdict += (missed.empty() ? " " : "; ") + noTime;
    return {verdict, true};
}

// The goals a benchmark program holds its results to, each judged after the
// run on a line of its own: what was measured, its goal, the value and
// "met", "NOT met" or "no time" (NaN: the run failed or was skipped, or the
// command line's filter left it out). The program exits with ExitCode(),
// which is 1 when any goal was not met.
class Goals
{
public:
    // The value must stay below limit.
    void Under(const std::string& what, double value, double limit, const char* unit)
    {
        Judge(what, value, "under", limit, unit, value < limit);
    }
    void AtMost(const std::string& what, double value, double limit, const char* unit)
    {
        Judge(what, value, "at most", limit, unit, value <= limit);
    }
    void AtLeast(const std::string& what, double value, double limit, const char* unit)
    {
        Judge(what, value, "at least", limit, unit, value >= limit);
    }

    int ExitCode() const { return m_failed ? 1 : 0; }

private:
    void Judge(const std::string& what, double value, const char* relation, double limit, const char* unit,
               bool met)
    {
        const bool timed = std::isfinite(value);
        const char* space = *unit == '\0' ? "" : " ";
        std::printf("goal: %s %s %g%s%s: ", what.c_str(), relation, limit, space, unit);
        if (timed)
            std::printf(std::fabs(value) >= 100.0 ? "%.0f%s%s, %s\n" : "%.3g%s%s, %s\n", value, space, unit,
                        met ? "met" : "NOT met");
        else
            std::printf("no time\n");
        if (!timed || !met)
            m_failed = true;
    }

    bool m_failed = false;
};

// Waits until what a command wrote to the file at path is on the disk;
// false when the file cannot be opened or synchronized. Our writers
// synchronize their files before they close them, other programs leave them
// to the system's write-back: a race of writers waits for each one's file
// after it, so that every writer's time runs until its output is on the
// disk (which in a RaceFolder in memory it is at once).
inline bool SyncFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Whether folder lies on a file system in memory (tmpfs or ramfs), where
// writing a file costs its copy alone and synchronizing it nothing.
inline bool IsInMemory(const std::filesystem::path& folder)
{
    struct statfs fs;
    return ::statfs(folder.c_str(), &fs) == 0 &&
           (fs.f_type == static_cast<decltype(fs.f_type)>(TMPFS_MAGIC) ||
            fs.f_type == static_cast<decltype(fs.f_type)>(RAMFS_MAGIC));
}

// Where a race of commands that write files writes them: the temporary
// folder ($TMPDIR, else /tmp) where it is in memory, else /dev/shm where
// that is, else the temporary folder all the same. In memory no side's time
// holds a disk's writing, which the sides meet each in their own way (one
// starts the disk's writing as it writes, another leaves it to the system,
// and what one leaves is written back while the next one runs): each
// side's time is its own work, start and exit.
inline std::filesystem::path RaceFolder()
{
    const std::filesystem::path temporary = vxtest::TempFolder::TemporaryBase();
    if (!IsInMemory(temporary) && IsInMemory("/dev/shm"))
        return "/dev/shm";
    return temporary;
}

// The environment variable and its value that have a program of ours run at
// `level` (the process's level lowered, see CSimdLevel): the level is chosen
// once per process, so a benchmark measures a level below its own in a
// program of its own.
inline std::map<std::string, std::string> LevelSetting(SimdLevel level)
{
    return {{CSimdLevel::kEnvironmentVariable, CSimdLevel::GetName(level)}};
}

// Runs a command without a shell (vxtest::ChildProcess: its program found on
// the PATH unless its name holds a '/'), with the variables of `environment`
// added to this process's, its standard error thrown away, and waits for
// it; false when it could not be started or did not exit with 0. A
// benchmark that races commands times this call for each: every command is
// then started, run and waited for alike, its start and exit included.
inline bool RunCommand(const std::vector<std::string>& command,
                       const std::map<std::string, std::string>& environment = {})
{
    vxtest::ChildProcess child(command, environment, "/dev/null");
    if (!child.Started())
        return false;
    const int status = child.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace benchsupport
