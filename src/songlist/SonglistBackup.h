#pragma once

#include "library/util/CThread.h"
#include "src/songlist/SonglistFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vextal
{
class TrackInfo;

// Writes the backup songlist on a worker thread of its own. The undo stack
// asks for a backup half a second after every edit; the message thread then
// only takes the songs' unchanging copies (TrackInfo::snapshot, which costs
// nothing for a song that did not change), and the document is built and
// written here (SonglistFile, through the atomic-write path), so that a
// songlist of tens of thousands of songs never holds the window up.
//
// Order. Jobs are done one at a time in the order they were handed over; a
// job that a newer one replaced before its turn is dropped. So a stale
// snapshot never lands over a newer one, and the edits made while a backup
// is written are caught by the next. writeNow and copyNow wait for their
// job and give up the job in progress, which theirs replaces anyway.
//
// Too large. The size of each song's part of the document is kept from the
// last build, by copy. A snapshot whose known parts alone pass the largest
// songlist file is refused without building anything: a songlist too large
// to back up costs nothing at the next edits, until songs are taken out.
//
// Results. The end of a job (written, failed or too large) is told to the
// result handler on the message thread, in the order of the jobs; a job
// that waited returns its result to the caller instead, and a result older
// than one already told is dropped. A job given up tells nothing.
//
// Threads. The public operations run on the message thread; the worker
// starts with the first job. stop and the destructor end it cooperatively:
// it gives up the document it builds between two songs and is joined, never
// killed. Without a worker (its thread could not be made) jobs are done on
// the caller's thread.
class SonglistBackup : private CThread, private juce::AsyncUpdater
{
public:
    using Songs = std::vector<std::shared_ptr<const TrackInfo>>;

    struct Result
    {
        enum class Outcome
        {
            kWritten,
            kFailed,
            // The document would pass the largest songlist file.
            kTooLarge
        };
        Outcome outcome = Outcome::kWritten;
        // Why a write failed (an errno value); 0 otherwise.
        int error = 0;
    };
    using ResultHandler = std::function<void(const Result&)>;

    // Over the backup file; onResult may be empty. maxBytes is the largest
    // document written (less than the largest songlist file for tests).
    SonglistBackup(const juce::File& target, ResultHandler onResult,
                   int64_t maxBytes = SonglistFile::kMaxFileBytes);
    ~SonglistBackup() override;

    SonglistBackup(const SonglistBackup&) = delete;
    SonglistBackup& operator=(const SonglistBackup&) = delete;

    const juce::File& getTarget() const { return m_target; }

    // Hands the songs over to be written; returns at once. A snapshot still
    // waiting for its turn is replaced.
    void writeLater(Songs songs);
    // Writes the songs now and waits until they are in place (the last
    // backup at shutdown).
    Result writeNow(Songs songs);
    // Replaces the backup by a copy of a songlist file and waits (a songlist
    // was opened).
    Result copyNow(const juce::File& source);
    // Drops the waiting job, gives up the one in progress and joins the
    // worker; later jobs are done on the caller's thread.
    void stop();
    // Whether a job handed over is still waiting or being done.
    bool isBusy() const;

private:
    struct Job
    {
        uint64_t sequence = 0;
        Songs songs;
        // A copy of this file instead of the songs, when set.
        juce::File copySource;
        bool waited = false;
    };

    void Run() override;
    void handleAsyncUpdate() override;

    // Hands a job over; its sequence number.
    uint64_t Submit(Job job);
    Result WaitFor(uint64_t sequence);
    // Does a job; nothing when it was given up.
    std::optional<Result> Perform(const Job& job);
    std::optional<Result> WriteSongs(const Songs& songs);
    Result CopyFile(const juce::File& source);
    bool ShouldGiveUp() const;
    // The result of a job done, for its waiter or the handler.
    void Finish(const Job& job, const std::optional<Result>& result);

    const juce::File m_target;
    const ResultHandler m_onResult;
    const int64_t m_maxBytes;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock: the job waiting for its turn, the one in progress
    // (0 none), the last one done and the result of the last waited job,
    // and the results not yet told to the handler.
    std::optional<Job> m_waiting;
    uint64_t m_nextSequence = 1;
    uint64_t m_running = 0;
    uint64_t m_done = 0;
    Result m_waitedResult;
    std::vector<std::pair<uint64_t, Result>> m_untold;
    bool m_stopped = false;
    std::atomic<bool> m_giveUp{false};
    std::atomic<bool> m_stopping{false};

    // Message thread: the newest result told or returned.
    uint64_t m_told = 0;

    // The worker's (or, without one, the caller's): the sizes of the songs'
    // parts of the last document built, by copy, and those copies, kept so
    // that no other copy takes their addresses.
    std::unordered_map<const TrackInfo*, int64_t> m_partSizes;
    Songs m_measured;
};
} // namespace Vextal
