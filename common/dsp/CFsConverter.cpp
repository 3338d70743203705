/*
 * Runs each block of the rational-ratio converter through the base class's polyphase engine. It
 * takes the vector form when the processor reports SSE and the plain form otherwise, and runs both
 * under a control word that rounds to nearest.
 */
#include "common/dsp/CFsConverter.h"

#include "library/util/CSystemUtil.h"

CFsConverter::CFsConverter(int channels) : CFscBase(channels) {}

int CFsConverter::Process(const float* const* in, float* const* out, int numInputFrames)
{
    return CSystemUtil::HasSSE() ? ProcessSSE(in, out, numInputFrames)
                                 : ProcessScalar(in, out, numInputFrames);
}

int CFsConverter::ProcessSSE(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedMxcsr mxcsr(CSystemUtil::GetNearestRoundingMxcsr());
    return RunConverter(in, out, numInputFrames, CSimdLevel::Get());
}

int CFsConverter::ProcessScalar(const float* const* in, float* const* out, int numInputFrames)
{
    CScopedMxcsr mxcsr(CSystemUtil::GetNearestRoundingMxcsr());
    // The plain level is passed explicitly, so this path never uses vector kernels, even on a
    // processor that has them.
    return RunConverter(in, out, numInputFrames, SimdLevel::Scalar);
}
