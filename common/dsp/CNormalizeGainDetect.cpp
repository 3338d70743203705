/*
 * Measures a song's absolute peak by running it through a PCM converter into a peak-detecting
 * sink, and turns that peak into a normalizing gain in dB. The base class holds the input, the
 * target rate, a cancel flag, the result and the peak, and `Finish` publishes them. The plain scan
 * drives the converter's loop and then rewinds the input. The facade picks a detector for each
 * pair of input and output rates and guards it with a mutex, so that `Cancel` and the progress
 * queries can come from other threads while `StartDetection` runs. `SetInputFile` must come before
 * `StartDetection`.
 */
#include "common/dsp/CNormalizeGainDetect.h"

#include "common/dsp/ConverterSet/CConverterSet.h"
#include "library/util/CThread.h"

#include <algorithm>
#include <cmath>

namespace
{
// How often the scan looks whether its source has finished work of its own
// before the scan starts.
constexpr int kInputReadyPollMs = 500;

// The largest magnitude over every channel's highest and lowest values; 0 for zero channels.
float ChannelPeak(CPeakValueDetectVirtualFile& sink, uint16_t channels)
{
    float peak = 0.0f;
    for (uint16_t c = 0; c < channels; ++c)
    {
        PeakChannelData data;
        sink.GetPeakData(&data, c);
        peak = std::max({peak, std::fabs(data.highestValue), std::fabs(data.lowestValue)});
    }
    return peak;
}
} // namespace

// ---------------------------------------------------------------------------
// Detector base

CNormalizeGainDetectProcessBase::CNormalizeGainDetectProcessBase() = default;

CNormalizeGainDetectProcessBase::~CNormalizeGainDetectProcessBase() = default;

bool CNormalizeGainDetectProcessBase::SetInputFile(CAudioPlayerInput* input, uint32_t rate)
{
    m_input = input;
    m_rate = rate;
    return input != nullptr;
}

void CNormalizeGainDetectProcessBase::WaitForFileToGetReady()
{
    if (m_input == nullptr)
        return;
    // Asks the input to favour its own processing, then polls every 500 ms until that work ends or
    // a cancel arrives.
    m_input->GiveInternalProcessPriority();
    while (!IsCancelled() && m_input->IsProcessingInternally())
        CThread::Sleep(kInputReadyPollMs);
}

void CNormalizeGainDetectProcessBase::Cancel()
{
    // Also cancels the converter, so that a scan loop already running stops at its next step.
    m_cancel.store(true, std::memory_order_release);
    if (CAudioFileConverterPcmOutput* converter = GetConverterPtr())
        converter->Cancel();
}

// Gives the gain that lifts the peak to full scale, less a 0.25 dB margin. For example, a peak of
// 0.5 gives 20 log10(2) = 6.02, so 5.77 dB, and a peak of 1.0 gives -0.25 dB. The negated test
// also sends zero, negative and NaN peaks to 0 dB.
float CNormalizeGainDetectProcessBase::AbsPeakValueToNormalizeGaindB(float peak)
{
    if (!(peak > 0.0f))
        return 0.0f;
    return static_cast<float>(20.0 * std::log10(1.0 / static_cast<double>(peak))) - 0.25f;
}

// The peak and 100% progress are stored only for a measurement; the result is always stored, and
// every other result returns a gain of 0.
double CNormalizeGainDetectProcessBase::Finish(int result, float peak, double gain)
{
    if (result == kNormalizeDetectMeasured)
    {
        m_peak.store(peak, std::memory_order_release);
        SetProgress(100.0);
    }
    m_result.store(result, std::memory_order_release);
    return result == kNormalizeDetectMeasured ? gain : 0.0;
}

// ---------------------------------------------------------------------------
// Plain scan

CNormalizeGainDetectPcm::CNormalizeGainDetectPcm() = default;

CNormalizeGainDetectPcm::~CNormalizeGainDetectPcm() = default;

bool CNormalizeGainDetectPcm::SetInputFile(CAudioPlayerInput* input, uint32_t rate)
{
    CNormalizeGainDetectProcessBase::SetInputFile(input, rate);
    // The old converter and sink are dropped before the null check, so a failed call leaves none
    // behind.
    m_converter.reset();
    m_peakSink.reset();
    if (input == nullptr)
        return false;
    const uint16_t channels = input->GetNumChannels();
    m_peakSink = std::make_unique<CPeakValueDetectVirtualFile>(rate, 32, channels);
    m_converter = std::make_unique<CAudioFileConverterPcmOutput>(channels);
    // A cancel that came before this converter existed is passed on to it.
    if (IsCancelled())
        m_converter->Cancel();
    return m_converter->SetAudioFiles(input, m_peakSink.get(), false);
}

bool CNormalizeGainDetectPcm::ScanWholeSong(float* peak, int* result, double progressFrom,
                                            double progressSpan)
{
    *peak = 0.0f;
    *result = kNormalizeDetectFailed;
    CAudioFileConverterPcmOutput* converter = m_converter.get();
    if (converter == nullptr || m_input == nullptr)
        return false;
    // The input and sink are bound again and the sink's peaks are cleared before each scan, so
    // that a second scan starts from the first sample with no old peaks.
    if (!converter->SetAudioFiles(m_input, m_peakSink.get(), false))
        return false;
    m_peakSink->Reset();
    if (!converter->PrepareRender(0))
        return false;
    if (!IsCancelled() && converter->PreProcess())
    {
        // Progress maps the converter's percent into progressFrom .. progressFrom + progressSpan;
        // with 0 and 100, 40% gives 40.
        while (!IsCancelled() && converter->MainProcessSingleLoop() > 0)
            SetProgress(progressFrom + progressSpan * converter->GetCurPositionPercent() / 100.0);
        if (!IsCancelled() && converter->GetFailure() == kConvertDone)
            converter->PostProcess();
    }
    // A cancel is reported as Cancelled only while the converter still reports kConvertDone;
    // otherwise the result stays Failed.
    if (converter->GetFailure() != kConvertDone)
        return false;
    if (IsCancelled())
    {
        *result = kNormalizeDetectCancelled;
        return false;
    }
    *peak = ChannelPeak(*m_peakSink, m_input->GetNumChannels());
    *result = kNormalizeDetectMeasured;
    return true;
}

void CNormalizeGainDetectPcm::Rewind()
{
    // Re-prepares the converter at sample 0 where it can, or else sets the input's position to 0
    // directly, so the input is left at its start.
    if (m_input == nullptr)
        return;
    if (m_converter != nullptr && m_converter->SetAudioFiles(m_input, m_peakSink.get(), false))
        m_converter->PrepareRender(0);
    else
        m_input->SetCurSamplePosition(0);
}

double CNormalizeGainDetectPcm::Process()
{
    SetProgress(0.0);
    if (m_input == nullptr || m_converter == nullptr)
        return Finish(kNormalizeDetectFailed, 0.0f, 0.0);
    if (IsCancelled())
        return Finish(kNormalizeDetectCancelled, 0.0f, 0.0);
    float peak = 0.0f;
    int result = kNormalizeDetectFailed;
    ScanWholeSong(&peak, &result, 0.0, 100.0);
    // Runs whether or not the scan measured anything.
    Rewind();
    if (result != kNormalizeDetectMeasured)
        return Finish(result, 0.0f, 0.0);

    float gain = AbsPeakValueToNormalizeGaindB(peak);
    // A song that already peaks between the target and full scale is left
    // as it is when nothing else changes it.
    if (m_input->GetSampleRate() == m_rate &&
        m_converter->GetDynamicControlParamsPtr()->GetDcCutMode() == 0 && gain <= 0.0f &&
        gain >= GetNormalizePeakLeveldB())
        gain = 0.0f;
    return Finish(kNormalizeDetectMeasured, peak, gain);
}

// ---------------------------------------------------------------------------
// Across a rate conversion

std::unique_ptr<CConverterPcmOutputDspBase>
CNormalizeGainDetectPcmFsConversion::CreateConvertPeakDetector(uint32_t inRate, uint32_t outRate,
                                                               uint16_t channels)
{
    // Returns null when the rates are equal or the converter has no mode for the pair.
    if (inRate == outRate || CAudioFileConverterPcmOutput::GetConvertModeIndex(inRate, outRate) < 0)
        return nullptr;
    return CreateConverterForRates(inRate, outRate, channels, true);
}

// ---------------------------------------------------------------------------
// Facade

CNormalizeGainDetect::CNormalizeGainDetect() = default;

CNormalizeGainDetect::~CNormalizeGainDetect() = default;

bool CNormalizeGainDetect::SetInputFile(CAudioPlayerInput* input, uint32_t outRate)
{
    {
        // The old detector is dropped under the lock, so the progress and converter queries never
        // reach a detector that is being replaced.
        std::lock_guard<std::mutex> guard(m_lock);
        m_detector.reset();
    }
    if (input == nullptr)
        return false;
    const uint32_t inRate = input->GetSampleRate();
    // Inputs at or above kOneBitRate are refused, and no detector is left in place.
    if (inRate >= kOneBitRate)
        return false;

    std::unique_ptr<CNormalizeGainDetectProcessBase> detector;
    uint32_t rate = outRate;
    // Equal rates, an output at or above kOneBitRate (scanned at the input's rate) and VBR inputs
    // all take the plain scan; every other case goes through the rate conversion.
    if (outRate == inRate)
        detector = std::make_unique<CNormalizeGainDetectPcm>();
    else if (outRate >= kOneBitRate)
    {
        detector = std::make_unique<CNormalizeGainDetectPcm>();
        rate = inRate;
    }
    else if (input->IsVBR())
        detector = std::make_unique<CNormalizeGainDetectPcm>();
    else
        detector = std::make_unique<CNormalizeGainDetectPcmFsConversion>();

    if (m_cancelled.load(std::memory_order_acquire))
        detector->Cancel();
    // Set-up runs outside the lock, so a Cancel from another thread is not held up by it.
    const bool ok = detector->SetInputFile(input, rate);
    std::lock_guard<std::mutex> guard(m_lock);
    m_detector = std::move(detector);
    // A cancel that came while the detector was being made.
    if (m_cancelled.load(std::memory_order_acquire))
        m_detector->Cancel();
    return ok;
}

double CNormalizeGainDetect::StartDetection()
{
    CNormalizeGainDetectProcessBase* detector;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only the pointer is taken under the lock; Process runs without it, so Cancel and
        // GetProgressPercent can take the lock meanwhile.
        detector = m_detector.get();
    }
    if (detector == nullptr)
    {
        m_result.store(kNormalizeDetectFailed, std::memory_order_release);
        return 0.0;
    }
    if (m_cancelled.load(std::memory_order_acquire))
    {
        m_result.store(kNormalizeDetectCancelled, std::memory_order_release);
        return 0.0;
    }
    detector->WaitForFileToGetReady();
    const double gain = detector->Process();
    m_result.store(detector->GetResult(), std::memory_order_release);
    m_peak.store(detector->GetPeakValue(), std::memory_order_release);
    return gain;
}

void CNormalizeGainDetect::Cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_detector != nullptr)
        m_detector->Cancel();
}

void CNormalizeGainDetect::ClearCancel()
{
    // Clears the facade's flag only: a detector that was already cancelled stays cancelled until
    // SetInputFile makes a new one.
    m_cancelled.store(false, std::memory_order_release);
}

double CNormalizeGainDetect::GetProgressPercent() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_detector != nullptr ? m_detector->GetProgressPercent() : 0.0;
}

CAudioFileConverterPcmOutput* CNormalizeGainDetect::GetConverterPtr()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_detector != nullptr ? m_detector->GetConverterPtr() : nullptr;
}
