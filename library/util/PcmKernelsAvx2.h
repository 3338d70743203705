#pragma once

#include "library/util/CSimdLevel.h"

#include <cstddef>
#include <cstdint>

// The AVX2 (and AVX-512) forms of CPcmUtil's stream and integer/float
// conversions, for CPcmUtil alone. Each converts the leading frames it can
// in whole vectors, within the n frames given (it reads and writes nothing
// beyond them), and returns how many; the caller converts the rest with its
// SSE2 form. Widths are 16, 24 or 32 bits. Call them only where the
// process's instruction-set level (CSimdLevel) is AVX2 or above, the
// AVX-512 form only at AVX512; the float forms expect the caller's preferred
// control word.
namespace PcmKernelsAvx2
{
// Whether a path at `level` may call the kernels below.
inline bool Available(SimdLevel level)
{
    return level >= SimdLevel::AVX2;
}

// The planar side holds left-justified integers or float samples (the
// integer times 2^-31, converted as IntToFloat and FloatToInt do).
size_t DecodeMono(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst, size_t n);
size_t DecodeMono(unsigned bits, bool msb, const unsigned char* bytes, float* dst, size_t n);
size_t DecodeStereo(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst0, int32_t* dst1,
                    size_t n);
size_t DecodeStereo(unsigned bits, bool msb, const unsigned char* bytes, float* dst0, float* dst1, size_t n);
size_t EncodeMono(unsigned bits, bool msb, const int32_t* src, unsigned char* bytes, size_t n);
size_t EncodeMono(unsigned bits, bool msb, const float* src, unsigned char* bytes, size_t n);
size_t EncodeStereo(unsigned bits, bool msb, const int32_t* src0, const int32_t* src1, unsigned char* bytes,
                    size_t n);
size_t EncodeStereo(unsigned bits, bool msb, const float* src0, const float* src1, unsigned char* bytes,
                    size_t n);

// The AVX-512 (F and BW) forms of EncodeStereo: sixteen frames at a time,
// the bytes of the AVX2 form. Only at the AVX512 level.
size_t EncodeStereoAvx512(unsigned bits, bool msb, const int32_t* src0, const int32_t* src1,
                          unsigned char* bytes, size_t n);
size_t EncodeStereoAvx512(unsigned bits, bool msb, const float* src0, const float* src1, unsigned char* bytes,
                          size_t n);
// The AVX-512 forms of DecodeStereo: sixteen frames at a time, the samples
// of the AVX2 form. Only at the AVX512 level.
size_t DecodeStereoAvx512(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst0, int32_t* dst1,
                          size_t n);
size_t DecodeStereoAvx512(unsigned bits, bool msb, const unsigned char* bytes, float* dst0, float* dst1,
                          size_t n);

// The largest absolute value of the leading samples it takes and *acc (NaN
// samples ignored), into *acc; AVX-512 at the AVX512 level, else AVX2.
size_t MaxAbs(bool avx512, const float* samples, size_t n, float* acc);

// out = in x 2^-31.
size_t IntToFloat(const int32_t* in, float* out, size_t n);
// out = in x 2^31 truncated, limited to +-2147483647, NaN to -2147483647.
size_t FloatToInt(const float* in, int32_t* out, size_t n);
} // namespace PcmKernelsAvx2
