/*
 * An integer-factor oversampler on the polyphase base, set up with a decimation of 1. It runs the
 * oversampling loop at the process's SIMD level where SSE is present, or at the scalar level where
 * it is not. Either way the preferred MXCSR is held for the call.
 */
#include "common/dsp/COversamplingFilter.h"

#include "library/util/CSystemUtil.h"

#include <algorithm>
#include <limits>

COversamplingFilter::COversamplingFilter(int channels) : CFscBase(channels) {}

bool COversamplingFilter::SetFilterCoeffs(int length, int inputRate, int cutoffHz, int factor, double gaindB)
{
    return CFscBase::SetFilterCoeffs(length, inputRate, cutoffHz, factor, 1, gaindB);
}

int COversamplingFilter::Process(const float* const* in, float* const* out, int numInputFrames)
{
    return CSystemUtil::HasSSE() ? ProcessSSE(in, out, numInputFrames)
                                 : ProcessScalar(in, out, numInputFrames);
}

int COversamplingFilter::ProcessSSE(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedPreferredMxcsr mxcsr;
    return RunOversampling(in, out, numInputFrames, CSimdLevel::Get());
}

int COversamplingFilter::ProcessScalar(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedPreferredMxcsr mxcsr;
    return RunOversampling(in, out, numInputFrames, SimdLevel::Scalar);
}

int COversamplingFilter::GetOutputFrameCount(int numInputFrames) const
{
    if (numInputFrames <= 0)
        return 0;
    // Computed in 64 bits and clamped, so 2^30 frames at L = 4 (2^32) give INT_MAX instead of
    // wrapping; zero or negative input gives 0.
    const uint64_t count = static_cast<uint64_t>(numInputFrames) * m_ram.oversampling;
    return static_cast<int>(std::min<uint64_t>(count, std::numeric_limits<int>::max()));
}
