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
};

// Sets the engine's preferred control word for the lifetime of the scope and
// restores the caller's word when it ends.
class CScopedPreferredMxcsr
{
public:
    CScopedPreferredMxcsr() : m_saved(_mm_getcsr()) { _mm_setcsr(CSystemUtil::GetPreferredMxcsr()); }
    ~CScopedPreferredMxcsr() { _mm_setcsr(m_saved); }

    CScopedPreferredMxcsr(const CScopedPreferredMxcsr&) = delete;
    CScopedPreferredMxcsr& operator=(const CScopedPreferredMxcsr&) = delete;

private:
    unsigned int m_saved;
};
