#pragma once

#include "library/util/CSimdLevel.h"
#include "library/util/CSystemUtil.h"

#include <immintrin.h>
#include <xmmintrin.h>

#include <cstdint>

// Dot products shared by the filter stages. `x` is a contiguous window of
// history, oldest sample first; `c` holds the taps in the same order.
//
// Every kernel is written for one instruction-set level and named after it
// (Scalar, SSE, Avx for AVX2 with FMA, Avx512 for AVX-512); the dispatchers
// (DotWindows, HalfBandRun) take the level to run at, which the caller keeps
// within the process's level (CSimdLevel), and call the kernels of that
// level only.
namespace FirKernels
{
// Adds the four partial sums as (s3 + s1) + (s2 + s0).
inline float HorizontalSum(__m128 a)
{
    const __m128 high = _mm_movehl_ps(a, a);               // s2 s3 . .
    const __m128 pairs = _mm_add_ps(a, high);              // s0+s2 s1+s3 . .
    const __m128 odd = _mm_shuffle_ps(pairs, pairs, 0x55); // s1+s3
    return _mm_cvtss_f32(_mm_add_ss(odd, pairs));
}

// The sum of c[k] x[k] over k < taps (a multiple of 4) in the order of the
// AVX-512 form (DotGridAvx512), its sixteen-lane partial sums a0 and a1 held
// in four registers each: thirty-two taps at a time, taps k + 0..15 into a0
// and k + 16..31 into a1, then sixteen into a0, the last 4 to 12 into a1;
// the two added, folded lane l + 8 onto l and l + 4 onto l, and the last
// four added as HorizontalSum adds them. Every product is rounded before it
// is added (no fused multiply-add at this level). Thirty-two partial sums
// keep each small beside the output, so that their roundings stay as small
// as the AVX-512 form's (four partial sums, rounded at a quarter of the
// output's size, left a tone's odd harmonics 24 dB above the other forms'),
// and eight independent chains keep the adder busy. SSE2 level.
inline float DotSSE(const float* c, const float* x, uint32_t taps)
{
    __m128 a0[4], a1[4];
    for (uint32_t j = 0; j < 4; ++j)
        a0[j] = a1[j] = _mm_setzero_ps();
    const auto add = [c, x](__m128* a, uint32_t k, uint32_t quads)
    {
        for (uint32_t j = 0; j < quads; ++j)
            a[j] = _mm_add_ps(a[j], _mm_mul_ps(_mm_loadu_ps(c + k + 4 * j), _mm_loadu_ps(x + k + 4 * j)));
    };
    uint32_t k = 0;
    for (; k + 32 <= taps; k += 32)
    {
        add(a0, k, 4);
        add(a1, k + 16, 4);
    }
    if (k + 16 <= taps)
    {
        add(a0, k, 4);
        k += 16;
    }
    add(a1, k, (taps - k) / 4);
    const __m128 half0 = _mm_add_ps(_mm_add_ps(a0[0], a1[0]), _mm_add_ps(a0[2], a1[2]));
    const __m128 half1 = _mm_add_ps(_mm_add_ps(a0[1], a1[1]), _mm_add_ps(a0[3], a1[3]));
    return HorizontalSum(_mm_add_ps(half0, half1));
}

// Two dot products over the same window, each formed as DotSSE forms it.
inline void Dot2SSE(const float* c0, const float* c1, const float* x, uint32_t taps, float& y0, float& y1)
{
    y0 = DotSSE(c0, x, taps);
    y1 = DotSSE(c1, x, taps);
}

// The same sum without vector instructions, in the same order, so that both
// forms give the same results.
inline float DotScalar(const float* c, const float* x, uint32_t taps)
{
    float a0[16] = {}, a1[16] = {};
    const auto add = [c, x](float* a, uint32_t k, uint32_t lanes)
    {
        for (uint32_t l = 0; l < lanes; ++l)
            a[l] += c[k + l] * x[k + l];
    };
    uint32_t k = 0;
    for (; k + 32 <= taps; k += 32)
    {
        add(a0, k, 16);
        add(a1, k + 16, 16);
    }
    if (k + 16 <= taps)
    {
        add(a0, k, 16);
        k += 16;
    }
    add(a1, k, taps - k);
    float q[4];
    for (uint32_t l = 0; l < 4; ++l)
        q[l] = ((a0[l] + a1[l]) + (a0[l + 8] + a1[l + 8])) +
               ((a0[l + 4] + a1[l + 4]) + (a0[l + 12] + a1[l + 12]));
    return (q[1] + q[3]) + (q[0] + q[2]);
}

// The sum of c[k] x[k] over k < taps (a multiple of 4), sixteen taps at a
// time in two partial sums of eight with fused multiply-adds, then eight,
// then four. AVX2 level.
__attribute__((target("avx2,fma"))) inline float DotAvx(const float* c, const float* x, uint32_t taps)
{
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    uint32_t k = 0;
    for (; k + 16 <= taps; k += 16)
    {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(c + k), _mm256_loadu_ps(x + k), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(c + k + 8), _mm256_loadu_ps(x + k + 8), a1);
    }
    if (k + 8 <= taps)
    {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(c + k), _mm256_loadu_ps(x + k), a0);
        k += 8;
    }
    const __m256 a = _mm256_add_ps(a0, a1);
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    if (k < taps)
        s = _mm_fmadd_ps(_mm_loadu_ps(c + k), _mm_loadu_ps(x + k), s);
    return HorizontalSum(s);
}

// Dot products of one set of taps c over kWindows windows x[w]: y[w] = the
// sum of c[k] x[w][k] over k < taps (a multiple of 4). Every tap is loaded
// once for all windows, so that a converter whose outputs share a phase
// reads its coefficients once for all of them. Each sum is formed in
// DotAvx's order, so that every result equals DotAvx's over its window bit
// for bit. AVX2 level; up to 4 windows, which keep their partial sums in
// registers.
template <uint32_t kWindows>
__attribute__((target("avx2,fma"))) inline void DotWindowsAvx(const float* c, const float* const* x,
                                                              uint32_t taps, float* y)
{
    static_assert(kWindows >= 1 && kWindows <= 4, "two partial sums per window must fit the registers");
    __m256 a0[kWindows], a1[kWindows];
#pragma GCC unroll 4
    for (uint32_t w = 0; w < kWindows; ++w)
        a0[w] = a1[w] = _mm256_setzero_ps();
    uint32_t k = 0;
    for (; k + 16 <= taps; k += 16)
    {
        const __m256 c0 = _mm256_loadu_ps(c + k);
        const __m256 c1 = _mm256_loadu_ps(c + k + 8);
#pragma GCC unroll 4
        for (uint32_t w = 0; w < kWindows; ++w)
        {
            a0[w] = _mm256_fmadd_ps(c0, _mm256_loadu_ps(x[w] + k), a0[w]);
            a1[w] = _mm256_fmadd_ps(c1, _mm256_loadu_ps(x[w] + k + 8), a1[w]);
        }
    }
    const bool eight = k + 8 <= taps;
    const __m256 c0 = eight ? _mm256_loadu_ps(c + k) : _mm256_setzero_ps();
    const __m128 c4 = k + (eight ? 8 : 0) < taps ? _mm_loadu_ps(c + k + (eight ? 8 : 0)) : _mm_setzero_ps();
#pragma GCC unroll 4
    for (uint32_t w = 0; w < kWindows; ++w)
    {
        uint32_t at = k;
        if (eight)
        {
            a0[w] = _mm256_fmadd_ps(c0, _mm256_loadu_ps(x[w] + at), a0[w]);
            at += 8;
        }
        const __m256 a = _mm256_add_ps(a0[w], a1[w]);
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
        if (at < taps)
            sum = _mm_fmadd_ps(c4, _mm_loadu_ps(x[w] + at), sum);
        y[w] = HorizontalSum(sum);
    }
}

// The sums of kTapSets sets of taps c[t] over kWindows windows x[w] with
// AVX-512: y[t kWindows + w] = the sum of c[t][k] x[w][k] over k < taps (a
// multiple of 4), every tap set and every window loaded once for all the sums
// that use it. Each sum runs thirty-two taps at a time in two partial sums
// of sixteen, then sixteen into the first, then the last 4 to 12 taps
// through a masked load into the second; the two added, the upper half
// folded onto the lower down to four lanes, and those added as HorizontalSum
// adds them. So every result depends on its own taps and window only, not on
// how many were computed together. AVX-512 level; up to 8 sums.
// (GCC 12's AVX-512 headers fill unused lanes from a deliberately undefined
// value and warn about it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
template <uint32_t kTapSets, uint32_t kWindows>
__attribute__((target("avx512f"))) inline void DotGridAvx512(const float* const* c, const float* const* x,
                                                             uint32_t taps, float* y)
{
    constexpr uint32_t kSums = kTapSets * kWindows;
    static_assert(kSums >= 1 && kSums <= 8, "two partial sums per sum must fit the registers");
    __m512 a0[kSums], a1[kSums];
#pragma GCC unroll 8
    for (uint32_t s = 0; s < kSums; ++s)
        a0[s] = a1[s] = _mm512_setzero_ps();
    uint32_t k = 0;
    for (; k + 32 <= taps; k += 32)
    {
#pragma GCC unroll 2
        for (uint32_t t = 0; t < kTapSets; ++t)
        {
            const __m512 c0 = _mm512_loadu_ps(c[t] + k);
            const __m512 c1 = _mm512_loadu_ps(c[t] + k + 16);
#pragma GCC unroll 8
            for (uint32_t w = 0; w < kWindows; ++w)
            {
                const uint32_t s = t * kWindows + w;
                a0[s] = _mm512_fmadd_ps(c0, _mm512_loadu_ps(x[w] + k), a0[s]);
                a1[s] = _mm512_fmadd_ps(c1, _mm512_loadu_ps(x[w] + k + 16), a1[s]);
            }
        }
    }
    if (k + 16 <= taps)
    {
#pragma GCC unroll 2
        for (uint32_t t = 0; t < kTapSets; ++t)
        {
            const __m512 c0 = _mm512_loadu_ps(c[t] + k);
#pragma GCC unroll 8
            for (uint32_t w = 0; w < kWindows; ++w)
                a0[t * kWindows + w] = _mm512_fmadd_ps(c0, _mm512_loadu_ps(x[w] + k), a0[t * kWindows + w]);
        }
        k += 16;
    }
    if (k < taps)
    {
        const __mmask16 m = static_cast<__mmask16>((1u << (taps - k)) - 1);
#pragma GCC unroll 2
        for (uint32_t t = 0; t < kTapSets; ++t)
        {
            const __m512 c1 = _mm512_maskz_loadu_ps(m, c[t] + k);
#pragma GCC unroll 8
            for (uint32_t w = 0; w < kWindows; ++w)
                a1[t * kWindows + w] =
                    _mm512_fmadd_ps(c1, _mm512_maskz_loadu_ps(m, x[w] + k), a1[t * kWindows + w]);
        }
    }
#pragma GCC unroll 8
    for (uint32_t s = 0; s < kSums; ++s)
    {
        const __m512 a = _mm512_add_ps(a0[s], a1[s]);
        const __m256 half = _mm512_castps512_ps256(_mm512_add_ps(a, _mm512_shuffle_f32x4(a, a, 0x4e)));
        y[s] = HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(half), _mm256_extractf128_ps(half, 1)));
    }
}
#pragma GCC diagnostic pop

// Where the windows of the sums lie at one offset s (0 to 15) from a 64-byte
// line, their dot products with AVX-512 from aligned loads only: the taps
// come from a copy shifted by s (AlignedTaps), each window from its line
// base = x - s, over `chunks` lines of sixteen; the lanes before the window
// (in the first line) and after it (in the last) are left out of the sums,
// so nothing beside a window counts. Lines alternate between two partial
// sums, which are reduced as DotGridAvx512 reduces them, so every result
// depends on its own window, taps and offset only, not on how many were
// computed together. A misaligned load costs about twice an aligned one;
// this form is for converters whose tiles share the offset.
struct AlignedTaps
{
    uint32_t chunks = 0; // lines of sixteen the shifted taps span
    __mmask16 first = 0; // the window's lanes in the first line
    __mmask16 last = 0;  // and in the last
};

inline AlignedTaps AlignedTapsAt(uint32_t offset, uint32_t taps)
{
    AlignedTaps a;
    a.chunks = (offset + taps + 15) / 16;
    a.first = static_cast<__mmask16>(0xffffu << offset);
    const uint32_t end = (offset + taps) % 16;
    a.last = static_cast<__mmask16>(end == 0 ? 0xffffu : (1u << end) - 1);
    if (a.chunks == 1)
        a.first = static_cast<__mmask16>(a.first & a.last);
    return a;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
template <uint32_t kWindows>
__attribute__((target("avx512f"))) inline void
DotWindowsAvx512Aligned(const float* c, const float* const* base, const AlignedTaps& a, float* y)
{
    static_assert(kWindows >= 1 && kWindows <= 8, "two partial sums per window must fit the registers");
    __m512 a0[kWindows], a1[kWindows];
    const __m512 c0 = _mm512_load_ps(c);
#pragma GCC unroll 8
    for (uint32_t w = 0; w < kWindows; ++w)
    {
        a0[w] = _mm512_maskz_mul_ps(a.first, c0, _mm512_load_ps(base[w]));
        a1[w] = _mm512_setzero_ps();
    }
    uint32_t i = 1;
    for (; i + 2 < a.chunks; i += 2)
    {
        const __m512 c1 = _mm512_load_ps(c + 16 * i);
        const __m512 c2 = _mm512_load_ps(c + 16 * i + 16);
#pragma GCC unroll 8
        for (uint32_t w = 0; w < kWindows; ++w)
        {
            a1[w] = _mm512_fmadd_ps(c1, _mm512_load_ps(base[w] + 16 * i), a1[w]);
            a0[w] = _mm512_fmadd_ps(c2, _mm512_load_ps(base[w] + 16 * i + 16), a0[w]);
        }
    }
    if (i + 1 < a.chunks)
    {
        // A middle line (odd) and the last (even).
        const __m512 c1 = _mm512_load_ps(c + 16 * i);
        const __m512 c2 = _mm512_load_ps(c + 16 * i + 16);
#pragma GCC unroll 8
        for (uint32_t w = 0; w < kWindows; ++w)
        {
            a1[w] = _mm512_fmadd_ps(c1, _mm512_load_ps(base[w] + 16 * i), a1[w]);
            a0[w] = _mm512_mask3_fmadd_ps(c2, _mm512_load_ps(base[w] + 16 * i + 16), a0[w], a.last);
        }
    }
    else if (i < a.chunks)
    {
        const __m512 c1 = _mm512_load_ps(c + 16 * i);
#pragma GCC unroll 8
        for (uint32_t w = 0; w < kWindows; ++w)
            a1[w] = _mm512_mask3_fmadd_ps(c1, _mm512_load_ps(base[w] + 16 * i), a1[w], a.last);
    }
#pragma GCC unroll 8
    for (uint32_t w = 0; w < kWindows; ++w)
    {
        const __m512 sum = _mm512_add_ps(a0[w], a1[w]);
        const __m256 half = _mm512_castps512_ps256(_mm512_add_ps(sum, _mm512_shuffle_f32x4(sum, sum, 0x4e)));
        y[w] = HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(half), _mm256_extractf128_ps(half, 1)));
    }
}
#pragma GCC diagnostic pop

// The lanes of eight floats from `first` on that a line mask holds, as an
// AVX2 mask (all bits of a lane set where it does).
__attribute__((target("avx2,fma"))) inline __m256 LineLanesAvx(__mmask16 lanes, int first)
{
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(lanes) >> first);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(mask, bits), bits));
}

// DotWindowsAvx512Aligned's sums with AVX2: the same aligned loads, two
// registers of eight per line, the lanes beside the window cleared in the
// first and the last line, so nothing beside a window counts. The low
// halves of the lines go into one partial sum, the high halves into the
// other; the two are added, the upper four lanes onto the lower, and those
// added as HorizontalSum adds them. Every result depends on its own window,
// taps and offset only. AVX2 level; up to 4 windows, which keep their
// partial sums in registers.
template <uint32_t kWindows>
__attribute__((target("avx2,fma"))) inline void DotWindowsAvxAligned(const float* c, const float* const* base,
                                                                     const AlignedTaps& a, float* y)
{
    static_assert(kWindows >= 1 && kWindows <= 4, "two partial sums per window must fit the registers");
    __m256 lo[kWindows], hi[kWindows];
    // Line i of every window, its lanes cleared but those `keep` holds (two
    // masks of eight) where it is given.
    const auto line =
        [ c, base, &lo, &hi ](uint32_t i, const __m256* keep) __attribute__((target("avx2,fma")))
    {
        const __m256 c0 = _mm256_load_ps(c + 16 * i);
        const __m256 c1 = _mm256_load_ps(c + 16 * i + 8);
#pragma GCC unroll 4
        for (uint32_t w = 0; w < kWindows; ++w)
        {
            __m256 x0 = _mm256_load_ps(base[w] + 16 * i);
            __m256 x1 = _mm256_load_ps(base[w] + 16 * i + 8);
            if (keep != nullptr)
            {
                x0 = _mm256_and_ps(keep[0], x0);
                x1 = _mm256_and_ps(keep[1], x1);
            }
            lo[w] = _mm256_fmadd_ps(c0, x0, lo[w]);
            hi[w] = _mm256_fmadd_ps(c1, x1, hi[w]);
        }
    };
#pragma GCC unroll 4
    for (uint32_t w = 0; w < kWindows; ++w)
        lo[w] = hi[w] = _mm256_setzero_ps();
    const __m256 first[2] = {LineLanesAvx(a.first, 0), LineLanesAvx(a.first, 8)};
    line(0, first);
    uint32_t i = 1;
    for (; i + 1 < a.chunks; ++i)
        line(i, nullptr);
    if (i < a.chunks)
    {
        const __m256 last[2] = {LineLanesAvx(a.last, 0), LineLanesAvx(a.last, 8)};
        line(i, last);
    }
#pragma GCC unroll 4
    for (uint32_t w = 0; w < kWindows; ++w)
    {
        const __m256 sum = _mm256_add_ps(lo[w], hi[w]);
        y[w] = HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)));
    }
}

// The four partial sums of a column of DotColumnsAvxAligned: the low and the
// high halves of its lines over the left and the right ring.
struct ColumnSumsAvx
{
    __m256 lo[2];
    __m256 hi[2];
};

// Adds line l of a column to its sums: the column's taps c (shifted) times
// the rings' lines from line `shift` of the bases on; given kMasked, the
// lines' lanes cleared but those `lanes` holds.
template <bool kMasked>
__attribute__((target("avx2,fma"), always_inline)) inline void
AddColumnLineAvx(const float* c, uint32_t shift, const float* const* base, uint32_t l, __mmask16 lanes,
                 ColumnSumsAvx& s)
{
    const float* x[2] = {base[0] + 16 * (shift + l), base[1] + 16 * (shift + l)};
    const __m256 c0 = _mm256_load_ps(c + 16 * l);
    const __m256 c1 = _mm256_load_ps(c + 16 * l + 8);
#pragma GCC unroll 2
    for (uint32_t w = 0; w < 2; ++w)
    {
        __m256 x0 = _mm256_load_ps(x[w]), x1 = _mm256_load_ps(x[w] + 8);
        if constexpr (kMasked)
        {
            x0 = _mm256_and_ps(LineLanesAvx(lanes, 0), x0);
            x1 = _mm256_and_ps(LineLanesAvx(lanes, 8), x1);
        }
        s.lo[w] = _mm256_fmadd_ps(c0, x0, s.lo[w]);
        s.hi[w] = _mm256_fmadd_ps(c1, x1, s.hi[w]);
    }
}

// Adds the rings' lines begin .. end - 1 to every column's sums, each line
// loaded once for all of them; column k's taps for line i are at
// ck[k] + 16 i.
template <uint32_t kColumns>
__attribute__((target("avx2,fma"), always_inline)) inline void
AddSharedLinesAvx(const float* const* ck, const float* const* base, uint32_t begin, uint32_t end,
                  ColumnSumsAvx* s)
{
    for (uint32_t i = begin; i < end; ++i)
    {
        // Each half line of taps is used twice; held in a register, or GCC
        // would load it again as the operand of the second multiply-add.
        const __m256 left0 = _mm256_load_ps(base[0] + 16 * i);
        const __m256 right0 = _mm256_load_ps(base[1] + 16 * i);
#pragma GCC unroll 4
        for (uint32_t k = 0; k < kColumns; ++k)
        {
            __m256 c0 = _mm256_load_ps(ck[k] + 16 * i);
            asm("" : "+x"(c0));
            s[k].lo[0] = _mm256_fmadd_ps(c0, left0, s[k].lo[0]);
            s[k].lo[1] = _mm256_fmadd_ps(c0, right0, s[k].lo[1]);
        }
        const __m256 left1 = _mm256_load_ps(base[0] + 16 * i + 8);
        const __m256 right1 = _mm256_load_ps(base[1] + 16 * i + 8);
#pragma GCC unroll 4
        for (uint32_t k = 0; k < kColumns; ++k)
        {
            __m256 c1 = _mm256_load_ps(ck[k] + 16 * i + 8);
            asm("" : "+x"(c1));
            s[k].hi[0] = _mm256_fmadd_ps(c1, left1, s[k].hi[0]);
            s[k].hi[1] = _mm256_fmadd_ps(c1, right1, s[k].hi[1]);
        }
    }
}

// A column's two results from its sums, left then right, reduced as
// DotWindowsAvxAligned reduces its own.
__attribute__((target("avx2,fma"), always_inline)) inline void StoreColumnSumsAvx(const ColumnSumsAvx& s,
                                                                                  float* y)
{
#pragma GCC unroll 2
    for (uint32_t w = 0; w < 2; ++w)
    {
        const __m256 sum = _mm256_add_ps(s.lo[w], s.hi[w]);
        y[w] = HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)));
    }
}

// DotWindowsAvxAligned's sums of kColumns sets of taps, each over a stereo
// pair of windows, where the windows of every set start within a few lines
// of one another in the same two rings (the neighbouring outputs of a
// converter): column k's taps c[k] (shifted by its own offset, a[k]) run
// over the lines from line shift[k] of the shared bases base[0] and base[1]
// (the left and right rings) on, y[2k + ring] = its sums. Every line of the
// rings that all the columns cover inside their first and last lines is
// loaded once for all of them, which is what makes this form faster: the
// AVX2 form of a tile is bound by its loads. Each column's lines are added
// in the order and with the masks DotWindowsAvxAligned uses, so every
// result equals its DotWindowsAvxAligned sum over base[ring] + 16 shift[k]
// bit for bit: each column's first line and the lines before the shared
// ones, then the shared lines, then the lines after them and its last line.
// Every column spans more lines than the largest shift plus 2.
template <uint32_t kColumns>
__attribute__((target("avx2,fma"))) inline void
DotColumnsAvxAligned(const float* const* c, const uint32_t* shift, const AlignedTaps* a,
                     const float* const* base, float* y)
{
    static_assert(kColumns >= 1 && kColumns <= 3, "four partial sums per column must fit the registers");
    ColumnSumsAvx s[kColumns];
    // The shared lines: from the line after the latest first line to the
    // line before the earliest last line.
    uint32_t begin = 0, end = ~0u;
#pragma GCC unroll 4
    for (uint32_t k = 0; k < kColumns; ++k)
    {
        s[k].lo[0] = s[k].lo[1] = s[k].hi[0] = s[k].hi[1] = _mm256_setzero_ps();
        begin = shift[k] + 1 > begin ? shift[k] + 1 : begin;
        end = shift[k] + a[k].chunks - 1 < end ? shift[k] + a[k].chunks - 1 : end;
    }
#pragma GCC unroll 4
    for (uint32_t k = 0; k < kColumns; ++k)
    {
        AddColumnLineAvx<true>(c[k], shift[k], base, 0, a[k].first, s[k]);
        for (uint32_t l = 1; shift[k] + l < begin; ++l)
            AddColumnLineAvx<false>(c[k], shift[k], base, l, 0, s[k]);
    }
    const float* ck[kColumns];
#pragma GCC unroll 4
    for (uint32_t k = 0; k < kColumns; ++k)
        ck[k] = c[k] - 16 * shift[k];
    AddSharedLinesAvx<kColumns>(ck, base, begin, end, s);
#pragma GCC unroll 4
    for (uint32_t k = 0; k < kColumns; ++k)
    {
        const uint32_t lines = a[k].chunks;
        for (uint32_t l = end - shift[k]; l + 1 < lines; ++l)
            AddColumnLineAvx<false>(c[k], shift[k], base, l, 0, s[k]);
        AddColumnLineAvx<true>(c[k], shift[k], base, lines - 1, a[k].last, s[k]);
        StoreColumnSumsAvx(s[k], y + 2 * k);
    }
}

// The aligned dot products of the taps c over kWindows windows at a level
// that has them (AVX2 or AVX-512), AVX2's four windows at a time.
template <uint32_t kWindows>
inline void DotWindowsAligned(SimdLevel level, const float* c, const float* const* base, const AlignedTaps& a,
                              float* y)
{
    if (level == SimdLevel::AVX512)
    {
        DotWindowsAvx512Aligned<kWindows>(c, base, a, y);
        return;
    }
    constexpr uint32_t kFirst = kWindows < 4 ? kWindows : 4;
    DotWindowsAvxAligned<kFirst>(c, base, a, y);
    if constexpr (kWindows > kFirst)
        DotWindowsAligned<kWindows - kFirst>(level, c, base + kFirst, a, y + kFirst);
}

// One set of taps c over kWindows windows (DotGridAvx512).
template <uint32_t kWindows>
__attribute__((target("avx512f"))) inline void DotWindowsAvx512(const float* c, const float* const* x,
                                                                uint32_t taps, float* y)
{
    DotGridAvx512<1, kWindows>(&c, x, taps, y);
}

// DotWindowsAvx over any number of windows, four at a time.
template <uint32_t kWindows>
inline void DotWindowsAvxGroups(const float* c, const float* const* x, uint32_t taps, float* y)
{
    constexpr uint32_t kFirst = kWindows < 4 ? kWindows : 4;
    DotWindowsAvx<kFirst>(c, x, taps, y);
    if constexpr (kWindows > kFirst)
        DotWindowsAvxGroups<kWindows - kFirst>(c, x + kFirst, taps, y + kFirst);
}

// The dot products of the taps c over kWindows windows (1 to 8) at an
// instruction-set level: every result is that level's single dot product
// over its window (DotScalar, DotSSE, DotAvx, or DotWindowsAvx512 of one
// window), however many windows are computed together.
template <uint32_t kWindows>
inline void DotWindows(SimdLevel level, const float* c, const float* const* x, uint32_t taps, float* y)
{
    static_assert(kWindows >= 1 && kWindows <= 8, "up to eight windows");
    switch (level)
    {
    case SimdLevel::AVX512:
        DotWindowsAvx512<kWindows>(c, x, taps, y);
        return;
    case SimdLevel::AVX2:
        DotWindowsAvxGroups<kWindows>(c, x, taps, y);
        return;
    case SimdLevel::SSE2:
        for (uint32_t w = 0; w < kWindows; ++w)
            y[w] = DotSSE(c, x[w], taps);
        return;
    case SimdLevel::Scalar:
        for (uint32_t w = 0; w < kWindows; ++w)
            y[w] = DotScalar(c, x[w], taps);
        return;
    }
}

// Runs of a half-band filter over consecutive windows. For output i, the
// taps c (taps of them, any count) run over the window x + i, oldest sample
// first; the centre tap multiplies xc[i] alone. The two stages combine them
// as
//   kHalfBandDecimate: y[i] = the sum + centre xc[i], and
//   kHalfBandDouble: y[2i + dense] = the sum, y[2i + 1 - dense] =
//     centre xc[i] (the phase of the sum first when `dense` is 0).
// The sums and products are formed in double precision from the float
// samples and the double taps, in two partial sums (the taps of even and of
// odd index, added in order from the oldest), and every output is rounded
// to float once, to nearest (HalfBandRun holds that control word for the
// run, flushing denormals as the engine's word does). So an output is its
// exact sum to half a float step, however many products formed it: the
// phase of the centre tap (one product, exact for a centre tap of 1) and the
// phase of the sum agree, which a 2x doubler needs so that the difference
// between its two phases (the image of its input) stays that of the filter.
// Rounded toward zero, each phase leaned toward zero by its own amount, in
// step with the signal, and the image rose above the filter's. A stop-band
// tone, whose products cancel, leaves the filter's residue, not the rounding
// of its partial sums.
//
// Every output depends on its own window only, not on n nor on how the
// outputs were grouped. The AVX2 and AVX-512 forms (fused multiply-adds)
// give the same results bit for bit, as do the SSE2 and the plain forms
// (products and sums rounded apart); the two pairs differ in the double
// precision rounding only, which is at most one step of the float result.
// Windows past output n - 1 are not read.
enum eHalfBandRun
{
    kHalfBandDecimate,
    kHalfBandDouble,
};

// Every form first converts the windows of a chunk of outputs to double
// precision (exactly) on the stack, for at most kHalfBandMaxTaps taps: up to
// kHalfBandChunk outputs in the plain and SSE2 forms, kHalfBandWideChunk in
// the AVX2 and AVX-512 forms. Each sample is so converted about once, not
// once for every tap that reads it (conversions would outnumber the
// multiply-adds).
inline constexpr uint32_t kHalfBandMaxTaps = 512;
inline constexpr uint32_t kHalfBandChunk = 32;
inline constexpr uint32_t kHalfBandWideChunk = 256;

// Output i of a run from its sum, as every form finishes it.
template <int kRun>
inline void HalfBandFinishScalar(double sum, double centre, float side, uint32_t i, uint32_t dense, float* y)
{
    const double copy = centre * static_cast<double>(side);
    if (kRun == kHalfBandDecimate)
    {
        y[i] = static_cast<float>(sum + copy);
        return;
    }
    y[2 * i + dense] = static_cast<float>(sum);
    y[2 * i + 1 - dense] = static_cast<float>(copy);
}

// Two outputs at a time, each sum in its own two partial sums.
template <int kRun>
inline void HalfBandRunScalar(const double* c, uint32_t taps, const float* x, double centre, const float* xc,
                              uint32_t n, uint32_t dense, float* y)
{
    double window[kHalfBandChunk + kHalfBandMaxTaps + 2];
    for (uint32_t first = 0; first < n; first += kHalfBandChunk)
    {
        const uint32_t count = n - first < kHalfBandChunk ? n - first : kHalfBandChunk;
        // An output past the last one reads zeros, and is not stored.
        uint32_t j = 0;
        for (; j + 1 < count + taps; ++j)
            window[j] = x[first + j];
        for (; j < count + taps + 2; ++j)
            window[j] = 0.0;
        for (uint32_t i = 0; i < count; i += 2)
        {
            const double* w = window + i;
            double even0 = 0.0, odd0 = 0.0, even1 = 0.0, odd1 = 0.0;
            uint32_t k = 0;
            for (; k + 2 <= taps; k += 2)
            {
                even0 += c[k] * w[k];
                odd0 += c[k + 1] * w[k + 1];
                even1 += c[k] * w[k + 1];
                odd1 += c[k + 1] * w[k + 2];
            }
            if (k < taps)
            {
                even0 += c[k] * w[k];
                even1 += c[k] * w[k + 1];
            }
            HalfBandFinishScalar<kRun>(even0 + odd0, centre, xc[first + i], first + i, dense, y);
            if (i + 1 < count)
                HalfBandFinishScalar<kRun>(even1 + odd1, centre, xc[first + i + 1], first + i + 1, dense, y);
        }
    }
}

// Four pairs of outputs at a time in the lanes of SSE2 registers; the same
// operations, lane by lane, as the plain form.
template <int kRun>
inline void HalfBandRunSSE(const double* c, uint32_t taps, const float* x, double centre, const float* xc,
                           uint32_t n, uint32_t dense, float* y)
{
    constexpr uint32_t kPairs = 4;
    alignas(16) double window[kHalfBandChunk + kHalfBandMaxTaps + 2 * kPairs];
    for (uint32_t first = 0; first < n; first += kHalfBandChunk)
    {
        const uint32_t count = n - first < kHalfBandChunk ? n - first : kHalfBandChunk;
        // Lanes past the last output read zeros, and are not stored.
        uint32_t j = 0;
        for (; j + 1 < count + taps; ++j)
            window[j] = x[first + j];
        for (; j < count + taps + 2 * kPairs; ++j)
            window[j] = 0.0;
        for (uint32_t i = 0; i < count; i += 2 * kPairs)
        {
            __m128d even[kPairs], odd[kPairs];
#pragma GCC unroll 4
            for (uint32_t v = 0; v < kPairs; ++v)
                even[v] = odd[v] = _mm_setzero_pd();
            uint32_t k = 0;
            for (; k + 2 <= taps; k += 2)
            {
                const __m128d c0 = _mm_set1_pd(c[k]), c1 = _mm_set1_pd(c[k + 1]);
#pragma GCC unroll 4
                for (uint32_t v = 0; v < kPairs; ++v)
                {
                    const double* w = window + i + 2 * v + k;
                    even[v] = _mm_add_pd(even[v], _mm_mul_pd(c0, _mm_loadu_pd(w)));
                    odd[v] = _mm_add_pd(odd[v], _mm_mul_pd(c1, _mm_loadu_pd(w + 1)));
                }
            }
            if (k < taps)
            {
                const __m128d c0 = _mm_set1_pd(c[k]);
#pragma GCC unroll 4
                for (uint32_t v = 0; v < kPairs; ++v)
                    even[v] = _mm_add_pd(even[v], _mm_mul_pd(c0, _mm_loadu_pd(window + i + 2 * v + k)));
            }
            for (uint32_t v = 0; v < kPairs && i + 2 * v < count; ++v)
            {
                alignas(16) double sums[2];
                _mm_store_pd(sums, _mm_add_pd(even[v], odd[v]));
                const uint32_t at = first + i + 2 * v;
                HalfBandFinishScalar<kRun>(sums[0], centre, xc[at], at, dense, y);
                if (i + 2 * v + 1 < count)
                    HalfBandFinishScalar<kRun>(sums[1], centre, xc[at + 1], at + 1, dense, y);
            }
        }
    }
}

// The wide forms run the taps window by window: output l of vector v takes
// tap k on window element v lanes + l + k, so the window at offset o feeds
// tap o - v lanes of every vector v it reaches, and is loaded once for all
// of them, not once per vector; each partial sum still takes its taps in
// order, from the first. The windows below HalfBandSpan reach the first
// vectors only, those from the last even tap on the last vectors only (each
// loop over them is unrolled, so that the vectors it feeds are known); the
// middle ones feed every vector. A step of kVectors vectors needs taps >=
// HalfBandSpan(lanes, kVectors).
constexpr uint32_t HalfBandSpan(uint32_t lanes, uint32_t vectors)
{
    return lanes * (vectors - 1);
}

// The m samples of x to double precision at w, followed by at least four
// zeros; x is read no further.
__attribute__((target("avx2,fma"))) inline void HalfBandWindowAvx(const float* x, uint32_t m, double* w)
{
    uint32_t j = 0;
    for (; j + 4 <= m; j += 4)
        _mm256_storeu_pd(w + j, _mm256_cvtps_pd(_mm_loadu_ps(x + j)));
    const __m128i rest = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(m - j)), _mm_setr_epi32(0, 1, 2, 3));
    _mm256_storeu_pd(w + j, _mm256_cvtps_pd(_mm_maskload_ps(x + j, rest)));
    _mm256_storeu_pd(w + j + 4, _mm256_setzero_pd());
}

// kVectors vectors of four outputs at a time in AVX2 registers, from the
// windows w converted by HalfBandWindowAvx; the loads of xc masked to
// `lanes` where kMasked (the windows' lanes past the last output read the
// zeros after them).
template <int kRun, uint32_t kVectors, bool kMasked>
__attribute__((target("avx2,fma"))) inline void
HalfBandStepAvx(const double* c, uint32_t taps, const double* w, __m256d centre, const float* xc, uint32_t i,
                __m128i lanes, uint32_t count, uint32_t dense, float* y)
{
    const auto loadSide = [lanes](const float* p) __attribute__((target("avx2,fma")))
    {
        return _mm256_cvtps_pd(kMasked ? _mm_maskload_ps(p, lanes) : _mm_loadu_ps(p));
    };
    __m256d even[kVectors], odd[kVectors];
#pragma GCC unroll 4
    for (uint32_t v = 0; v < kVectors; ++v)
        even[v] = odd[v] = _mm256_setzero_pd();
    // The window at p + o into vectors `from` to `to` - 1, each with its tap
    // o - 4v (in the odd partial sums where o is odd).
    const double* p = w + i;
    const auto feed = [&](uint32_t o, bool isOdd, uint32_t from, uint32_t to)
        __attribute__((target("avx2,fma")))
    {
        const __m256d x = _mm256_loadu_pd(p + o);
#pragma GCC unroll 4
        for (uint32_t v = from; v < to; ++v)
        {
            __m256d& sum = isOdd ? odd[v] : even[v];
            sum = _mm256_fmadd_pd(_mm256_broadcast_sd(c + o - 4 * v), x, sum);
        }
    };
    constexpr uint32_t span = HalfBandSpan(4, kVectors);
#pragma GCC unroll 12
    for (uint32_t o = 0; o < span; ++o)
        feed(o, o % 2 == 1, 0, o / 4 + 1);
    const uint32_t last = taps & ~1u;
    for (uint32_t o = span; o < last; o += 2)
    {
        feed(o, false, 0, kVectors);
        feed(o + 1, true, 0, kVectors);
    }
    if (taps % 2 == 1)
    {
#pragma GCC unroll 13
        for (uint32_t r = 0; r <= span; ++r)
            feed(last + r, r % 2 == 1, (r + 3) / 4, kVectors);
    }
    else
    {
#pragma GCC unroll 12
        for (uint32_t r = 0; r < span; ++r)
            feed(last + r, r % 2 == 1, r / 4 + 1, kVectors);
    }
#pragma GCC unroll 4
    for (uint32_t v = 0; v < kVectors; ++v)
    {
        const uint32_t at = i + 4 * v;
        const __m256d sum = _mm256_add_pd(even[v], odd[v]);
        const __m256d side = loadSide(xc + at);
        if (kRun == kHalfBandDecimate)
        {
            const __m128 out = _mm256_cvtpd_ps(_mm256_fmadd_pd(centre, side, sum));
            if (kMasked)
                _mm_maskstore_ps(y + at, lanes, out);
            else
                _mm_storeu_ps(y + at, out);
            continue;
        }
        const __m256d copy = _mm256_mul_pd(centre, side);
        const __m128 first = _mm256_cvtpd_ps(dense == 0 ? sum : copy);
        const __m128 second = _mm256_cvtpd_ps(dense == 0 ? copy : sum);
        const __m128 low = _mm_unpacklo_ps(first, second);  // f0 s0 f1 s1
        const __m128 high = _mm_unpackhi_ps(first, second); // f2 s2 f3 s3
        if (!kMasked)
        {
            _mm_storeu_ps(y + 2 * at, low);
            _mm_storeu_ps(y + 2 * at + 4, high);
            continue;
        }
        const __m128i index = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i twice = _mm_set1_epi32(static_cast<int>(2 * count));
        _mm_maskstore_ps(y + 2 * at, _mm_cmpgt_epi32(twice, index), low);
        _mm_maskstore_ps(y + 2 * at + 4, _mm_cmpgt_epi32(twice, _mm_add_epi32(index, _mm_set1_epi32(4))),
                         high);
    }
}

// The outputs of one chunk (count of them) from its windows w.
template <int kRun>
__attribute__((target("avx2,fma"))) inline void
HalfBandChunkAvx(const double* c, uint32_t taps, const double* w, __m256d centre, const float* xc,
                 uint32_t count, uint32_t dense, float* y)
{
    const __m128i all = _mm_set1_epi32(-1);
    uint32_t i = 0;
    if (taps >= HalfBandSpan(4, 4))
        for (; i + 16 <= count; i += 16)
            HalfBandStepAvx<kRun, 4, false>(c, taps, w, centre, xc, i, all, 4, dense, y);
    if (taps >= HalfBandSpan(4, 2))
        for (; i + 8 <= count; i += 8)
            HalfBandStepAvx<kRun, 2, false>(c, taps, w, centre, xc, i, all, 4, dense, y);
    for (; i + 4 <= count; i += 4)
        HalfBandStepAvx<kRun, 1, false>(c, taps, w, centre, xc, i, all, 4, dense, y);
    if (i < count)
    {
        const uint32_t rest = count - i;
        const __m128i lanes =
            _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(rest)), _mm_setr_epi32(0, 1, 2, 3));
        HalfBandStepAvx<kRun, 1, true>(c, taps, w, centre, xc, i, lanes, rest, dense, y);
    }
}

template <int kRun>
__attribute__((target("avx2,fma"))) inline void HalfBandRunAvx(const double* c, uint32_t taps, const float* x,
                                                               double centre, const float* xc, uint32_t n,
                                                               uint32_t dense, float* y)
{
    constexpr uint32_t width = kRun == kHalfBandDouble ? 2 : 1;
    alignas(32) double window[kHalfBandWideChunk + kHalfBandMaxTaps + 8];
    const __m256d cc = _mm256_set1_pd(centre);
    for (uint32_t first = 0; first < n; first += kHalfBandWideChunk)
    {
        const uint32_t count = n - first < kHalfBandWideChunk ? n - first : kHalfBandWideChunk;
        HalfBandWindowAvx(x + first, count + taps - 1, window);
        HalfBandChunkAvx<kRun>(c, taps, window, cc, xc + first, count, dense, y + width * first);
    }
}

// HalfBandWindowAvx with AVX-512: the m samples of x to double precision at
// w, followed by at least eight zeros. (The headers' undefined lanes again,
// here and below also where the conversions are inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) inline void HalfBandWindowAvx512(const float* x, uint32_t m, double* w)
{
    uint32_t j = 0;
    for (; j + 8 <= m; j += 8)
        _mm512_storeu_pd(w + j, _mm512_cvtps_pd(_mm256_loadu_ps(x + j)));
    const __mmask16 rest = static_cast<__mmask16>((1u << (m - j)) - 1);
    _mm512_storeu_pd(w + j, _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(rest, x + j))));
    _mm512_storeu_pd(w + j + 8, _mm512_setzero_pd());
}

// kVectors vectors of eight outputs at a time in AVX-512 registers, the
// operations of each lane those of the AVX2 form, from the windows w
// converted by HalfBandWindowAvx512; the loads of xc masked to `lanes` (of
// the low eight) where kMasked.
template <int kRun, uint32_t kVectors, bool kMasked>
__attribute__((target("avx512f"))) inline void
HalfBandStepAvx512(const double* c, uint32_t taps, const double* w, __m512d centre, const float* xc,
                   uint32_t i, __mmask8 lanes, uint32_t count, uint32_t dense, float* y)
{
    const auto loadSide = [lanes](const float* p) __attribute__((target("avx512f")))
    {
        return _mm512_cvtps_pd(kMasked ? _mm512_castps512_ps256(_mm512_maskz_loadu_ps(lanes, p))
                                       : _mm256_loadu_ps(p));
    };
    __m512d even[kVectors], odd[kVectors];
#pragma GCC unroll 4
    for (uint32_t v = 0; v < kVectors; ++v)
        even[v] = odd[v] = _mm512_setzero_pd();
    const double* p = w + i;
    const auto feed = [&](uint32_t o, bool isOdd, uint32_t from, uint32_t to)
        __attribute__((target("avx512f")))
    {
        const __m512d x = _mm512_loadu_pd(p + o);
#pragma GCC unroll 4
        for (uint32_t v = from; v < to; ++v)
        {
            __m512d& sum = isOdd ? odd[v] : even[v];
            sum = _mm512_fmadd_pd(_mm512_set1_pd(c[o - 8 * v]), x, sum);
        }
    };
    constexpr uint32_t span = HalfBandSpan(8, kVectors);
#pragma GCC unroll 24
    for (uint32_t o = 0; o < span; ++o)
        feed(o, o % 2 == 1, 0, o / 8 + 1);
    const uint32_t last = taps & ~1u;
    for (uint32_t o = span; o < last; o += 2)
    {
        feed(o, false, 0, kVectors);
        feed(o + 1, true, 0, kVectors);
    }
    if (taps % 2 == 1)
    {
#pragma GCC unroll 25
        for (uint32_t r = 0; r <= span; ++r)
            feed(last + r, r % 2 == 1, (r + 7) / 8, kVectors);
    }
    else
    {
#pragma GCC unroll 24
        for (uint32_t r = 0; r < span; ++r)
            feed(last + r, r % 2 == 1, r / 8 + 1, kVectors);
    }
#pragma GCC unroll 4
    for (uint32_t v = 0; v < kVectors; ++v)
    {
        const uint32_t at = i + 8 * v;
        const __m512d sum = _mm512_add_pd(even[v], odd[v]);
        const __m512d side = loadSide(xc + at);
        if (kRun == kHalfBandDecimate)
        {
            const __m256 out = _mm512_cvtpd_ps(_mm512_fmadd_pd(centre, side, sum));
            if (kMasked)
                _mm512_mask_storeu_ps(y + at, lanes, _mm512_castps256_ps512(out));
            else
                _mm256_storeu_ps(y + at, out);
            continue;
        }
        const __m512d copy = _mm512_mul_pd(centre, side);
        const __m512 first = _mm512_castps256_ps512(_mm512_cvtpd_ps(dense == 0 ? sum : copy));
        const __m512 second = _mm512_castps256_ps512(_mm512_cvtpd_ps(dense == 0 ? copy : sum));
        // first's lanes (0 to 7) and second's (16 to 23) taken in turns.
        const __m512i order = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512 both = _mm512_permutex2var_ps(first, order, second);
        const uint32_t twice = 2 * count;
        _mm512_mask_storeu_ps(y + 2 * at, static_cast<__mmask16>(twice >= 16 ? 0xffffu : (1u << twice) - 1),
                              both);
    }
}

// The outputs of one chunk (count of them) from its windows w.
template <int kRun>
__attribute__((target("avx512f"))) inline void
HalfBandChunkAvx512(const double* c, uint32_t taps, const double* w, __m512d centre, const float* xc,
                    uint32_t count, uint32_t dense, float* y)
{
    uint32_t i = 0;
    if (taps >= HalfBandSpan(8, 4))
        for (; i + 32 <= count; i += 32)
            HalfBandStepAvx512<kRun, 4, false>(c, taps, w, centre, xc, i, 0xff, 8, dense, y);
    if (taps >= HalfBandSpan(8, 2))
        for (; i + 16 <= count; i += 16)
            HalfBandStepAvx512<kRun, 2, false>(c, taps, w, centre, xc, i, 0xff, 8, dense, y);
    for (; i + 8 <= count; i += 8)
        HalfBandStepAvx512<kRun, 1, false>(c, taps, w, centre, xc, i, 0xff, 8, dense, y);
    if (i < count)
    {
        const uint32_t rest = count - i;
        HalfBandStepAvx512<kRun, 1, true>(c, taps, w, centre, xc, i, static_cast<__mmask8>((1u << rest) - 1),
                                          rest, dense, y);
    }
}

template <int kRun>
__attribute__((target("avx512f"))) inline void
HalfBandRunAvx512(const double* c, uint32_t taps, const float* x, double centre, const float* xc, uint32_t n,
                  uint32_t dense, float* y)
{
    constexpr uint32_t width = kRun == kHalfBandDouble ? 2 : 1;
    alignas(64) double window[kHalfBandWideChunk + kHalfBandMaxTaps + 16];
    const __m512d cc = _mm512_set1_pd(centre);
    for (uint32_t first = 0; first < n; first += kHalfBandWideChunk)
    {
        const uint32_t count = n - first < kHalfBandWideChunk ? n - first : kHalfBandWideChunk;
        HalfBandWindowAvx512(x + first, count + taps - 1, window);
        HalfBandChunkAvx512<kRun>(c, taps, window, cc, xc + first, count, dense, y + width * first);
    }
}
#pragma GCC diagnostic pop

// A half-band run at an instruction-set level, rounding to nearest.
template <int kRun>
inline void HalfBandRun(SimdLevel level, const double* c, uint32_t taps, const float* x, double centre,
                        const float* xc, uint32_t n, uint32_t dense, float* y)
{
    CScopedMxcsr nearest(CSystemUtil::GetNearestRoundingMxcsr());
    switch (level)
    {
    case SimdLevel::AVX512:
        HalfBandRunAvx512<kRun>(c, taps, x, centre, xc, n, dense, y);
        return;
    case SimdLevel::AVX2:
        HalfBandRunAvx<kRun>(c, taps, x, centre, xc, n, dense, y);
        return;
    case SimdLevel::SSE2:
        HalfBandRunSSE<kRun>(c, taps, x, centre, xc, n, dense, y);
        return;
    case SimdLevel::Scalar:
        HalfBandRunScalar<kRun>(c, taps, x, centre, xc, n, dense, y);
        return;
    }
}
} // namespace FirKernels
