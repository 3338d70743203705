#pragma once

#include "common/dsp/CFscBase.h"

// Polyphase converter by the rational ratio L / M: every input sample spans
// L phases and every output advances M phases. The first output of a reset
// converter is computed right after the first input, from phase 0.
class CFsConverter : public CFscBase
{
public:
    explicit CFsConverter(int channels);

    int Process(const float* const* in, float* const* out, int numInputFrames) override;

    // The two implementations of Process; both run under the engine's
    // control word with rounding to nearest, and give the same results up to
    // float rounding order. Rounded toward zero, as the engine's word has
    // it, every partial sum of an output leans toward zero by a part of its
    // last step, in step with the signal: a tone's odd harmonics, which grow
    // with the size of the partial sums beside the output and so differed
    // from level to level; to nearest the roundings do not lean. The vector
    // one runs at the process's instruction-set level (CSimdLevel: AVX-512,
    // AVX2 with FMA, SSE2, or the plain form at the plain level).
    int ProcessSSE(const float* const* in, float* const* out, int numInputFrames);
    int ProcessScalar(const float* const* in, float* const* out, int numInputFrames);
};
