/*
 * Converts the host's chosen songs one after another on a thread of its own, into files or
 * disc-burner tracks. run first lists the targets under the message-manager lock. It then binds
 * each song (a snapshot copied under that lock, an output, the song reader) to the shared
 * converter and lets it process. Last it ejects the converter's held frames and completes every
 * output left. A song that joins the next gaplessly leaves the converter owing frames to earlier
 * outputs, which stay in m_outputs until nothing is owed and then move to m_retired. Any failure
 * records the song and sets m_stopped, which ends the loop; cancel, pause and the queries come
 * from other threads through atomics and the converter.
 */
#include "src/songlist/CVXConverterThread.h"

#include "common/disc/CAudioDiscBurnBase.h"
#include "common/dsp/CAudioFileConverterPcmOutput.h"
#include "common/file/CChannelGroupWrite.h"
#include "common/file/CSongRead.h"
#include "common/file/CSongWrite.h"
#include "common/file/VextalFileUtil.h"
#include "library/util/CCheckUtil.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/ConverterSongOutput.h"
#include "src/songlist/SafeFileName.h"
#include "src/songlist/TrackInfo.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <string>

using Vextal::ConverterSongOutput;
using Vextal::TrackInfo;

namespace
{
// The level the converter shows before any song.
constexpr float kSilentLeveldB = -200.0f;

// The members of the set, ascending.
std::vector<int> IndicesOf(const juce::SparseSet<int>& set)
{
    // A sparse set holds half-open ranges, so ranges [2,4) and [7,8) yield 2, 3, 7.
    std::vector<int> indices;
    for (int r = 0; r < set.getNumRanges(); ++r)
    {
        const juce::Range<int> range = set.getRange(r);
        for (int i = range.getStart(); i < range.getEnd(); ++i)
            indices.push_back(i);
    }
    return indices;
}

juce::String ExtensionOf(const juce::String& formatId)
{
    // The extension comes from the format id through VextalFileUtil, not from the id's text
    // itself.
    return juce::String(VextalFileUtil::FormatUniqueIDToFileExtension(formatId.toRawUTF8()).c_str());
}

// The files a song writer of the channel mode makes for the song.
juce::StringArray FileNamesOf(const TrackInfo* song, const juce::String& extension, int channelMode)
{
    // A song missing from the host names no files, so it cannot collide with another.
    if (song == nullptr)
        return {};
    return Vextal::exportFileNamesOf(song->getText(TrackInfo::kSongName), song->getNumChannels(), extension,
                                     channelMode);
}

void AddSeconds(std::atomic<double>& total, double seconds)
{
    // A separate load and store, not an atomic add: it only works with a single writer, and only
    // CountDoneSeconds on the run thread calls it.
    total.store(total.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
}
} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CVXConverterThread::CVXConverterThread(const ParameterSet& params)
    : CVXConverterThread(params, CVXHost::GetInstance())
{
}

CVXConverterThread::CVXConverterThread(const ParameterSet& params, CVXHost* host)
    : juce::Thread("Converter"), m_params(params), m_host(host), m_songReader(std::make_unique<CSongRead>())
{
    // At or above kFirstRateWithoutConverter no converter is made. The queries then report silence
    // and zero time, and Prepare fails the first target.
    if (params.outputSampleRate < kFirstRateWithoutConverter)
    {
        m_converter = std::make_unique<CAudioFileConverterPcmOutput>(2);
        m_converter->SetDsdOutbandFilterType(params.dsdOutbandFilterType);
        m_converter->SetOutputProcessType(params.ditherType);
    }
}

CVXConverterThread::~CVXConverterThread()
{
    // An owner may delete a thread that has not finished (a session that
    // ends early): it is cancelled and waited for, never killed.
    stopAndWait();
}

void CVXConverterThread::stopAndWait()
{
    if (!isThreadRunning())
        return;
    cancel();
    // Also abandons a wait for the message-manager lock.
    signalThreadShouldExit();
    // After kStopWaitMs the overlong wait is reported, then the destructor waits without limit
    // rather than leave a running thread over a freed object.
    if (!waitForThreadToExit(kStopWaitMs))
    {
        CCheckUtil::ReportFailure(__FILE__, __LINE__);
        waitForThreadToExit(-1);
    }
}

// ---------------------------------------------------------------------------
// Controls and queries

void CVXConverterThread::getLeveldB(float* levels, int* clipState) const
{
    if (m_converter != nullptr)
    {
        m_converter->GetPeakLeveldB(levels, clipState);
        return;
    }
    // levels must hold two values, one per channel of the stereo converter.
    if (levels != nullptr)
        levels[0] = levels[1] = kSilentLeveldB;
    if (clipState != nullptr)
        *clipState = 0;
}

void CVXConverterThread::getCurTime(int* hours, int* minutes, float* seconds) const
{
    if (m_converter != nullptr)
    {
        m_converter->GetCurTime(hours, minutes, seconds);
        return;
    }
    if (hours != nullptr)
        *hours = 0;
    if (minutes != nullptr)
        *minutes = 0;
    if (seconds != nullptr)
        *seconds = 0.0f;
}

double CVXConverterThread::getCurPositionPercent() const
{
    return m_converter != nullptr ? m_converter->GetCurPositionPercent() : 0.0;
}

double CVXConverterThread::getProgressPercent() const
{
    // Worked example: total 300 s, 120 s done, converter at 0 h 1 min 30 s gives (120 + 90) / 300
    // = 70 %.
    const double total = m_totalSeconds.load(std::memory_order_acquire);
    if (total <= 0.0)
        return 0.0;
    int hours = 0;
    int minutes = 0;
    float seconds = 0.0f;
    getCurTime(&hours, &minutes, &seconds);
    const double done =
        m_doneSeconds.load(std::memory_order_acquire) + (hours * 60.0 + minutes) * 60.0 + seconds;
    // The song's time and the done seconds are read one after the other.
    return std::clamp(done / total * 100.0, 0.0, 100.0);
}

bool CVXConverterThread::isDirectProcessMode() const
{
    return m_converter != nullptr && m_converter->IsDirectProcessMode();
}

void CVXConverterThread::pause()
{
    if (m_converter != nullptr)
        m_converter->Pause();
}

void CVXConverterThread::resume()
{
    if (m_converter != nullptr)
        m_converter->Resume();
}

void CVXConverterThread::cancel()
{
    // The flag first: the run looks at it once the converter has stopped,
    // which the converter's cancel may bring about (a paused conversion is
    // woken) before the call returns; a stop it finds unasked fails the song.
    m_cancelled.store(true, std::memory_order_release);
    if (m_converter != nullptr)
        m_converter->Cancel();
}

juce::SparseSet<int> CVXConverterThread::getErrorSongs() const
{
    const std::lock_guard<std::mutex> lock(m_failedLock);
    return m_failed;
}

juce::SparseSet<int> CVXConverterThread::getUnreadableSongs() const
{
    const std::lock_guard<std::mutex> lock(m_failedLock);
    return m_unreadable;
}

// ---------------------------------------------------------------------------
// The run

void CVXConverterThread::run()
{
    // Each step is guarded on its own, so EndRun and the reset of the host's song still run after
    // RenderSongs throws.
    Guarded([this] { RenderSongs(); });
    Guarded([this] { EndRun(); });
    Guarded([this] { SetHostSong(-1); });
    // Set before onFinished, which runs on this thread, not the message thread.
    m_finished.store(true, std::memory_order_release);
    if (onFinished != nullptr)
        onFinished();
}

template <typename Step>
void CVXConverterThread::Guarded(Step&& step)
{
    try
    {
        step();
    }
    catch (...)
    {
        // Any exception is reported and the run is abandoned instead of letting it leave the
        // thread.
        CCheckUtil::ReportFailure(__FILE__, __LINE__);
        Abandon();
    }
}

void CVXConverterThread::Abandon()
{
    // Nothing more is written: what is still open is incomplete.
    if (m_converter != nullptr)
        m_converter->Cancel();
    // m_songInProgress names the song being bound, rendered or completed, so the song the
    // exception hit is the one failed.
    if (m_songInProgress >= 0)
        FailSong(m_songInProgress);
    m_stopped.store(true, std::memory_order_release);
    DiscardAllOutputs();
}

bool CVXConverterThread::ShouldStop() const
{
    // The thread's exit request, the user's cancel and a failure each end the song loop.
    return threadShouldExit() || m_cancelled.load(std::memory_order_acquire) ||
           m_stopped.load(std::memory_order_acquire);
}

bool CVXConverterThread::GaplessAllowed() const
{
    // Gapless output is only tried when neither gap is asked for.
    return m_params.gapBetweenSongs == 0.0f && m_params.secondGap == 0.0f;
}

void CVXConverterThread::RenderSongs()
{
    if (!Prepare())
        return;
    // Any failed song sets m_stopped, so one failure ends the whole run after that song.
    for (size_t i = 0; i < m_targets.size() && !ShouldStop(); ++i)
        convertSong(static_cast<int>(i));
}

bool CVXConverterThread::Prepare()
{
    const std::vector<int> indices = IndicesOf(m_params.songs);
    // Passing this lets the lock attempt give up when the thread is asked to exit; then nothing is
    // converted.
    const juce::MessageManagerLock lock(this);
    if (!lock.lockWasGained())
        return false;
    double total = 0.0;
    for (int index : indices)
    {
        // Songs the host no longer has still become targets, with zero seconds; TakeSnapshot fails
        // them later.
        const TrackInfo* song = m_host != nullptr ? m_host->GetSong(index) : nullptr;
        const double seconds = song != nullptr ? song->getTotalTimeSecond() : 0.0;
        m_targets.push_back({index, seconds});
        total += seconds;
    }
    m_doneSeconds.store(0.0, std::memory_order_release);
    m_totalSeconds.store(total, std::memory_order_release);
    if (m_targets.empty())
        return false;
    // Without host or converter the run stops at once, failing only the first target.
    if (!VX_CHECK(m_host != nullptr) || m_converter == nullptr)
        return FailSong(m_targets.front().index);
    // A disc needs no file names; for files, any name clash stops the run before anything is
    // written.
    return m_params.discBurner != nullptr || CheckFileNames();
}

bool CVXConverterThread::CheckFileNames()
{
    const juce::String extension = ExtensionOf(m_params.formatId);
    std::vector<juce::StringArray> names;
    for (size_t i = 0; i < m_targets.size(); ++i)
        names.push_back(FileNamesOf(TargetSong(i), extension, m_params.channelMode));
    // Positions are into names, hence into m_targets, not song indices.
    const juce::SparseSet<int> colliding = Vextal::findCollidingFileNames(names);
    for (int position : IndicesOf(colliding))
        FailSong(m_targets[static_cast<size_t>(position)].index);
    return colliding.isEmpty();
}

void CVXConverterThread::convertSong(int i)
{
    const size_t target = static_cast<size_t>(i);
    // Set before binding so an exception inside it fails this song.
    m_songInProgress = m_targets[target].index;
    if (BindSong(target))
        RenderBoundSong(target);
    m_songInProgress = -1;
}

TrackInfo* CVXConverterThread::TargetSong(size_t i) const
{
    // Past the end gives null, which TakeSnapshot reads as no next song.
    return i < m_targets.size() ? m_host->GetSong(m_targets[i].index) : nullptr;
}

bool CVXConverterThread::TakeSnapshot(size_t i, SongSnapshot& snapshot)
{
    const int index = m_targets[i].index;
    const juce::MessageManagerLock lock(this);
    if (!lock.lockWasGained())
        return false;
    const TrackInfo* song = TargetSong(i);
    if (song == nullptr)
        return FailSong(index);
    // A record whose song is not present is failed as unreadable, apart from other failures.
    if (!song->isPresent())
        return FailSong(index, Failure::kUnreadable);
    // A copy of its own: the record may be edited or deleted meanwhile.
    snapshot.song = std::make_unique<TrackInfo>(*song);
    // Normalization is set again from the live record explicitly after the copy.
    snapshot.song->setNormalize(song->isNormalize());
    snapshot.song->setNormalizeOffset(song->getNormalizeOffset());
    const TrackInfo* previous = i > 0 ? TargetSong(i - 1) : nullptr;
    const TrackInfo* next = TargetSong(i + 1);
    // The connection flags come from the live neighbours, read under the same lock as the copy.
    snapshot.connectsToNext = song->canConnectTo(next);
    snapshot.connectedFromPrevious = previous != nullptr && previous->canConnectTo(song);
    snapshot.isLast = next == nullptr;
    return true;
}

bool CVXConverterThread::BindSong(size_t i)
{
    const int index = m_targets[i].index;
    SongSnapshot snapshot;
    if (!TakeSnapshot(i, snapshot))
        return false;
    // The song's files and the output are opened without the message-manager
    // lock: a compressed song is scanned while it opens.
    const TrackInfo& song = *snapshot.song;
    // Made before the reader opens the song; a failed open then discards this output.
    std::unique_ptr<ConverterSongOutput> output = MakeOutput(snapshot, i);
    if (output == nullptr)
        return FailSong(index);
    const bool opened = m_songReader->OpenSong(song.getSong(), false);
    // The reader's earlier song goes only once the reader has let it go.
    m_boundSong = std::move(snapshot.song);
    if (!opened)
    {
        output->Discard();
        return FailSong(index, Failure::kUnreadable);
    }
    m_boundSong->copyMetaDataTo(m_songReader.get());
    m_boundSong->copyControlsTo(m_converter->GetDynamicControlParamsPtr(), true);
    const bool connectsToNext = GaplessAllowed() && snapshot.connectsToNext && output->Sink().CanDoGapless();
    // Taken before this output joins m_outputs, so it lists only earlier songs still owed frames;
    // ActOnResult fails them if the converter reports they could not be finished.
    m_owedAtBind = OwedOutputs();
    // What came of the binding (and of finishing a chain it breaks), the
    // song's Process tells.
    m_converter->SetAudioFiles(m_songReader.get(), &output->Sink(), connectsToNext);
    // Retired outputs are only destroyed after the converter has been given the new files.
    m_retired.clear();
    // The seconds of the song completed last are added only now, when the next song is bound.
    CountDoneSeconds();
    m_boundOutput = output.get();
    m_outputs.push_back(std::move(output));
    SetHostSong(index);
    return true;
}

std::unique_ptr<ConverterSongOutput> CVXConverterThread::MakeOutput(const SongSnapshot& snapshot, size_t i)
{
    if (m_params.discBurner != nullptr)
        return MakeBurnerTrack(snapshot, i);
    bool opened = false;
    std::unique_ptr<CSongWrite> writer = createOutput(*snapshot.song, opened);
    if (writer == nullptr)
        return nullptr;
    // An unopened writer has its file removed and the song gets no output.
    if (!opened)
    {
        writer->RemoveFile();
        return nullptr;
    }
    return std::make_unique<Vextal::ConverterFileOutput>(m_targets[i].index, std::move(writer));
}

std::unique_ptr<ConverterSongOutput> CVXConverterThread::MakeBurnerTrack(const SongSnapshot& snapshot,
                                                                         size_t i)
{
    CAudioDiscBurnBase& burner = *m_params.discBurner;
    Vextal::ConverterBurnerTrack::Track track;
    track.title = snapshot.song->getText(TrackInfo::kTitle);
    // A burner track is joined to the previous one only when gaps are off, the songs connect and
    // the burner can do gapless.
    track.connectedFromPrevious = GaplessAllowed() && snapshot.connectedFromPrevious && burner.CanDoGapless();
    track.isLast = snapshot.isLast;
    track.gapSeconds = m_params.gapBetweenSongs;
    track.secondGapSeconds = m_params.secondGap;
    return std::make_unique<Vextal::ConverterBurnerTrack>(m_targets[i].index, burner, track);
}

std::unique_ptr<CSongWrite> CVXConverterThread::createOutput(const TrackInfo& song, bool& opened)
{
    opened = false;
    const std::string formatId = m_params.formatId.toStdString();
    const uint32_t rate = static_cast<uint32_t>(m_params.outputSampleRate);
    const uint16_t bits = static_cast<uint16_t>(m_params.bitsPerSample);
    std::unique_ptr<CSongWrite> writer;
    // Mode 0 writes the song's own channel count; mode 1 always writes two channels; any other
    // mode gives no writer.
    if (m_params.channelMode == 0)
        writer = std::make_unique<CSongWrite>(
            formatId.c_str(), rate, bits, static_cast<uint16_t>(song.getNumChannels()), 1, m_params.quality);
    else if (VX_CHECK(m_params.channelMode == 1))
        writer = std::make_unique<CSongWrite>(formatId.c_str(), rate, bits, 2, 2, m_params.quality);
    else
        return nullptr;
    // With no output folder the writer comes back unopened, so MakeOutput fails the song.
    if (m_params.outputFolder == juce::File())
        return writer;
    const juce::String extension = ExtensionOf(m_params.formatId);
    const juce::String base = m_params.outputFolder.getFullPathName() + "/" +
                              Vextal::makeExportFileBaseName(song.getText(TrackInfo::kSongName), extension);
    opened = writer->OpenAudioFile(base.toWideCharPointer(), extension.toWideCharPointer());
    return writer;
}

void CVXConverterThread::RenderBoundSong(size_t target)
{
    // A cancel that came during binding skips Process, and the result is treated as an asked-for
    // cancel.
    const int result =
        m_cancelled.load(std::memory_order_acquire) ? kConvertCancelled : m_converter->Process();
    ActOnResult(result, target);
}

void CVXConverterThread::ActOnResult(int result, size_t target)
{
    const int index = m_targets[target].index;
    switch (result)
    {
    case kConvertDone:
        // Counted at the next bind or at EndRun; CompleteOutputs(false) completes only outputs the
        // converter no longer owes frames.
        m_secondsToCount = m_targets[target].seconds;
        CompleteOutputs(false);
        return;
    case kConvertCancelled:
        if (m_cancelled.load(std::memory_order_acquire))
        {
            // Every output still open is incomplete.
            DiscardAllOutputs();
            return;
        }
        // A stop that nobody asked for fails the song.
        break;
    // The earlier outputs fail and this song's output is discarded, but only the earlier songs are
    // marked failed before the run stops.
    case kConvertPreviousSongFailed:
        // The last frames of earlier songs could not be written; this song
        // stops with them.
        FailOutputs(m_owedAtBind);
        DiscardOutput(m_boundOutput);
        m_stopped.store(true, std::memory_order_release);
        return;
    case kConvertReadFailed:
        FailSong(index, Failure::kUnreadable);
        DiscardOutput(m_boundOutput);
        return;
    default:
        break;
    }
    FailSong(index);
    DiscardOutput(m_boundOutput);
}

void CVXConverterThread::EndRun()
{
    if (m_converter != nullptr)
    {
        // Songs still owed their last frames get their tail now.
        const std::vector<ConverterSongOutput*> owed = OwedOutputs();
        // Ejecting writes the held tail; a cancel discards the owed outputs, any other non-done
        // result fails them.
        const int result = m_converter->EjectAudioFiles();
        if (result == kConvertCancelled)
            DiscardOutputs(owed);
        else if (result != kConvertDone)
            FailOutputs(owed);
    }
    // Everything still open is completed, owed or not, since the converter holds nothing more.
    CompleteOutputs(true);
    m_boundOutput = nullptr;
    m_retired.clear();
    CountDoneSeconds();
    // The reader lets go of its files only after every output is settled.
    m_songReader->EjectAllFiles();
}

void CVXConverterThread::SetHostSong(int index)
{
    const juce::MessageManagerLock lock(this);
    if (lock.lockWasGained() && m_host != nullptr)
        m_host->SetCurPlayTrack(index, true, false);
}

void CVXConverterThread::CountDoneSeconds()
{
    AddSeconds(m_doneSeconds, m_secondsToCount);
    m_secondsToCount = 0.0;
}

// ---------------------------------------------------------------------------
// Outputs and failed songs

std::vector<ConverterSongOutput*> CVXConverterThread::OwedOutputs() const
{
    std::vector<ConverterSongOutput*> owed;
    for (const auto& output : m_outputs)
    {
        if (m_converter->OwesFramesTo(&output->Sink()))
            owed.push_back(output.get());
    }
    return owed;
}

void CVXConverterThread::CompleteOutputs(bool everything)
{
    // Collected first because Retire and DiscardOutput erase from m_outputs, which would break the
    // loop.
    std::vector<ConverterSongOutput*> done;
    for (const auto& output : m_outputs)
    {
        if (everything || m_converter == nullptr || !m_converter->OwesFramesTo(&output->Sink()))
            done.push_back(output.get());
    }
    for (ConverterSongOutput* output : done)
    {
        // Set so an exception inside Complete fails the song being completed.
        m_songInProgress = output->GetSongIndex();
        if (output->Complete())
        {
            Retire(output);
            continue;
        }
        FailSong(output->GetSongIndex());
        DiscardOutput(output);
    }
    m_songInProgress = -1;
}

void CVXConverterThread::Retire(ConverterSongOutput* output)
{
    const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                 [output](const auto& o) { return o.get() == output; });
    if (it == m_outputs.end())
        return;
    // Retired outputs live on in m_retired until the next BindSong or EndRun clears it.
    m_retired.push_back(std::move(*it));
    m_outputs.erase(it);
}

void CVXConverterThread::DiscardOutput(ConverterSongOutput* output)
{
    // An output already retired or discarded is left alone, so a second discard does nothing.
    const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                 [output](const auto& o) { return o.get() == output; });
    if (it == m_outputs.end())
        return;
    output->Discard();
    Retire(output);
}

void CVXConverterThread::DiscardOutputs(const std::vector<ConverterSongOutput*>& outputs)
{
    for (ConverterSongOutput* output : outputs)
        DiscardOutput(output);
}

void CVXConverterThread::DiscardAllOutputs()
{
    // Always the front, since each DiscardOutput erases the output it discards.
    while (!m_outputs.empty())
        DiscardOutput(m_outputs.front().get());
}

bool CVXConverterThread::FailSong(int index, Failure failure)
{
    {
        const std::lock_guard<std::mutex> lock(m_failedLock);
        // A song may be added twice; the set keeps it once.
        m_failed.addRange({index, index + 1});
        if (failure == Failure::kUnreadable)
            m_unreadable.addRange({index, index + 1});
    }
    // Every failure also stops the run; the false return lets callers write return FailSong(...).
    m_stopped.store(true, std::memory_order_release);
    return false;
}

void CVXConverterThread::FailOutputs(const std::vector<ConverterSongOutput*>& outputs)
{
    for (ConverterSongOutput* output : outputs)
    {
        // Outputs already completed or discarded since the list was taken are skipped.
        const bool open = std::any_of(m_outputs.begin(), m_outputs.end(),
                                      [output](const auto& o) { return o.get() == output; });
        if (!open)
            continue;
        FailSong(output->GetSongIndex());
        DiscardOutput(output);
    }
}
