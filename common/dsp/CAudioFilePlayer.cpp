/*
 * Plays one bound source through a ring buffer: a reader thread (Run) reads source frames,
 * converts them to the output rate and writes them into the ring, while the audio callback
 * (Process) takes them out, applies the dynamic controls and advances the shown time. The
 * callback's behaviour is chosen by the atomic transport state, and it stays silent while
 * m_buffering is set. Commands on other threads set that state, and seeks reset the ring.
 * m_inputLock guards use of the source; m_outputLock keeps ring resets apart from the callback,
 * which only try-locks it. The shown time is a seek base plus the frames played since, published
 * under a sequence count.
 */
#include "common/dsp/CAudioFilePlayer.h"

#include "library/util/CPcmUtil.h"
#include "library/util/CSystemUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

// The callback reads these values without a lock, so they must never fall back to a lock of their
// own.
static_assert(std::atomic<double>::is_always_lock_free, "the player's times must be lock-free");
static_assert(std::atomic<int64_t>::is_always_lock_free, "the played frames must be lock-free");
static_assert(std::atomic<float>::is_always_lock_free, "the output rate must be lock-free");

namespace
{
// Marks "no pending preview-end seek"; it is tested with std::isnan, because NaN never compares
// equal to itself.
constexpr double kNoSeek = std::numeric_limits<double>::quiet_NaN();
// SeekInState's state for a seek that leaves the transport state alone.
constexpr int kKeepState = -1;

// Cue play: pieces of this length are heard, and the song jumps by
// kCueJumpSeconds after each.
constexpr double kCuePieceSeconds = 0.5;
constexpr double kCueJumpSeconds = 3.0;
// FastForward starts this far ahead of the current time, unless it starts from 0; Rewind starts
// kRewindStartSeconds back.
constexpr double kFastForwardStartSeconds = 2.0;
constexpr double kRewindStartSeconds = 3.0;
constexpr double kPreviewSeconds = 2.0;
// Within this time after a marker, "previous marker" goes to the one before.
constexpr double kPreviousMarkerGraceSeconds = 1.0;
// When idle, a time up to 0.5 ms past a marker still counts as standing on that marker.
constexpr double kPreviousMarkerIdleTolerance = 0.0005;
// WantsPreviousSong only answers true while rewinding within this first second of the song.
constexpr double kWantsPreviousSongSeconds = 1.0;

// Fades over the first and last frames of a 1-bit source after every start
// or seek, which hide the clicks of its converted stream.
constexpr uint32_t kOneBitFadeFrames = 512;

// The wait given to every StopThread call of the player.
constexpr int kStopBudgetMs = 5000;
// The reader asks for room for more than this many frames before it reads.
constexpr uint32_t kMinimumFreeFrames = 128;

// A source with 0 channels still gets one channel, and one with more than the buffer allows is cut
// down to kMaxChannels.
uint16_t PlayerChannelCount(uint16_t channels)
{
    if (channels == 0)
        return 1;
    return channels > CSimpleBufferPcm::kMaxChannels ? CSimpleBufferPcm::kMaxChannels : channels;
}

// A NaN maps to low. For example, (NaN, 0, 10) gives 0, (12, 0, 10) gives 10 and (5, 0, 10) gives
// 5.
double ClampToRange(double t, double low, double high)
{
    if (std::isnan(t) || t < low)
        return low;
    return t > high ? high : t;
}
} // namespace

// ---------------------------------------------------------------------------
// CAudioFilePlayerBase

CAudioFilePlayerBase::CAudioFilePlayerBase(uint16_t channels)
    : m_dynamicControl(std::make_unique<CDynamicControl>(PlayerChannelCount(channels))),
      m_channels(PlayerChannelCount(channels)), m_previewEndSeek(kNoSeek)
{
}

CAudioFilePlayerBase::~CAudioFilePlayerBase() = default;

// The order matters. Going idle first makes the callback silent, the thread is joined before the
// source goes, and a preview end still pending is dropped. A source with a sample rate of 0 is
// left unbound. m_facts is set before OnSourceBound, which sizes the read channels from it, and
// the source is made visible before StartThread, which refuses to start without one.
void CAudioFilePlayerBase::SetPlayerInput(CAudioPlayerInput* source)
{
    m_transportState.store(kTransportIdle, std::memory_order_release);
    // Also joins a reader that ended by itself after a read error.
    StopThread(kStopBudgetMs);
    ReplaceSource(nullptr);
    m_previewEndSeek.store(kNoSeek, std::memory_order_release);
    m_previewEndNotice.store(false, std::memory_order_release);
    if (source == nullptr)
        return;

    source->GiveInternalProcessPriority();
    SourceFacts facts;
    facts.sampleRate = source->GetSampleRate();
    facts.bitsPerSample = source->GetBitsPerSample();
    facts.channels = source->GetNumChannels();
    facts.totalTime = source->GetTotalTimeSecond();
    if (facts.sampleRate == 0)
        return;
    // A total time that is not finite, or is negative, is taken as 0, so the clamps below keep a
    // valid range.
    if (!std::isfinite(facts.totalTime) || facts.totalTime < 0.0)
        facts.totalTime = 0.0;
    m_facts = facts;
    m_totalTime.store(facts.totalTime, std::memory_order_release);
    m_sourceRate = facts.sampleRate;
    OnSourceBound();
    ReplaceSource(source);

    SetupConverter();
    m_dynamicControl->SetTotalTimeSecond(facts.totalTime);
    m_dynamicControl->SetPanBypassed(facts.channels == 1);
    SetCurTimeSecond(0.0);
    StartThread(GetThreadPriority());
}

// The same teardown as SetPlayerInput, without binding anything new.
void CAudioFilePlayerBase::EjectInputFile()
{
    m_transportState.store(kTransportIdle, std::memory_order_release);
    StopThread(kStopBudgetMs);
    ReplaceSource(nullptr);
    m_previewEndSeek.store(kNoSeek, std::memory_order_release);
    m_previewEndNotice.store(false, std::memory_order_release);
}

// An equal, non-positive, NaN or infinite rate changes nothing and returns the current rate.
// Otherwise the thread is stopped, because the converter and the ring hold material at the old
// rate. Playback then restarts from 0 s. The controls get the rate truncated, so 44100.7 becomes
// 44100.
float CAudioFilePlayerBase::SetOutputSampleRate(float rate)
{
    const float current = m_outputRate.load(std::memory_order_acquire);
    if (rate == current || !(rate > 0.0f) || !std::isfinite(rate))
        return current;
    m_transportState.store(kTransportIdle, std::memory_order_release);
    StopThread(kStopBudgetMs);
    m_outputRate.store(rate, std::memory_order_release);
    m_dynamicControl->SetSampleRate(static_cast<uint32_t>(rate));
    SetupConverter();
    SetCurTimeSecond(0.0);
    StartThread(GetThreadPriority());
    return rate;
}

// A pending preview-end seek is settled first, so playing resumes where the preview returned to.
// Coming out of cue play, a seek to the shown time drops the jumped cue material in the ring.
void CAudioFilePlayerBase::Play()
{
    if (GetPlayerInput() == nullptr)
        return;
    SettlePreviewEnd();
    const int state = m_transportState.load(std::memory_order_acquire);
    if (state == kTransportCueForward || state == kTransportCueBackward)
        SeekInState(GetCurTimeSecond(), kTransportPlaying);
    else
        m_transportState.store(kTransportPlaying, std::memory_order_release);
}

// Re-seeking to the shown time empties the ring, so a later Play resumes exactly where the time
// stopped, not from the frames buffered ahead.
void CAudioFilePlayerBase::Pause()
{
    SettlePreviewEnd();
    if (m_transportState.load(std::memory_order_acquire) == kTransportIdle)
        return;
    m_transportState.store(kTransportIdle, std::memory_order_release);
    SetCurTimeSecond(GetCurTimeSecond());
}

// The seek to 0 is skipped when already there, which saves a ring reset.
void CAudioFilePlayerBase::Stop()
{
    SettlePreviewEnd();
    m_transportState.store(kTransportIdle, std::memory_order_release);
    if (GetCurTimeSecond() > 0.0)
        SetCurTimeSecond(0.0);
    m_dynamicControl->ResetPeakLeveldB();
}

// Going from t = 10 s gives a seek to 12 s; from 0 s it stays at 0 s. The seek also clears
// m_cuePlayed and m_cueWritten.
void CAudioFilePlayerBase::FastForward()
{
    if (GetPlayerInput() == nullptr ||
        m_transportState.load(std::memory_order_acquire) == kTransportCueForward)
        return;
    SettlePreviewEnd();
    const double t = GetCurTimeSecond();
    // The seek also restarts both cue counts.
    SeekInState(t > 0.0 ? t + kFastForwardStartSeconds : 0.0, kTransportCueForward);
}

// A start below 0 is clamped to 0 by SeekInState.
void CAudioFilePlayerBase::Rewind()
{
    if (GetPlayerInput() == nullptr ||
        m_transportState.load(std::memory_order_acquire) == kTransportCueBackward)
        return;
    SettlePreviewEnd();
    SeekInState(GetCurTimeSecond() - kRewindStartSeconds, kTransportCueBackward);
}

// Only from idle. The preview length is min(total − start, 2 s) in output frames: with 60 s in
// all, a start at 59 s and a rate of 48000, m_previewRemaining is 48000. EndPreview later goes
// back to m_previewStart.
void CAudioFilePlayerBase::PlayFrom()
{
    if (GetPlayerInput() == nullptr)
        return;
    SettlePreviewEnd();
    if (m_transportState.load(std::memory_order_acquire) != kTransportIdle)
        return;
    const double start = GetCurTimeSecond();
    m_previewStart.store(start, std::memory_order_release);
    const double length = ClampToRange(GetTotalTime() - start, 0.0, kPreviewSeconds);
    m_previewRemaining.store(static_cast<uint32_t>(length * m_outputRate.load(std::memory_order_acquire)),
                             std::memory_order_release);
    // No seek: the ring already holds the material from the current time.
    m_transportState.store(kTransportPlayFrom, std::memory_order_release);
}

// The player seeks back up to 2 s and plays up to the time it was at. At t = 1.5 s the seek
// reaches 0, so 1.5 s is played. The length uses the time actually reached, since SetCurTimeSecond
// returns the clamped shown time.
void CAudioFilePlayerBase::PlayTo()
{
    if (GetPlayerInput() == nullptr)
        return;
    SettlePreviewEnd();
    if (m_transportState.load(std::memory_order_acquire) != kTransportIdle)
        return;
    const double t = GetCurTimeSecond();
    const double reached = SetCurTimeSecond(t - kPreviewSeconds);
    const double length = t - reached;
    m_previewRemaining.store(
        length > 0.0 ? static_cast<uint32_t>(length * m_outputRate.load(std::memory_order_acquire)) : 0,
        std::memory_order_release);
    m_transportState.store(kTransportPlayTo, std::memory_order_release);
}

// The target is total × percent / 100: 25 % of 80 s is 20 s. Without a source, the seek is to 0.
double CAudioFilePlayerBase::SetCurPositionPercent(double percent)
{
    const double total = GetPlayerInput() != nullptr ? GetTotalTime() : 0.0;
    SetCurTimeSecond(total * percent * 0.01);
    return GetCurPositionPercent();
}

bool CAudioFilePlayerBase::SetContinuousPlayback(bool on)
{
    m_continuousPlayback.store(on, std::memory_order_release);
    return GetContinuousPlayback();
}

bool CAudioFilePlayerBase::GetContinuousPlayback()
{
    return m_continuousPlayback.load(std::memory_order_acquire);
}

CDynamicControlParams* CAudioFilePlayerBase::GetDynamicControlParamsPtr()
{
    return m_dynamicControl.get();
}

// Writers of the time use a sequence count. The count goes odd, the values are written, and the
// count goes even again. The release fence keeps the value stores from becoming visible before the
// odd count. Writers must not overlap, because reading and bumping the count is not one atomic
// step. In CAudioFilePlayerPcmOutput every writer runs under m_outputLock: SeekInState takes it,
// and the callback holds it.
void CAudioFilePlayerBase::SetTimeOrigin(double seekBase)
{
    const uint32_t s = m_timeSequence.load(std::memory_order_relaxed);
    m_timeSequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_seekBase.store(seekBase, std::memory_order_relaxed);
    m_playedFrames.store(0, std::memory_order_relaxed);
    m_timeSequence.store(s + 2, std::memory_order_release);
}

void CAudioFilePlayerBase::AddPlayedFrames(int64_t frames)
{
    const uint32_t s = m_timeSequence.load(std::memory_order_relaxed);
    m_timeSequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_playedFrames.store(m_playedFrames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    m_timeSequence.store(s + 2, std::memory_order_release);
}

// Readers retry while a write is in progress (odd count) or the count moved during the read. The
// acquire fence orders the value loads before the second look at the count.
void CAudioFilePlayerBase::ReadTime(double* seekBase, int64_t* played) const
{
    for (;;)
    {
        const uint32_t before = m_timeSequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        *seekBase = m_seekBase.load(std::memory_order_relaxed);
        *played = m_playedFrames.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_timeSequence.load(std::memory_order_relaxed) == before)
            return;
    }
}

// The time is seek base + played / output rate, clamped to the song. For example, a base of 10 s
// with 96000 frames played at 48000 gives 12 s. In cue play, the played count also carries the ±3
// s jumps.
double CAudioFilePlayerBase::GetCurTimeSecond()
{
    if (GetPlayerInput() == nullptr)
        return 0.0;
    double seekBase = 0.0;
    int64_t played = 0;
    ReadTime(&seekBase, &played);
    const double t = seekBase + static_cast<double>(played) / m_outputRate.load(std::memory_order_acquire);
    return ClampToRange(t, 0.0, GetTotalTime());
}

double CAudioFilePlayerBase::GetCurPositionPercent()
{
    const double total = GetTotalTime();
    if (GetPlayerInput() == nullptr || !(total > 0.0))
        return 0.0;
    return ClampToRange(GetCurTimeSecond() / total * 100.0, 0.0, 100.0);
}

void CAudioFilePlayerBase::GetPeakLeveldB(float* levels)
{
    if (levels == nullptr)
        return;
    for (uint16_t c = 0; c < m_channels; ++c)
        levels[c] = m_dynamicControl->GetPeakLeveldB(c);
}

bool CAudioFilePlayerBase::WantsNextSong()
{
    return GetContinuousPlayback() && ReachedEndOfAudioFile();
}

// Only when playing continuously, rewinding, and within the first second of the song.
bool CAudioFilePlayerBase::WantsPreviousSong()
{
    return GetContinuousPlayback() &&
           m_transportState.load(std::memory_order_acquire) == kTransportCueBackward &&
           GetPlayerInput() != nullptr && GetCurTimeSecond() <= kWantsPreviousSongSeconds;
}

CMarker* CAudioFilePlayerBase::GetMarkerPtr()
{
    CAudioPlayerInput* source = GetPlayerInput();
    return source != nullptr ? source->GetMarkerPtr() : nullptr;
}

// A negative index goes to the start. The jump time is stored after the seek because SeekInState
// sets m_markerJumpTime to −1; GetCurrentMarkerIndex then reports the marker jumped to.
bool CAudioFilePlayerBase::JumpToMarker(int index)
{
    if (GetPlayerInput() == nullptr)
        return false;
    if (index < 0)
    {
        SetCurTimeSecond(0.0);
        m_markerJumpTime.store(0.0, std::memory_order_release);
        return true;
    }
    const CMarker* markers = GetMarkerPtr();
    if (markers == nullptr || index >= markers->GetNumMarkers())
        return false;
    const double t = markers->GetMarkerTimeSecond(index);
    SetCurTimeSecond(t);
    m_markerJumpTime.store(t, std::memory_order_release);
    return true;
}

bool CAudioFilePlayerBase::JumpToNextMarker()
{
    if (GetPlayerInput() == nullptr)
        return false;
    return JumpToMarker(GetCurrentMarkerIndex() + 1);
}

bool CAudioFilePlayerBase::JumpToPreviousMarker()
{
    if (GetPlayerInput() == nullptr)
        return false;
    const CMarker* markers = GetMarkerPtr();
    // Without markers, every marker time reads as 0.
    auto markerTime = [markers](int i) { return markers != nullptr ? markers->GetMarkerTimeSecond(i) : 0.0; };
    int i = GetCurrentMarkerIndex();
    // While playing, the markers within the last second are skipped. With markers at 10 s and 20
    // s, at 20.5 s the jump goes to 10 s, and at 25 s it goes to 20 s. When idle, standing at or
    // just past a marker steps back one: idle at 20.0 s, it goes to 10 s.
    if (m_transportState.load(std::memory_order_acquire) != kTransportIdle)
    {
        // Within the first second after a marker the jump goes to the marker
        // before it; later it goes back to the start of the current one.
        if (i >= 0 && markerTime(i) >= GetCurTimeSecond() - kPreviousMarkerGraceSeconds)
        {
            while (i >= 0 && markerTime(i) >= GetCurTimeSecond() - kPreviousMarkerGraceSeconds)
                --i;
        }
    }
    else if (GetCurTimeSecond() - kPreviousMarkerIdleTolerance <= markerTime(i))
    {
        --i;
    }
    return JumpToMarker(i);
}

// With no remembered jump (negative), the base transport decides. While playing, the later of the
// shown time and the jump time is used, so the index never falls behind the marker jumped to.
int CAudioFilePlayerBase::GetCurrentMarkerIndex()
{
    const double jumpTime = m_markerJumpTime.load(std::memory_order_acquire);
    if (jumpTime < 0.0)
        return CAudioFileTransport::GetCurrentMarkerIndex();
    const CMarker* markers = GetMarkerPtr();
    if (markers == nullptr)
        return 0;
    const double t = m_transportState.load(std::memory_order_acquire) != kTransportIdle
                         ? std::max(GetCurTimeSecond(), jumpTime)
                         : jumpTime;
    return markers->TimeToMarkerIndex(t);
}

// Returns the frames taken from the ring. The block is silent, and returns 0, without a reader
// thread, while buffering, when idle, and for any state not handled below.
int CAudioFilePlayerBase::Process(const float* const* in, float* const* out, uint32_t n)
{
    (void)in;
    if (out == nullptr)
        return 0;
    const int state = m_transportState.load(std::memory_order_acquire);
    if (!IsThreadRunning() || m_buffering.load(std::memory_order_acquire) || state > kTransportPlayTo ||
        state == kTransportIdle || state == kTransportReserved2 || state == kTransportReserved3)
    {
        FillSilence(out, n, 0);
        return 0;
    }
    switch (state)
    {
    case kTransportPlaying:
        return static_cast<int>(ProcessPlay(out, n));
    case kTransportCueForward:
    case kTransportCueBackward:
    {
        // The time jumps in cue play, so the fades are placed at the shown time before every
        // block.
        m_dynamicControl->SetCurTimeSecond(GetCurTimeSecond());
        const uint32_t r = ProcessPlay(out, n);
        const float rate = m_outputRate.load(std::memory_order_acquire);
        const double piece = kCuePieceSeconds * rate;
        const uint32_t played = m_cuePlayed.load(std::memory_order_relaxed);
        // This mirrors the reader's jumps, which count in the same output frames. At 48000 a piece
        // is 24000 frames: after 24100 played, 100 are kept and 144000 frames (±3 s) are added to
        // the played count, so the shown time jumps with the material.
        if (played > piece)
        {
            m_cuePlayed.store(played - static_cast<uint32_t>(piece), std::memory_order_relaxed);
            const int64_t jump = static_cast<int64_t>(kCueJumpSeconds * rate);
            AddPlayedFrames(state == kTransportCueForward ? jump : -jump);
        }
        return static_cast<int>(r);
    }
    default: // kTransportPlayFrom or kTransportPlayTo
        return static_cast<int>(ProcessPreview(out, n, state));
    }
}

// With 300 frames left and n = 512, 300 are played, the other 212 are silenced from offset 300,
// and the preview ends. The result may fall short of remaining on an underrun.
uint32_t CAudioFilePlayerBase::ProcessPreview(float* const* out, uint32_t n, int previewState)
{
    const uint32_t remaining = m_previewRemaining.load(std::memory_order_acquire);
    if (remaining > n)
    {
        const uint32_t r = ProcessPlay(out, n);
        m_previewRemaining.store(remaining - n, std::memory_order_release);
        return r;
    }
    const uint32_t r = ProcessPlay(out, remaining);
    FillSilence(out, n - remaining, remaining);
    m_previewRemaining.store(0, std::memory_order_release);
    EndPreview(previewState);
    return r;
}

// The end of a preview, in the callback: the player goes idle and shows the
// time it returns to at once (a play-from preview goes back to where it began,
// a play-to preview stays where it was asked for); the seek that refills the
// ring and the notice are left to the reader thread.
void CAudioFilePlayerBase::EndPreview(int previewState)
{
    int expected = previewState;
    if (!m_transportState.compare_exchange_strong(expected, kTransportIdle, std::memory_order_acq_rel))
        return; // a command changed the state meanwhile
    const double target = previewState == kTransportPlayFrom ? m_previewStart.load(std::memory_order_acquire)
                                                             : GetCurTimeSecond();
    // The time shows the return point at once. Buffering keeps the callback silent until the
    // reader thread's seek refills the ring.
    SetTimeOrigin(target);
    m_buffering.store(true, std::memory_order_release);
    m_previewEndSeek.store(target, std::memory_order_release);
    m_previewEndNotice.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// CAudioFilePlayerPcmOutput

CAudioFilePlayerPcmOutput::CAudioFilePlayerPcmOutput(uint16_t channels)
    : CAudioFilePlayerBase(channels), m_ring(std::make_unique<CRingBufferPcm>(kRingFrames, m_channels)),
      m_readBuffer(std::make_unique<CSimpleBufferPcm>(kReadFrames, m_channels)),
      m_conversionBuffer(std::make_unique<CSimpleBufferPcm>(kConversionFrames, m_channels)),
      m_converter(std::make_unique<CRealTimeFsConverterPcmOutput>(m_channels))
{
    // Gives the read channels and the converter their setup for the default facts, so they are in
    // place before any source is bound.
    OnSourceBound();
    SetupConverter();
}

CAudioFilePlayerPcmOutput::~CAudioFilePlayerPcmOutput()
{
    // The reader thread uses the ring and the converter, so it must be joined here, before those
    // members are destroyed.
    StopThread(kStopBudgetMs);
}

// Under m_inputLock, so a reader step that holds the lock never sees the source change in the
// middle of its work.
void CAudioFilePlayerPcmOutput::ReplaceSource(CAudioPlayerInput* source)
{
    CScopedCriticalSection input(m_inputLock);
    m_source.store(source, std::memory_order_release);
}

// For example, a 6-channel source on a 2-channel player reads channels 0–1 into the read buffer
// and channels 2–5 into four scratch runs of kReadFrames floats.
void CAudioFilePlayerPcmOutput::OnSourceBound()
{
    // A source may have more channels than the player; it writes the extra
    // ones into scratch runs that are never played.
    const uint16_t sourceChannels = GetSourceFacts().channels;
    const size_t count = std::max<size_t>(sourceChannels, m_channels);
    const size_t extra = count - m_channels;
    m_extraChannelStorage.assign(extra * kReadFrames, 0.0f);
    m_readChannels.assign(count, nullptr);
    float** own = m_readBuffer->GetBufferPointer();
    for (uint16_t c = 0; c < m_channels; ++c)
        m_readChannels[c] = own[c];
    for (size_t c = 0; c < extra; ++c)
        m_readChannels[m_channels + c] = m_extraChannelStorage.data() + c * kReadFrames;
}

// When the pair of rates is refused, the old ratio and delay stay. The ratio is source frames per
// output frame: 44100 / 48000 = 0.91875. The controls get the converter's delay so the fades line
// up with its output.
void CAudioFilePlayerPcmOutput::SetupConverter()
{
    const uint32_t outputRate = static_cast<uint32_t>(m_outputRate.load(std::memory_order_acquire));
    if (!m_converter->SetSampleRates(m_sourceRate, outputRate))
        return;
    m_rateRatio = static_cast<double>(m_sourceRate) / outputRate;
    m_dynamicControl->SetDelayOffsetSeconds(m_converter->GetDelayOffsetSeconds());
}

double CAudioFilePlayerPcmOutput::SetCurTimeSecond(double seconds)
{
    return SeekInState(seconds, kKeepState);
}

// m_inputLock is taken before m_outputLock; the callback only try-locks m_outputLock, so it plays
// silence while the ring is reset. The time origin is where the source actually landed, not the
// time asked for. m_framesRead restarts the 1-bit fade-in, and the exhausted flag is asked afresh,
// since a seek back makes frames available again.
double CAudioFilePlayerPcmOutput::SeekInState(double seconds, int state)
{
    {
        CScopedCriticalSection input(m_inputLock);
        // Any seek supersedes the pending seek of a preview that just ended.
        m_previewEndSeek.store(kNoSeek, std::memory_order_release);
        CAudioPlayerInput* source = GetPlayerInput();
        if (source != nullptr)
        {
            const double reached = source->SetCurTimeSecond(ClampToRange(seconds, 0.0, GetTotalTime()));
            m_converter->Reset();
            m_cueWritten.store(0, std::memory_order_relaxed);
            {
                std::lock_guard<std::mutex> output(m_outputLock);
                m_buffering.store(true, std::memory_order_release);
                m_ring->QuickReset();
                SetTimeOrigin(reached);
                m_cuePlayed.store(0, std::memory_order_relaxed);
                // The fades follow the material, which starts where the
                // source landed.
                m_dynamicControl->SetCurTimeSecond(reached);
                if (state != kKeepState)
                    m_transportState.store(state, std::memory_order_release);
            }
            m_framesRead = 0;
            m_sourceExhausted.store(source->GetNumSamplesLeft() <= 0, std::memory_order_release);
        }
        else if (state != kKeepState)
        {
            m_transportState.store(state, std::memory_order_release);
        }
    }
    m_markerJumpTime.store(-1.0, std::memory_order_release);
    return GetCurTimeSecond();
}

double CAudioFilePlayerPcmOutput::GetBufferFilledPercent()
{
    return m_ring->GetBufferFilledPercent();
}

// The callback never blocks. It only tries m_outputLock, which a seek holds while it moves the
// ring.
int CAudioFilePlayerPcmOutput::Process(const float* const* in, float* const* out, uint32_t n)
{
    if (out == nullptr)
        return 0;
    CScopedPreferredMxcsr mxcsr;
    std::unique_lock<std::mutex> output(m_outputLock, std::try_to_lock);
    if (!output.owns_lock())
    {
        // A seek is moving the ring's indices: this block is silent.
        FillSilence(out, n, 0);
        return 0;
    }
    return CAudioFilePlayerBase::Process(in, out, n);
}

// A short read counts as an underrun. Setting m_buffering silences the next blocks until the
// reader has refilled the ring past kStartThreshold, or the source is exhausted.
uint32_t CAudioFilePlayerPcmOutput::ProcessPlay(float* const* out, uint32_t n)
{
    const uint32_t r = m_ring->ReadFromBuffer(out, n);
    m_dynamicControl->Process(out, r);
    AddPlayedFrames(r);
    m_cuePlayed.fetch_add(r, std::memory_order_relaxed);
    if (r < n)
        m_buffering.store(true, std::memory_order_release); // underrun
    return r;
}

void CAudioFilePlayerPcmOutput::FillSilence(float* const* out, uint32_t n, uint32_t offset)
{
    CPcmUtil::FillSilence(out, n, m_channels, offset);
}

// The end is reached when the ring holds at most one frame, the source is exhausted, and the
// player is playing or cueing forward. Cueing backward never reaches the end.
bool CAudioFilePlayerPcmOutput::ReachedEndOfAudioFile()
{
    if (GetPlayerInput() == nullptr || m_ring->GetBufferFilledSamples() > 1)
        return false;
    const int state = m_transportState.load(std::memory_order_acquire);
    return (state == kTransportPlaying || state == kTransportCueForward) &&
           m_sourceExhausted.load(std::memory_order_acquire);
}

// Refuses without a source or with a thread already running. The ring and counters are cleared
// first, so the thread starts from an empty ring in buffering mode.
bool CAudioFilePlayerPcmOutput::StartThread(int priority)
{
    if (GetPlayerInput() == nullptr || IsThreadRunning())
        return false;
    {
        std::lock_guard<std::mutex> output(m_outputLock);
        m_buffering.store(true, std::memory_order_release);
        m_ring->QuickReset();
        m_cuePlayed.store(0, std::memory_order_relaxed);
    }
    m_converter->Reset();
    m_cueWritten.store(0, std::memory_order_relaxed);
    m_framesRead = 0;
    return CThread::StartThread(priority);
}

// The exchange takes the pending seek once, so only one caller applies it. SeekInState takes
// m_inputLock again while it is held here.
void CAudioFilePlayerPcmOutput::SettlePreviewEnd()
{
    CScopedCriticalSection input(m_inputLock);
    const double t = m_previewEndSeek.exchange(kNoSeek, std::memory_order_acq_rel);
    if (!std::isnan(t))
        SetCurTimeSecond(t);
}

void CAudioFilePlayerPcmOutput::ServicePreviewEnd()
{
    SettlePreviewEnd();
    if (m_previewEndNotice.exchange(false, std::memory_order_acq_rel))
        NotifyAudioFileTransportStopped();
}

bool CAudioFilePlayerPcmOutput::SourceIsPreparing()
{
    CScopedCriticalSection input(m_inputLock);
    CAudioPlayerInput* source = GetPlayerInput();
    return source != nullptr && source->IsProcessingInternally();
}

bool CAudioFilePlayerPcmOutput::SourceReportsError()
{
    CScopedCriticalSection input(m_inputLock);
    CAudioPlayerInput* source = GetPlayerInput();
    return source != nullptr && source->AudioDataReadErrorOccured();
}

// While the source prepares itself, only preview ends are served. After the loop, the ring is
// emptied under m_outputLock so the callback plays nothing left over.
void CAudioFilePlayerPcmOutput::Run()
{
    while (!ThreadShouldExit() && SourceIsPreparing())
    {
        ServicePreviewEnd();
        Sleep(1);
    }
    while (!ThreadShouldExit())
    {
        ServicePreviewEnd();
        bool exitRequested = false;
        // SongEndProcess either returns after a short sleep, when playing continuously, or stops
        // the player, which ends this loop.
        while (ReachedEndOfAudioFile())
        {
            SongEndProcess();
            if (ThreadShouldExit())
            {
                exitRequested = true;
                break;
            }
        }
        if (exitRequested)
            break;
        if (GetPlayerInput() == nullptr)
        {
            // Dropped by a listener on this thread; the owner joins us.
            Sleep(1);
            continue;
        }
        // After a read error the thread drops the source and exits.
        if (SourceReportsError())
        {
            SongErrorProcess();
            break;
        }
        if (!m_ring->BufferWriteReady(kMinimumFreeFrames))
        {
            // The reader looks for room every millisecond instead of being
            // woken by the callback: a wake would put a system call into the
            // audio callback, which raises its slowest times
            // (PlayerReaderWakeBench).
            Sleep(1);
            continue;
        }
        // A failed write (no room planned, or nothing read) sleeps before retrying.
        if (!m_sourceExhausted.load(std::memory_order_acquire))
        {
            if (!WriteToBuffer())
                Sleep(1);
            continue;
        }
        {
            // Nothing more to come: let the callback play out what is
            // buffered. Asked again under the input lock, so that a seek that
            // has just moved the source keeps its buffering, and a source
            // whose length was not known yet is read once it is.
            CScopedCriticalSection input(m_inputLock);
            CAudioPlayerInput* source = GetPlayerInput();
            const bool exhausted = source == nullptr || source->GetNumSamplesLeft() <= 0;
            m_sourceExhausted.store(exhausted, std::memory_order_release);
            if (exhausted)
                m_buffering.store(false, std::memory_order_release);
        }
        Sleep(1);
    }
    std::lock_guard<std::mutex> output(m_outputLock);
    m_ring->QuickReset();
}

// When playing continuously, the thread waits here, and Run asks again, until a new source changes
// the state. Otherwise Stop goes idle and seeks to 0, and listeners are told.
void CAudioFilePlayerPcmOutput::SongEndProcess()
{
    if (GetContinuousPlayback())
    {
        // Idle with the ring drained until the owner loads the next song.
        Sleep(10);
        return;
    }
    Stop();
    NotifyAudioFileTransportStopped();
}

// Dropping the source makes every query answer as unbound. Run leaves its loop right after this.
void CAudioFilePlayerPcmOutput::SongErrorProcess()
{
    m_transportState.store(kTransportIdle, std::memory_order_release);
    ReplaceSource(nullptr);
    NotifyAudioFileTransportErrorOccured();
}

bool CAudioFilePlayerPcmOutput::WriteToBuffer()
{
    CScopedCriticalSection input(m_inputLock);
    CAudioPlayerInput* source = GetPlayerInput();
    if (source == nullptr)
        return false;

    // Cue play: after every half second of material written, the source
    // jumps by three seconds, forward or backward, without a ring reset.
    const int state = m_transportState.load(std::memory_order_acquire);
    const float outputRate = m_outputRate.load(std::memory_order_acquire);
    const double piece = kCuePieceSeconds * outputRate;
    // The jump uses the same piece count as the callback's m_cuePlayed, so the shown time jumps at
    // the same point in the material.
    if (state == kTransportCueForward || state == kTransportCueBackward)
    {
        const uint32_t written = m_cueWritten.load(std::memory_order_relaxed);
        if (written > piece)
        {
            const double step = state == kTransportCueForward ? kCueJumpSeconds : -kCueJumpSeconds;
            source->SetCurTimeSecond(ClampToRange(source->GetCurTimeSecond() + step, 0.0, GetTotalTime()));
            m_cueWritten.store(written - static_cast<uint32_t>(piece), std::memory_order_relaxed);
        }
    }

    // Plan at most kMaxBlockOutput device-rate frames and kReadFrames source
    // frames.
    const uint32_t limit = std::min(m_ring->GetBufferWriteReadySamples(), kMaxBlockOutput);
    // With 3000 frames of room within kMaxBlockOutput and a ratio of 0.91875, m = floor(3000 ×
    // 0.91875) = 2756 source frames. When converting, m is lowered by the integer part of the
    // ratio (at least 1) until the converter's output fits the room.
    uint32_t m = static_cast<uint32_t>(std::min<double>(kReadFrames, std::floor(limit * m_rateRatio)));
    const bool convert = m_converter->IsProcessRequired();
    if (convert)
    {
        const uint32_t step = std::max<uint32_t>(1, static_cast<uint32_t>(m_rateRatio));
        while (m > 0 && static_cast<uint32_t>(m_converter->GetOutputFrameCount(static_cast<int>(m))) > limit)
            m = m > step ? m - step : 0;
    }
    if (m == 0)
        return false;

    const uint32_t r = source->ReadAudioData(m_readChannels.data(), m, 0);
    // Nothing read: the exhausted flag is set from the frames left, so a source at its end
    // switches Run to playing out.
    if (r == 0)
    {
        m_sourceExhausted.store(source->GetNumSamplesLeft() <= 0, std::memory_order_release);
        return false;
    }

    float* const* read = m_readBuffer->GetBufferPointer();
    const uint16_t sourceChannels = GetSourceFacts().channels;
    for (uint16_t c = sourceChannels; c < m_channels; ++c)
    {
        // A mono song plays on both channels; a source without channels is
        // silent.
        if (sourceChannels == 1)
            std::memcpy(read[c], read[0], size_t{r} * sizeof(float));
        else
            std::memset(read[c], 0, size_t{r} * sizeof(float));
    }

    // The fade-in covers the first 512 frames since a start or seek: with m_framesRead 400 and r
    // 256, 112 frames are faded from position 400. The fade-out starts when fewer than 512 frames
    // remain: with 100 left after reading 256, the block covers fade positions 156 to 411, ending
    // 100 short of 512.
    if (GetSourceFacts().bitsPerSample == 1)
    {
        if (m_framesRead < kOneBitFadeFrames)
        {
            const uint32_t n = std::min(static_cast<uint32_t>(kOneBitFadeFrames - m_framesRead), r);
            CPcmUtil::FadeIn(read, read, n, m_channels, kOneBitFadeFrames, m_framesRead, 0);
        }
        const int64_t left = source->GetNumSamplesLeft();
        if (left < kOneBitFadeFrames)
            CPcmUtil::FadeOut(read, read, r, m_channels, kOneBitFadeFrames,
                              static_cast<int64_t>(kOneBitFadeFrames) - left - r, 0);
    }
    m_framesRead += r;

    // w counts output frames, and a negative converter result is taken as 0; m_cueWritten is kept
    // in output frames like m_cuePlayed.
    uint32_t w = r;
    if (convert)
    {
        CScopedPreferredMxcsr mxcsr;
        float* const* converted = m_conversionBuffer->GetBufferPointer();
        w = static_cast<uint32_t>(std::max(0, m_converter->Process(read, converted, static_cast<int>(r))));
        m_ring->WriteToBuffer(converted, w);
    }
    else
    {
        m_ring->WriteToBuffer(read, r);
    }
    m_cueWritten.fetch_add(w, std::memory_order_relaxed);

    const bool exhausted = source->GetNumSamplesLeft() <= 0;
    m_sourceExhausted.store(exhausted, std::memory_order_release);
    // The callback starts once the ring holds more than kStartThreshold frames, or at once when
    // nothing more will come.
    if (m_ring->GetBufferFilledSamples() > kStartThreshold || exhausted)
        m_buffering.store(false, std::memory_order_release);
    return true;
}
