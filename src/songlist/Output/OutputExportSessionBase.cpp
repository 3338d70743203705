/*
 * Holds what the output export sessions share: choosing the target songs, the normalization pass
 * and ownership of the converter thread. converterLock guards normalizeThread and converter, which
 * the message thread (cancel, pause, level and time queries) and the session's thread both reach;
 * song data is read or changed under the message-manager lock. A session calls checkTargetSongs on
 * the message thread, then on its own thread calcNormalizeGains, startConverter, polling and
 * finally deleteConverter. Workers wake the session's thread through onFinished, and the cancelled
 * flag, set before the workers are cancelled, lets each start step refuse under the lock.
 */
#include "src/songlist/Output/OutputExportSessionBase.h"

#include "common/dsp/CAudioFilePlayer.h"
#include "library/util/CCheckUtil.h"
#include "src/songlist/Action/CVXActionChangeValue.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/Output/NormalizeGainDetectThread.h"
#include "src/songlist/TrackInfo.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Vextal
{
namespace
{
// The level shown before the converter exists.
constexpr float kSessionSilentLeveldB = -200.0f;
// How often the normalization pass reports its progress.
constexpr int kNormalizePollMs = 200;

constexpr char kDetectNormalizeGainKey[] = "Export_DetectNormalizeGain";
constexpr char kApplyNormalizedGainKey[] = "Action_ApplyNormalizedGain";

enum NormalizeMode
{
    kNormalizeOff = 0,
    kNormalizeEach = 1,
    kNormalizeAll = 2
};

// A notice for a worker's end that wakes the thread calling now (the
// session's thread) from its wait between two looks at the worker, so that
// the next stage starts at once; nothing when that is not a juce::Thread.
std::function<void()> WakeCallingThread()
{
    juce::Thread* const thread = juce::Thread::getCurrentThread();
    return [thread]
    {
        if (thread != nullptr)
            thread->notify();
    };
}

// Waits on the calling thread until a worker's end wakes it or ms pass.
void WaitForWorker(int ms)
{
    if (juce::Thread* thread = juce::Thread::getCurrentThread())
        thread->wait(ms);
    else
        juce::Thread::sleep(ms);
}
} // namespace

// host and commands may be null; host() and commandManager() then fall back to the singletons.
OutputExportSessionBase::OutputExportSessionBase(const CommonExportParameter& common, CVXHost* host,
                                                 CommandManager* commands)
    : commonParameter(common), m_host(host), m_commands(commands)
{
}

OutputExportSessionBase::~OutputExportSessionBase()
{
    // The workers are reset under the lock so that a query from another thread never sees one half
    // destroyed.
    const juce::ScopedLock lock(converterLock);
    normalizeThread.reset();
    converter.reset();
}

void OutputExportSessionBase::addIndex(juce::SparseSet<int>& set, int index)
{
    // A range of one: index 4 adds [4, 5), and adding it again leaves the set unchanged.
    set.addRange({index, index + 1});
}

CVXHost* OutputExportSessionBase::host() const
{
    return m_host != nullptr ? m_host : CVXHost::GetInstance();
}

CommandManager* OutputExportSessionBase::commandManager() const
{
    return m_commands != nullptr ? m_commands : CommandManager::GetInstance();
}

// ---------------------------------------------------------------------------
// Target songs

bool OutputExportSessionBase::checkTargetSongs(const char* missingWarningKey, const char* noSongErrorKey)
{
    VX_ASSERT_MESSAGE_THREAD();
    // Cleared first, so a refused check leaves no targets from an earlier call.
    targetSongs.clear();
    CVXHost* songs = host();
    juce::SparseSet<int> candidates;
    const int source = commonParameter.getParameterValue(CommonExportParameter::kSource);
    // No host, or a source other than all or selected, leaves no candidates, and the export is
    // then refused below with the no-song error.
    if (songs != nullptr && source == CommonExportParameter::kSourceAll && songs->GetNumSongs() > 0)
        candidates.addRange({0, songs->GetNumSongs()});
    else if (songs != nullptr && source == CommonExportParameter::kSourceSelected)
        candidates = songs->GetSelection();

    juce::SparseSet<int> found;
    juce::SparseSet<int> missing;
    for (int i = 0; i < candidates.size(); ++i)
    {
        const int index = candidates[i];
        TrackInfo* song = songs->GetSong(index);
        if (song == nullptr)
            continue;
        // Each candidate is reloaded before isPresent is asked, so presence is judged after the
        // reload.
        song->reload(true);
        addIndex(song->isPresent() ? found : missing, index);
    }
    // With no present song the missing ones are named in the error; with some present, the missing
    // ones are only a warning the user may pass.
    if (found.isEmpty())
    {
        notifyError(noSongErrorKey, missing, {});
        return false;
    }
    targetSongs = found;
    return missing.isEmpty() || shouldIgnoreWarning(missingWarningKey, missing, {});
}

juce::SparseSet<int> OutputExportSessionBase::getTargetSongs() const
{
    return targetSongs;
}

// ---------------------------------------------------------------------------
// Normalization

bool OutputExportSessionBase::doesNormalize()
{
    return commonParameter.getParameterValue(CommonExportParameter::kNormalizeMode) != kNormalizeOff;
}

bool OutputExportSessionBase::hasNormalized()
{
    return normalized.load(std::memory_order_acquire);
}

bool OutputExportSessionBase::calcNormalizeGains()
{
    // Reset first, so hasNormalized is false during the pass and after a failed or cancelled one.
    normalized.store(false, std::memory_order_release);
    if (!doesNormalize())
    {
        // With normalization off, normalize flags and offsets left on the target songs are
        // cleared.
        ClearNormalizeFlags();
        return true;
    }
    StopPlayback();
    if (!StartNormalizeThread())
        return false;
    PollNormalizeThread();
    // A cancel is not reported; only songs whose audio failed to read are an error.
    if (isCancelled())
        return false;
    juce::SparseSet<int> failed;
    {
        const juce::ScopedLock lock(converterLock);
        failed = normalizeThread->getFailedSongs();
    }
    if (!failed.isEmpty())
    {
        notifyError(kErrorCannotReadSongsKey, failed, {});
        return false;
    }
    StoreNormalizeGains();
    // Set after the gains are stored; release pairs with the acquire in hasNormalized.
    normalized.store(true, std::memory_order_release);
    return true;
}

bool OutputExportSessionBase::StartNormalizeThread()
{
    const int mode = commonParameter.getParameterValue(CommonExportParameter::kNormalizeMode);
    const int dsdFilter = commonParameter.getParameterValue(CommonExportParameter::kDsdFilter);
    // The cancel check and the making happen under the lock that cancel() takes, so a cancel
    // either comes first and prevents the start or comes after and finds the thread to cancel.
    const juce::ScopedLock lock(converterLock);
    if (isCancelled())
        return false;
    // The last flag is true for kNormalizeAll and false for kNormalizeEach.
    normalizeThread = std::make_unique<NormalizeGainDetectThread>(targetSongs, getOutputSampleRate(),
                                                                  dsdFilter, mode == kNormalizeAll, host());
    // onFinished is set before start, so even an early finish wakes the poll.
    normalizeThread->onFinished = WakeCallingThread();
    return normalizeThread->start();
}

void OutputExportSessionBase::PollNormalizeThread()
{
    const int count = targetSongs.size();
    for (;;)
    {
        bool finished = false;
        double percent = 0.0;
        int position = 0;
        {
            // The three values are read under one lock, so they come from one state of the worker.
            const juce::ScopedLock lock(converterLock);
            finished = normalizeThread->hasFinished();
            percent = normalizeThread->getProgressPercent();
            position = normalizeThread->getCurrentSong();
        }
        if (finished)
            return;
        juce::String text;
        {
            // The message-manager lock is requested on behalf of this thread, so
            // signalThreadShouldExit abandons the wait; then no song is read and the text stays
            // empty.
            const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
            const TrackInfo* song =
                mml.lockWasGained() && position < count ? host()->GetSong(targetSongs[position]) : nullptr;
            if (song != nullptr)
                text = song->getText(TrackInfo::kSongName) +
                       juce::String::formatted(" (%d / %d)", position + 1, count);
        }
        notifyProgress(percent, kDetectNormalizeGainKey, juce::StringArray(text));
        WaitForWorker(kNormalizePollMs);
    }
}

void OutputExportSessionBase::StoreNormalizeGains()
{
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    // Without the lock nothing is stored on the songs.
    if (!mml.lockWasGained())
        return;
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        TrackInfo* song = host()->GetSong(targetSongs[i]);
        if (song == nullptr)
            continue;
        song->setNormalize(true);
        // Result i belongs to the i-th target song; a song beyond the results gets offset 0.
        song->setNormalizeOffset(i < normalizeThread->getNumResults() ? normalizeThread->getResult(i) : 0.0f);
    }
}

void OutputExportSessionBase::ClearNormalizeFlags()
{
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    if (!mml.lockWasGained() || host() == nullptr)
        return;
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        if (TrackInfo* song = host()->GetSong(targetSongs[i]))
        {
            song->setNormalize(false);
            song->setNormalizeOffset(0.0f);
        }
    }
}

void OutputExportSessionBase::StopPlayback()
{
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    CVXHost* songs = host();
    if (!mml.lockWasGained() || songs == nullptr)
        return;
    songs->SetPlayerStatus(CVXHost::kStatusStopped);
    if (CAudioFilePlayerPcmOutput* player = songs->GetPlayer())
        player->Stop();
}

void OutputExportSessionBase::applyNormalizedGains()
{
    VX_ASSERT_MESSAGE_THREAD();
    CommandManager* commands = commandManager();
    CVXHost* songs = host();
    if (!doesNormalize() || commands == nullptr || songs == nullptr)
        return;
    // All the gains are stacked under this one transaction name.
    const juce::String name = CommandManager::transactionName(kApplyNormalizedGainKey);
    bool first = true;
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        const int index = targetSongs[i];
        const TrackInfo* song = songs->GetSong(index);
        if (song == nullptr)
            continue;
        auto action = std::make_unique<CVXActionChangeValue>(songs);
        action->SetValue(index, 0, song->getNormalizedGain());
        // first stays true until an action has been accepted, so a refused action does not take
        // the opening place of the transaction.
        if (commands->stackActionInUndoList(std::move(action), first, name))
            first = false;
    }
}

// ---------------------------------------------------------------------------
// Cancel and the converter

void OutputExportSessionBase::cancel()
{
    // Set before the workers are cancelled, so any start step that takes the lock afterwards sees
    // it and refuses.
    cancelled.store(true, std::memory_order_seq_cst);
    {
        const juce::ScopedLock lock(converterLock);
        if (normalizeThread != nullptr)
            normalizeThread->cancel();
        if (converter != nullptr)
            converter->cancel();
    }
    cancelOutputProcess();
}

std::unique_ptr<CVXConverterThread>
OutputExportSessionBase::createConverter(const CVXConverterThread::ParameterSet& params)
{
    return std::make_unique<CVXConverterThread>(params, host());
}

bool OutputExportSessionBase::makeConverter(const CVXConverterThread::ParameterSet& params)
{
    // Made outside the lock, then published under it; a cancel that came in meanwhile is passed on
    // to the new converter.
    std::unique_ptr<CVXConverterThread> made = createConverter(params);
    const juce::ScopedLock lock(converterLock);
    converter = std::move(made);
    if (converter != nullptr && isCancelled())
        converter->cancel();
    return converter != nullptr;
}

bool OutputExportSessionBase::startConverter()
{
    const juce::ScopedLock lock(converterLock);
    if (converter == nullptr || isCancelled())
        return false;
    // onFinished is set before the thread starts, so an early finish still wakes the polling loop.
    converter->onFinished = WakeCallingThread();
    converter->startThread();
    return true;
}

void OutputExportSessionBase::deleteConverter()
{
    std::unique_ptr<CVXConverterThread> old;
    {
        const juce::ScopedLock lock(converterLock);
        old = std::move(converter);
    }
    // A converter that has not finished is cancelled and waited for by its
    // destructor, outside the lock so that a query never waits that long.
}

double OutputExportSessionBase::converterProgressPercent() const
{
    const juce::ScopedLock lock(converterLock);
    return converter != nullptr ? converter->getProgressPercent() : 0.0;
}

bool OutputExportSessionBase::converterHasFinished() const
{
    const juce::ScopedLock lock(converterLock);
    // No converter counts as finished, so a polling loop never waits on a converter that does not
    // exist.
    return converter == nullptr || converter->hasFinished();
}

juce::SparseSet<int> OutputExportSessionBase::converterErrorSongs() const
{
    const juce::ScopedLock lock(converterLock);
    return converter != nullptr ? converter->getErrorSongs() : juce::SparseSet<int>();
}

juce::SparseSet<int> OutputExportSessionBase::converterUnreadableSongs() const
{
    const juce::ScopedLock lock(converterLock);
    return converter != nullptr ? converter->getUnreadableSongs() : juce::SparseSet<int>();
}

bool OutputExportSessionBase::reportConverterFailures(const char* unreadableKey, const char* otherKey,
                                                      const std::function<juce::StringArray()>& otherArgs)
{
    const juce::SparseSet<int> unreadable = converterUnreadableSongs();
    juce::SparseSet<int> others = converterErrorSongs();
    // Unreadable songs are removed from the error songs, so each failed song is reported under one
    // key only.
    for (int r = 0; r < unreadable.getNumRanges(); ++r)
        others.removeRange(unreadable.getRange(r));
    if (!unreadable.isEmpty())
        notifyError(unreadableKey, unreadable, {});
    // The arguments are computed only when there are songs to report, since computing them may
    // probe the disk.
    if (!others.isEmpty())
        notifyError(otherKey, others, otherArgs ? otherArgs() : juce::StringArray());
    return unreadable.isEmpty() && others.isEmpty();
}

void OutputExportSessionBase::pause()
{
    const juce::ScopedLock lock(converterLock);
    if (converter != nullptr)
        converter->pause();
}

void OutputExportSessionBase::resume()
{
    const juce::ScopedLock lock(converterLock);
    if (converter != nullptr)
        converter->resume();
}

bool OutputExportSessionBase::isDirectProcessMode() const
{
    const juce::ScopedLock lock(converterLock);
    return converter != nullptr && converter->isDirectProcessMode();
}

void OutputExportSessionBase::getCurTime(int* hours, int* minutes, float* seconds) const
{
    const juce::ScopedLock lock(converterLock);
    if (converter != nullptr)
    {
        converter->getCurTime(hours, minutes, seconds);
        return;
    }
    if (hours != nullptr)
        *hours = 0;
    if (minutes != nullptr)
        *minutes = 0;
    if (seconds != nullptr)
        *seconds = 0.0f;
}

double OutputExportSessionBase::getCurPositionPercent() const
{
    const juce::ScopedLock lock(converterLock);
    return converter != nullptr ? converter->getCurPositionPercent() : 0.0;
}

void OutputExportSessionBase::getLeveldB(float* levels, int* clipState) const
{
    const juce::ScopedLock lock(converterLock);
    if (converter != nullptr)
    {
        converter->getLeveldB(levels, clipState);
        return;
    }
    if (levels != nullptr)
        levels[0] = levels[1] = kSessionSilentLeveldB;
    if (clipState != nullptr)
        *clipState = 0;
}

bool OutputExportSessionBase::isConverting() const
{
    const juce::ScopedLock lock(converterLock);
    // A converter that exists but has finished no longer counts as converting.
    return converter != nullptr && !converter->hasFinished();
}
} // namespace Vextal
