#pragma once

#include "common/dsp/CFscBase.h"

// Integer-factor oversampling filter: every input sample yields L outputs,
// in phase order.
class COversamplingFilter : public CFscBase
{
public:
    explicit COversamplingFilter(int channels);

    using CFscBase::SetFilterCoeffs;
    // The polyphase set-up with decimation factor 1.
    bool SetFilterCoeffs(int length, int inputRate, int cutoffHz, int factor, double gaindB);

    // Writes numInputFrames x L frames per channel and returns that number.
    // The vector form runs at the process's instruction-set level
    // (CSimdLevel); a half-band design runs its own form at every level.
    int Process(const float* const* in, float* const* out, int numInputFrames) override;
    int ProcessSSE(const float* const* in, float* const* out, int numInputFrames);
    int ProcessScalar(const float* const* in, float* const* out, int numInputFrames);

    int GetOutputFrameCount(int numInputFrames) const override;
};
