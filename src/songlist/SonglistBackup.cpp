/*
 * Runs the songlist backup through one job slot. Submit numbers each job and places it in
 * m_waiting for the worker. When no worker can run, the job is done on the caller's thread
 * instead. Run takes jobs one at a time, and Perform writes the songs or copies a file. Finish
 * records the last sequence done. It stores the result for a waiting caller, or queues it for
 * handleAsyncUpdate to hand to the handler on the message thread. m_giveUp is polled by the writer
 * between songs and lets a waited job or stop abandon the job in progress.
 */
#include "src/songlist/SonglistBackup.h"

#include "library/util/CAtomicFileWriter.h"
#include "library/util/CCheckUtil.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"

#include <algorithm>
#include <cerrno>

namespace Vextal
{
namespace
{
SonglistBackup::Result Failed(int error)
{
    // An error of 0 becomes EIO, so a failure never carries 0.
    return {SonglistBackup::Result::Outcome::kFailed, error != 0 ? error : EIO};
}

// Makes the folder of target where it is missing; the error number when it
// cannot be made, else 0.
int MakeFolderOf(const juce::File& target)
{
    // errno is cleared so that a stale value from an earlier call is not taken as this failure.
    errno = 0;
    if (target.getParentDirectory().createDirectory().wasOk())
        return 0;
    return errno != 0 ? errno : EIO;
}
} // namespace

SonglistBackup::SonglistBackup(const juce::File& target, ResultHandler onResult, int64_t maxBytes)
    : m_target(target), m_onResult(std::move(onResult)), m_maxBytes(maxBytes)
{
}

SonglistBackup::~SonglistBackup()
{
    // The worker is joined first, so no triggerAsyncUpdate can arrive after the pending update is
    // cancelled.
    stop();
    cancelPendingUpdate();
}

void SonglistBackup::writeLater(Songs songs)
{
    VX_ASSERT_MESSAGE_THREAD();
    Job job;
    job.songs = std::move(songs);
    Submit(std::move(job));
}

SonglistBackup::Result SonglistBackup::writeNow(Songs songs)
{
    VX_ASSERT_MESSAGE_THREAD();
    Job job;
    job.songs = std::move(songs);
    job.waited = true;
    return WaitFor(Submit(std::move(job)));
}

SonglistBackup::Result SonglistBackup::copyNow(const juce::File& source)
{
    VX_ASSERT_MESSAGE_THREAD();
    Job job;
    job.copySource = source;
    job.waited = true;
    return WaitFor(Submit(std::move(job)));
}

void SonglistBackup::stop()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_stopped = true;
        m_waiting.reset();
        // m_stopping makes Run return before it takes another job, and m_giveUp abandons the job
        // in progress.
        m_stopping = true;
        m_giveUp = true;
    }
    m_changed.notify_all();
    StopThread(-1);
}

bool SonglistBackup::isBusy() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting.has_value() || m_running != 0;
}

uint64_t SonglistBackup::Submit(Job job)
{
    bool onWorker = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        job.sequence = m_nextSequence++;
        // A job goes to the worker only while the backup is not stopped and a thread is running or
        // can be started.
        onWorker = !m_stopped && (IsThreadRunning() || StartThread(0));
        if (onWorker)
        {
            // A job that waits replaces whatever is in progress.
            if (job.waited && m_running != 0)
                m_giveUp = true;
            const uint64_t sequence = job.sequence;
            // This overwrites any job still waiting, so the replaced job never runs and never
            // reports a result.
            m_waiting = std::move(job);
            m_changed.notify_all();
            return sequence;
        }
    }
    // Without a worker: done here, in turn since nothing else runs.
    m_giveUp = false;
    Finish(job, Perform(job));
    return job.sequence;
}

SonglistBackup::Result SonglistBackup::WaitFor(uint64_t sequence)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // m_done only grows, and jobs finish in sequence order, so the wait ends once this job or a
    // later one is done.
    m_changed.wait(lock, [this, sequence] { return m_done >= sequence; });
    // Raising m_told makes handleAsyncUpdate drop a queued result that is older than this one.
    m_told = std::max(m_told, sequence);
    return m_waitedResult;
}

void SonglistBackup::Run()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_stopping.load() || m_waiting.has_value(); });
            if (m_stopping)
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
            m_running = job.sequence;
            m_giveUp = false;
        }
        Finish(job, Perform(job));
    }
}

void SonglistBackup::Finish(const Job& job, const std::optional<Result>& result)
{
    bool tell = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_running = 0;
        m_done = std::max(m_done, job.sequence);
        if (job.waited)
            m_waitedResult = result.value_or(Failed(ECANCELED));
        else if (result)
        {
            m_untold.emplace_back(job.sequence, *result);
            tell = true;
        }
    }
    m_changed.notify_all();
    if (tell)
        triggerAsyncUpdate();
}

void SonglistBackup::handleAsyncUpdate()
{
    std::vector<std::pair<uint64_t, Result>> untold;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        untold.swap(m_untold);
    }
    for (const auto& [sequence, result] : untold)
    {
        // Example: after writeNow returned job 5, a queued result of job 4 is skipped.
        if (sequence <= m_told)
            continue;
        m_told = sequence;
        if (m_onResult)
            m_onResult(result);
    }
}

bool SonglistBackup::ShouldGiveUp() const
{
    return m_giveUp.load(std::memory_order_acquire);
}

std::optional<SonglistBackup::Result> SonglistBackup::Perform(const Job& job)
{
    if (job.copySource != juce::File())
        return CopyFile(job.copySource);
    return WriteSongs(job.songs);
}

std::optional<SonglistBackup::Result> SonglistBackup::WriteSongs(const Songs& songs)
{
    // The parts known from the last build come first: when they alone pass
    // the largest file, nothing is built.
    std::unordered_map<const TrackInfo*, int64_t> sizes;
    int64_t known = 0;
    for (const auto& song : songs)
    {
        const auto it = m_partSizes.find(song.get());
        // The emplace check counts a song that appears twice only once. Known sizes also seed the
        // map that the measured callback later overwrites.
        if (it != m_partSizes.end() && sizes.emplace(song.get(), it->second).second)
            known += it->second;
    }
    std::optional<Result> result;
    // Example: known parts of 600 and 500 bytes against m_maxBytes 1000 add up to 1100, so the
    // snapshot is refused unbuilt.
    if (known > m_maxBytes)
    {
        result = Result{Result::Outcome::kTooLarge, 0};
    }
    else if (const int error = MakeFolderOf(m_target); error != 0)
    {
        result = Failed(error);
    }
    else
    {
        std::vector<const TrackInfo*> records;
        records.reserve(songs.size());
        for (const auto& song : songs)
            records.push_back(song.get());
        SonglistFile::WriteOptions options;
        options.measured = [&sizes, &records](size_t i, int64_t bytes) { sizes[records[i]] = bytes; };
        options.shouldStop = [this] { return ShouldGiveUp(); };
        options.maxBytes = m_maxBytes;
        const SonglistFile::WriteResult written = SonglistFile::writeSongs(records, m_target, options);
        if (written.written)
            result = Result{Result::Outcome::kWritten, 0};
        else if (written.tooLarge)
            result = Result{Result::Outcome::kTooLarge, 0};
        else if (!written.abandoned)
            result = Failed(written.error);
    }
    // Sizes are kept even after a refusal or a failure. m_measured holds the shared copies, so no
    // other copy can take over an address used as a key.
    m_partSizes = std::move(sizes);
    m_measured = songs;
    return result;
}

SonglistBackup::Result SonglistBackup::CopyFile(const juce::File& source)
{
    // Another songlist: the sizes known are of songs that went.
    m_partSizes.clear();
    m_measured.clear();
    if (const int error = MakeFolderOf(m_target); error != 0)
        return Failed(error);
    int error = 0;
    if (!CAtomicFileWriter::CopyFile(source.getFullPathName().toStdString(),
                                     m_target.getFullPathName().toStdString(), &error))
        return Failed(error);
    // An empty brace returns a default Result, which is kWritten with error 0.
    return {};
}
} // namespace Vextal
