#pragma once

#include "library/util/CSimdLevel.h"

#include <xmmintrin.h>

// Processor facts the vector code relies on.
class CSystemUtil
{
public:
    // Whether the vector forms of SSE2 may run: x86-64 processors always
    // have it, so this is false only where the process's instruction-set
    // level has been lowered to the plain forms (CSimdLevel).
    static bool HasSSE() { return CSimdLevel::Get() >= SimdLevel::SSE2; }

    // The floating-point control word of the engine's vector code: all six
    // exception masks set, denormals-are-zero and flush-to-zero on, rounding
    // toward zero.
    static unsigned int GetPreferredMxcsr() { return 0xFFC0u; }
    // The preferred word with rounding to nearest instead: for the few
    // kernels whose results must not lean toward zero (FirKernels'
    // half-band runs).
    static unsigned int GetNearestRoundingMxcsr() { return GetPreferredMxcsr() & ~0x6000u; }
};

// Sets a floating-point control word for the lifetime of the scope and
// restores the caller's word when it ends.
class CScopedMxcsr
{
public:
    explicit CScopedMxcsr(unsigned int word) : m_saved(_mm_getcsr()) { _mm_setcsr(word); }
    ~CScopedMxcsr() { _mm_setcsr(m_saved); }

    CScopedMxcsr(const CScopedMxcsr&) = delete;
    CScopedMxcsr& operator=(const CScopedMxcsr&) = delete;

private:
    unsigned int m_saved;
};

// The engine's preferred control word for the lifetime of the scope.
class CScopedPreferredMxcsr : public CScopedMxcsr
{
public:
    CScopedPreferredMxcsr() : CScopedMxcsr(CSystemUtil::GetPreferredMxcsr()) {}
};
