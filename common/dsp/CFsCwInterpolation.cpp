/*
 * Turns the base polyphase engine into a converter to an arbitrary, possibly non-integer output
 * rate. SetFilterCoeffs designs the oversampling filter with no decimation, then replaces the step
 * with a fixed-point one, so outputs that fall between two phases are blended from both.
 */
#include "common/dsp/CFsCwInterpolation.h"

#include "library/util/CSystemUtil.h"

#include <cmath>
#include <limits>

CFsCwInterpolation::CFsCwInterpolation(int channels) : CFscBase(channels) {}

bool CFsCwInterpolation::SetFilterCoeffs(int length, int sampleRate, float outputRate, int cutoffHz, int L,
                                         double gaindB)
{
    if (!(outputRate > 0.0f) || !std::isfinite(outputRate) || sampleRate < 1)
        return false;
    if (!CFscBase::SetFilterCoeffs(length, sampleRate, cutoffHz, L, 1, gaindB))
        return false;
    const double scale = static_cast<double>(1u << kFractionBits);
    // The step counts phases scaled by 2^kFractionBits: 48 kHz in, L = 4 and 96 kHz out give step
    // = 2 × scale, two whole phases and no fraction per output.
    double step = std::floor(scale * sampleRate * m_ram.oversampling / outputRate);
    // At least 1, so that the position always advances.
    step = std::fmin(std::fmax(step, 1.0), static_cast<double>(std::numeric_limits<uint32_t>::max()));
    m_ram.fractionBits = kFractionBits;
    m_ram.positionStep = static_cast<uint32_t>(step);
    Reset();
    return true;
}

int CFsCwInterpolation::Process(const float* const* in, float* const* out, int numInputFrames)
{
    return CSystemUtil::HasSSE() ? ProcessSSE(in, out, numInputFrames)
                                 : ProcessScalar(in, out, numInputFrames);
}

int CFsCwInterpolation::ProcessSSE(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedPreferredMxcsr mxcsr;
    return RunInterpolation(in, out, numInputFrames, CSimdLevel::Get());
}

int CFsCwInterpolation::ProcessScalar(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedPreferredMxcsr mxcsr;
    return RunInterpolation(in, out, numInputFrames, SimdLevel::Scalar);
}
