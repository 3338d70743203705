/*
 * Applies per-channel DC cut, gain, pan and fade to float buffers on an audio thread, while other
 * threads change the settings and read peak levels without blocking it. Setters edit a
 * mutex-guarded model and publish a copy through a three-slot exchange; the audio thread adopts
 * the newest copy at the start of each Process. Resets and seeks travel separately, as a request
 * counter and a pending seek time, which Process picks up before filtering. Peak levels are raised
 * by the audio thread and read and cleared by callers.
 */
#include "common/dsp/CDynamicControl.h"

#include "library/util/CPcmUtil.h"
#include "library/util/CSystemUtil.h"

#include <cmath>
#include <limits>

// Lock-free atomics mean the audio thread never waits on a lock when taking a seek or storing a
// peak.
static_assert(std::atomic<double>::is_always_lock_free, "the seek request must be lock-free");
static_assert(std::atomic<float>::is_always_lock_free, "peak levels must be lock-free");

namespace
{
// NaN marks no pending seek; SetCurTimeSecond turns a NaN request into 0, so a request cannot be
// mistaken for none.
constexpr double kNoPendingSeek = std::numeric_limits<double>::quiet_NaN();

// Counts above kMaxChannels become kMaxChannels; smaller counts are kept as given.
uint16_t ClampControlChannels(uint16_t channels)
{
    return channels > CDynamicControl::kMaxChannels ? CDynamicControl::kMaxChannels : channels;
}
} // namespace

CDynamicControl::Settings::Settings(uint16_t channels)
    : gain(channels), pan(channels), dcCutMode(0), fade(channels)
{
}

// Back is slot 0, middle slot 1 without the fresh flag, front slot 2, so the audio thread runs on
// slot 2's default settings until the first Publish.
CDynamicControl::CDynamicControl(uint16_t channels)
    : m_channels(ClampControlChannels(channels)), m_model(m_channels),
      m_backSlot(0), m_slots{Settings(m_channels), Settings(m_channels), Settings(m_channels)},
      m_middleSlot(1), m_resetRequests(0), m_pendingSeek(kNoPendingSeek), m_frontSlot(2),
      m_resetRequestsSeen(0), m_dcCut(m_channels), m_fade(m_channels)
{
    for (auto& level : m_peakLevels)
        level.store(kNoPeakLevel, std::memory_order_relaxed);
}

CDynamicControl::~CDynamicControl() = default;

// Three slots: the setters fill the back slot and swap it with the middle one,
// marking it fresh; the audio thread swaps its front slot with a fresh middle
// one. Neither ever touches a slot the other owns.
void CDynamicControl::Publish()
{
    // Every caller holds m_writeLock, so only one thread writes the back slot at a time.
    m_slots[m_backSlot] = m_model;
    // For example, back 0 and middle 1 give middle 0 | fresh and back 1. If the audio thread has
    // not yet taken it, the next Publish overwrites slot 1 and flags it instead, so only the
    // newest settings survive.
    m_backSlot = m_middleSlot.exchange(m_backSlot | kFreshSlot, std::memory_order_acq_rel) & kSlotMask;
}

void CDynamicControl::TakeSettings()
{
    // A relaxed load is a cheap test; the acq_rel exchange below is what makes the slot's contents
    // visible.
    if ((m_middleSlot.load(std::memory_order_relaxed) & kFreshSlot) != 0)
    {
        // The front index goes in without the flag, which marks the middle slot as consumed: front
        // 2, middle 0 | fresh becomes front 0, middle 2.
        m_frontSlot = m_middleSlot.exchange(m_frontSlot, std::memory_order_acq_rel) & kSlotMask;
        const Settings& s = m_slots[m_frontSlot];
        m_dcCut.SetSampleRate(s.fade.GetSampleRate());
        m_dcCut.SetDcCutMode(s.dcCutMode);
        m_fade.AdoptSettings(s.fade);
    }
    // Each Reset bumps the counter, and a change since the last look resets the DC cut state once,
    // however many resets came in between.
    const uint32_t resets = m_resetRequests.load(std::memory_order_acquire);
    if (resets != m_resetRequestsSeen)
    {
        m_resetRequestsSeen = resets;
        m_dcCut.Reset();
    }
    if (!std::isnan(m_pendingSeek.load(std::memory_order_relaxed)))
    {
        // The exchange takes the request and clears it together, so a seek stored in between is
        // kept for the next call.
        const double seconds = m_pendingSeek.exchange(kNoPendingSeek, std::memory_order_acq_rel);
        if (!std::isnan(seconds))
            m_fade.SetCurTimeSecond(seconds);
    }
}

float CDynamicControl::SetGaindB(float dB)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const float stored = m_model.gain.SetGaindB(dB);
    Publish();
    return stored;
}

float CDynamicControl::SetPan(float pan)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const float stored = m_model.pan.SetPan(pan);
    Publish();
    return stored;
}

int CDynamicControl::SetDcCutMode(int mode)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    m_model.dcCutMode = mode;
    Publish();
    return mode;
}

void CDynamicControl::SetFadeParams(int fadeInType, float fadeInSeconds, int fadeOutType,
                                    float fadeOutSeconds)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    m_model.fade.SetFadeInType(fadeInType);
    m_model.fade.SetFadeInTimeSecond(fadeInSeconds);
    m_model.fade.SetFadeOutType(fadeOutType);
    m_model.fade.SetFadeOutTimeSecond(fadeOutSeconds);
    Publish();
}

// Getters read the model, that is, the latest values set, which the audio thread may not have
// adopted yet.
float CDynamicControl::GetGaindB() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_model.gain.GetGaindB();
}

float CDynamicControl::GetPan() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_model.pan.GetPan();
}

int CDynamicControl::GetDcCutMode() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_model.dcCutMode;
}

void CDynamicControl::GetFadeParams(int* fadeInType, float* fadeInSeconds, int* fadeOutType,
                                    float* fadeOutSeconds) const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (fadeInType != nullptr)
        *fadeInType = m_model.fade.GetFadeInType();
    if (fadeInSeconds != nullptr)
        *fadeInSeconds = static_cast<float>(m_model.fade.GetFadeInTimeSecond());
    if (fadeOutType != nullptr)
        *fadeOutType = m_model.fade.GetFadeOutType();
    if (fadeOutSeconds != nullptr)
        *fadeOutSeconds = static_cast<float>(m_model.fade.GetFadeOutTimeSecond());
}

uint32_t CDynamicControl::SetSampleRate(uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const uint32_t stored = m_model.fade.SetSampleRate(rate);
    Publish();
    return stored;
}

double CDynamicControl::SetTotalTimeSecond(double seconds)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const double stored = m_model.fade.SetTotalTimeSecond(seconds);
    Publish();
    return stored;
}

double CDynamicControl::SetCurTimeSecond(double seconds)
{
    m_pendingSeek.store(std::isnan(seconds) ? 0.0 : seconds, std::memory_order_release);
    return seconds;
}

double CDynamicControl::SetDelayOffsetSeconds(double seconds)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const double stored = m_model.fade.SetDelayOffsetSecond(seconds);
    Publish();
    return stored;
}

// Peaks are measured after all stages, on the buffers as they leave.
uint32_t CDynamicControl::Process(float* const* buffers, uint32_t n)
{
    CScopedPreferredMxcsr mxcsr;
    TakeSettings();
    const Settings& s = m_slots[m_frontSlot];
    m_dcCut.Process(buffers, n);
    s.gain.Process(buffers, n);
    if (!m_panBypassed.load(std::memory_order_relaxed))
        s.pan.Process(buffers, n);
    m_fade.Process(buffers, n);
    if (buffers != nullptr)
    {
        for (uint16_t c = 0; c < m_channels; ++c)
        {
            if (buffers[c] != nullptr)
                RaisePeak(c, CPcmUtil::GetPeakLeveldB(buffers[c], n));
        }
    }
    return n;
}

uint32_t CDynamicControl::Process(const float* const* in, float* const* out, uint32_t n)
{
    CPcmUtil::Copy(in, out, n, m_channels, 0, 0);
    return Process(out, n);
}

void CDynamicControl::RaisePeak(uint16_t channel, float level)
{
    std::atomic<float>& peak = m_peakLevels[channel];
    float current = peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads current, so the loop ends once the stored peak is
    // at least level.
    while (level > current && !peak.compare_exchange_weak(current, level, std::memory_order_relaxed))
    {
    }
}

float CDynamicControl::GetPeakLeveldB(int channel)
{
    if (channel < 0 || channel >= m_channels)
        return kNoPeakLevel;
    // Reading clears the level, so each call reports the peak since the previous read.
    return m_peakLevels[channel].exchange(kNoPeakLevel, std::memory_order_relaxed);
}

void CDynamicControl::ResetPeakLeveldB()
{
    for (uint16_t c = 0; c < m_channels; ++c)
        m_peakLevels[c].store(kNoPeakLevel, std::memory_order_relaxed);
}

// Only the DC cut state is reset, and only when the audio thread next takes settings; gain, pan
// and fade state are untouched.
void CDynamicControl::Reset()
{
    m_resetRequests.fetch_add(1, std::memory_order_release);
    for (auto& level : m_peakLevels)
        level.store(kNoPeakLevel, std::memory_order_relaxed);
}

int64_t CDynamicControl::GetFadeInStopSample() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_model.fade.GetFadeInStopSample();
}

int64_t CDynamicControl::GetFadeOutStartSample() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_model.fade.GetFadeOutStartSample();
}

bool CDynamicControl::DirectModeIsSuggested() const
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    // Fade settings are not consulted.
    return m_model.gain.GetGaindB() == 0.0f && m_model.pan.GetPan() == 0.0f && m_model.dcCutMode == 0;
}
