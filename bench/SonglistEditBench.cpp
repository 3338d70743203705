// Songlist edits on long songlists.
//
// BM_SonglistEdits/N: N songs all named "Song" inserted one by one as the
// add-songs work does (each named unique through SongNameChecker: Song,
// Song.1, ... and appended); every other song removed in one undoable action
// and the removal undone; then the insertion taken back, the last song first.
// A song in the middle is current, so that every change moves it. Each phase
// is timed on its own and reported per song; the program ends with the time
// per song of the 10,000-song list over that of the 1,000-song list. Goal:
// within 1.5 (no phase walks the list per song).
//
// The songs name a file that is not there: removing the current song loads
// the next one, and a song that opens would restart the player's reader
// (about 10 ms, the reader's polling step), which is not the list's work.
//
// BM_BackupStall/30000: what the backup written after an edit costs the
// message thread with 30,000 songs, beside the edit itself. The backup is
// asked for as the undo stack's timer asks for it (the songs' unchanging
// copies taken in slices, one per turn of the message loop, and handed to
// the backup's worker); first after the songs were added (every song
// copied), then after each of 50 renames, one after the other while the
// worker writes; three runs. The later slices, which the message loop would
// run, are called in turn, each timed on its own. The program prints the
// longest slice of the run least disturbed by other work on the machine,
// with the plain edit's time, and whether the goal is met: the longest
// stall at most 16 ms (a frame at 60 Hz), whatever the songlist's size. For
// comparison it also prints the whole backup done on the message thread, as
// it was before the worker (the songs built into the document and written,
// waiting for the file).

#include "bench/BenchSupport.h"
#include "common/file/CPlaylistSong.h"
#include "src/songlist/Action/CVXActionRename.h"
#include "src/songlist/Action/RemoveSongAction.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/TrackInfo.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
struct PhaseTimes
{
    double insert = 0.0;
    double remove = 0.0;
    double undoRemove = 0.0;
    double undoInsert = 0.0;

    double Total() const { return insert + remove + undoRemove + undoInsert; }
};

// The fastest run: the one least disturbed by other work on the machine.
PhaseTimes Fastest(const std::vector<PhaseTimes>& runs)
{
    if (runs.empty())
        return {};
    return *std::min_element(runs.begin(), runs.end(),
                             [](const PhaseTimes& a, const PhaseTimes& b) { return a.Total() < b.Total(); });
}

// Seconds of each phase, by songlist size (the fastest run's).
std::map<int, PhaseTimes>& Results()
{
    static std::map<int, PhaseTimes> results;
    return results;
}

template <typename F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every other index of 0 .. count - 1 (built once, untimed: a selection of
// many ranges is costly to build in the framework's set).
juce::SparseSet<int> EveryOther(int count)
{
    juce::SparseSet<int> set;
    for (int i = count - 1 - (count - 1) % 2; i >= 0; i -= 2)
        set.addRange({i, i + 1});
    return set;
}

void BM_SonglistEdits(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int count = static_cast<int>(state.range(0));
    const juce::SparseSet<int> half = EveryOther(count);
    std::vector<PhaseTimes> runs;
    for (auto _ : state)
    {
        PhaseTimes times;
        CVXHost host{CVXHost::Services{}};
        host.stopTimer();
        Vextal::CommandManager commands(host, [] {});
        std::vector<std::unique_ptr<Vextal::TrackInfo>> records;
        for (int i = 0; i < count; ++i)
        {
            records.push_back(std::make_unique<Vextal::TrackInfo>());
            records.back()->getSong()->CreateNewSection()->CreateNewTrack()->CreateNewFile()->SetFile(
                L"/nonexistent/song.wav", 0, -1, 0);
        }

        times.insert = Seconds(
            [&]
            {
                for (auto& record : records)
                {
                    record->setText(Vextal::TrackInfo::kSongName, host.SongNameChecker("Song"), true);
                    host.InsertTrack(host.GetNumSongs(), std::move(record));
                }
            });
        host.SetCurPlayTrack(count / 2, false, false);
        times.remove = Seconds(
            [&]
            { commands.stackActionInUndoList(new Vextal::RemoveSongAction(host, half), true, "Remove"); });
        times.undoRemove = Seconds([&] { commands.undo(); });
        times.undoInsert = Seconds(
            [&]
            {
                for (int i = count - 1; i >= 0; --i)
                    host.RemoveTrack(i, true, true);
            });
        if (host.GetNumSongs() != 0 || host.SongNameChecker("Song") != "Song")
        {
            state.SkipWithError("the songlist was not emptied");
            return;
        }
        state.SetIterationTime(times.Total());
        runs.push_back(times);
    }
    const PhaseTimes times = Fastest(runs);
    state.counters["insert_us_per_song"] = times.insert / count * 1e6;
    state.counters["remove_us_per_song"] = times.remove / (count / 2) * 1e6;
    state.counters["undo_remove_us_per_song"] = times.undoRemove / (count / 2) * 1e6;
    state.counters["undo_insert_us_per_song"] = times.undoInsert / count * 1e6;
    state.counters["total_us_per_song"] = times.Total() / count * 1e6;
    Results()[count] = times;
}
BENCHMARK(BM_SonglistEdits)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// The message thread's times around the backups, in milliseconds.
struct BackupStalls
{
    // The longest slice of the first backup, and the most slices one took.
    double first = 0.0;
    int firstSlices = 0;
    // The slices of the backups after a rename: the longest, the median, and
    // the most slices one took.
    double renameLongest = 0.0;
    double renameMedian = 0.0;
    int renameSlices = 0;
    double longest = 0.0;
    double editMedian = 0.0;
    double editLongest = 0.0;
    double wholeOnMessageThread = 0.0;
};

constexpr int kBackupSongs = 30000;

BackupStalls& Stalls()
{
    static BackupStalls stalls;
    return stalls;
}

template <typename F>
double Milliseconds(F&& f)
{
    return Seconds(std::forward<F>(f)) * 1e3;
}

double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

constexpr int kBackupEdits = 50;

void AddBackupSongs(CVXHost& host, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto record = std::make_unique<Vextal::TrackInfo>();
        record->setText(Vextal::TrackInfo::kSongName, "Song " + juce::String(i), false);
        record->setText(Vextal::TrackInfo::kTitle, "A title long enough to be realistic", false);
        record->setText(Vextal::TrackInfo::kArtist, "An Artist", false);
        const juce::String path = "/music/album " + juce::String(i / 12) + "/" + juce::String(i) + ".wav";
        record->getSong()->CreateNewSection()->CreateNewTrack()->CreateNewFile()->SetFile(
            path.toWideCharPointer(), 0, 441000, 0);
        record->addMarker(1.5, false);
        host.InsertTrack(i, std::move(record));
    }
}

// One backup as the message loop would take it: asked for, then its later
// slices in turn. Each slice's time is added to slices; the number of them.
int TimedBackup(CVXHost& host, std::vector<double>& slices)
{
    bool handedOver = false;
    slices.push_back(Milliseconds([&] { handedOver = host.BackupProjectInBackground(); }));
    int count = 1;
    for (; !handedOver; ++count)
        slices.push_back(Milliseconds([&] { handedOver = host.ContinueBackupInBackground(); }));
    return count;
}

double LongestOf(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

void BM_BackupStall(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int count = static_cast<int>(state.range(0));
    const vxtest::TempFolder data("vextal-backup-bench");
    BackupStalls& stalls = Stalls();
    stalls.longest = std::numeric_limits<double>::infinity();
    // Over every run: the slices after a rename and the edits.
    std::vector<double> allBackups;
    std::vector<double> edits;
    for (auto _ : state)
    {
        CVXHost::Services services;
        services.dataFolder = juce::File(data.Path().string());
        CVXHost host{services};
        host.stopTimer();
        Vextal::CommandManager commands(host);
        AddBackupSongs(host, count);
        // This run's slices: of the first backup, and of those after a rename.
        std::vector<double> firsts;
        std::vector<double> backups;
        stalls.firstSlices = std::max(stalls.firstSlices, TimedBackup(host, firsts));
        for (int e = 0; e < kBackupEdits; ++e)
        {
            const int index = static_cast<int>((static_cast<int64_t>(e) * 7919) % count);
            edits.push_back(Milliseconds(
                [&]
                {
                    commands.stackActionInUndoList(new CVXActionRename(host, index, Vextal::TrackInfo::kTitle,
                                                                       "Edited " + juce::String(e), false),
                                                   true, "Rename");
                }));
            stalls.renameSlices = std::max(stalls.renameSlices, TimedBackup(host, backups));
        }
        commands.stopTimer();
        stalls.wholeOnMessageThread =
            std::max(stalls.wholeOnMessageThread, Milliseconds([&] { host.BackupProject(); }));
        if (!host.GetBackupSonglistFile().existsAsFile())
        {
            state.SkipWithError("the backup was not written");
            return;
        }
        // The run least disturbed by other work on the machine (a slice the
        // scheduler gave another process's turn to) gives the stalls.
        const double longest = std::max(LongestOf(firsts), LongestOf(backups));
        if (longest < stalls.longest)
        {
            stalls.longest = longest;
            stalls.first = LongestOf(firsts);
            stalls.renameLongest = LongestOf(backups);
        }
        allBackups.insert(allBackups.end(), backups.begin(), backups.end());
        state.SetIterationTime(longest / 1e3);
    }
    stalls.renameMedian = MedianOf(allBackups);
    stalls.editMedian = MedianOf(edits);
    stalls.editLongest = LongestOf(edits);
    state.counters["longest_stall_ms"] = stalls.longest;
    state.counters["first_stall_ms"] = stalls.first;
    state.counters["first_slices"] = stalls.firstSlices;
    state.counters["rename_stall_ms"] = stalls.renameLongest;
    state.counters["rename_slices"] = stalls.renameSlices;
    state.counters["edit_median_ms"] = stalls.editMedian;
}
BENCHMARK(BM_BackupStall)->Arg(kBackupSongs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void PrintStalls(benchsupport::Goals& goals)
{
    const BackupStalls& s = Stalls();
    const bool ran = s.firstSlices != 0;
    if (ran)
        std::printf(
            "backup after an edit, %d songs: longest stall of the message thread %.2f ms (the first, "
            "every song copied in up to %d slices: longest slice %.2f ms; after a rename, in up to %d "
            "slices: longest %.2f ms, median %.3f ms); a plain edit: median %.3f ms, longest %.3f ms; "
            "the whole backup on the message thread, as before: %.1f ms\n",
            kBackupSongs, s.longest, s.firstSlices, s.first, s.renameSlices, s.renameLongest, s.renameMedian,
            s.editMedian, s.editLongest, s.wholeOnMessageThread);
    goals.AtMost("longest stall of the message thread for a backup", ran ? s.longest : std::nan(""), 16.0,
                 "ms");
}

void PrintRatio(benchsupport::Goals& goals)
{
    const auto& results = Results();
    const auto small = results.find(1000);
    const auto large = results.find(10000);
    double ratio = std::nan("");
    if (small != results.end() && large != results.end())
    {
        const auto perSong = [](const PhaseTimes& t, int n) { return t.Total() / n * 1e6; };
        const double a = perSong(small->second, 1000);
        const double b = perSong(large->second, 10000);
        std::printf("time per song: %.3f us at 1,000 songs, %.3f us at 10,000 songs\n", a, b);
        if (a > 0.0)
            ratio = b / a;
    }
    goals.AtMost("time per song at 10,000 songs over that at 1,000", ratio, 1.5, "");
}
} // namespace

int main(int argc, char** argv)
{
    if (!benchsupport::RunBenchmarks(&argc, argv))
        return 1;
    benchsupport::Goals goals;
    PrintRatio(goals);
    PrintStalls(goals);
    return goals.ExitCode();
}
