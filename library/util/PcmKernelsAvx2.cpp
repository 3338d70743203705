#include "library/util/PcmKernelsAvx2.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <type_traits>

// Only these functions use AVX2 (with FMA, which the AVX2 level includes)
// and AVX-512; the rest of the program keeps to SSE2, and CPcmUtil calls
// them only at the levels that have them.
#define PCM_AVX2 __attribute__((target("avx2,fma")))

namespace
{
// The sample width, for choosing a kernel by overload.
template <unsigned Bits>
using Width = std::integral_constant<unsigned, Bits>;

// A byte shuffle for one 128-bit lane; -1 gives a zero byte.
struct LaneShuffle
{
    signed char bytes[16];
};

constexpr LaneShuffle kSwap16 = {{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}};
constexpr LaneShuffle kSwap32 = {{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12}};
// Interleaved 16-bit frames (Msb) to the left-justified words of channel 0 and of channel 1.
constexpr LaneShuffle kMsb16Left = {{-1, -1, 1, 0, -1, -1, 5, 4, -1, -1, 9, 8, -1, -1, 13, 12}};
constexpr LaneShuffle kMsb16Right = {{-1, -1, 3, 2, -1, -1, 7, 6, -1, -1, 11, 10, -1, -1, 15, 14}};
// The other way: the top halves of channel 0's and of channel 1's words to
// their places in 16-bit frames (Msb).
constexpr LaneShuffle kMsb16FromLeft = {{3, 2, -1, -1, 7, 6, -1, -1, 11, 10, -1, -1, 15, 14, -1, -1}};
constexpr LaneShuffle kMsb16FromRight = {{-1, -1, 3, 2, -1, -1, 7, 6, -1, -1, 11, 10, -1, -1, 15, 14}};
// Four 3-byte samples to four left-justified words, in stream order (mono) or
// as two frames' left samples followed by their right samples (stereo).
constexpr LaneShuffle kLsb24Mono = {{-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11}};
constexpr LaneShuffle kMsb24Mono = {{-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9}};
constexpr LaneShuffle kLsb24Stereo = {{-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11}};
constexpr LaneShuffle kMsb24Stereo = {{-1, 2, 1, 0, -1, 8, 7, 6, -1, 5, 4, 3, -1, 11, 10, 9}};
// Four words to their top three bytes, packed into the lane's first 12 bytes.
constexpr LaneShuffle kLsb24Pack = {{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1}};
constexpr LaneShuffle kMsb24Pack = {{3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, -1, -1, -1, -1}};

PCM_AVX2 inline __m128i Load128(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

PCM_AVX2 inline void Store128(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

PCM_AVX2 inline __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

PCM_AVX2 inline void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The low lane from lo, the high lane from hi, 16 bytes each.
PCM_AVX2 inline __m256i Load2(const void* lo, const void* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo)), Load128(hi), 1);
}

PCM_AVX2 inline __m256i BothLanes(const LaneShuffle& s)
{
    return _mm256_broadcastsi128_si256(Load128(s.bytes));
}

PCM_AVX2 inline __m256i Shuffle(__m256i x, const LaneShuffle& s)
{
    return _mm256_shuffle_epi8(x, BothLanes(s));
}

// Interleaves two channels' words: frames 0..3 and frames 4..7.
PCM_AVX2 inline void Interleave(__m256i l, __m256i r, __m256i* first, __m256i* second)
{
    const __m256i lo = _mm256_unpacklo_epi32(l, r); // frames 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(l, r); // frames 2, 3 | 6, 7
    *first = _mm256_permute2x128_si256(lo, hi, 0x20);
    *second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// The planar side: eight left-justified words stored as integers or as
// floats, and read back from either.
PCM_AVX2 inline void Put8(int32_t* d, __m256i w)
{
    Store(d, w);
}

PCM_AVX2 inline void Put8(float* d, __m256i w)
{
    _mm256_storeu_ps(d, _mm256_mul_ps(_mm256_cvtepi32_ps(w), _mm256_set1_ps(1.0f / 2147483648.0f)));
}

PCM_AVX2 inline __m256i Get8(const int32_t* s)
{
    return Load(s);
}

// Out-of-range lanes and NaN convert to 0x80000000: the positive ones are
// flipped to 0x7FFFFFFF, the others raised to -0x7FFFFFFF.
PCM_AVX2 inline __m256i Get8(const float* s)
{
    const __m256 scale = _mm256_set1_ps(2147483648.0f);
    const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(s), scale);
    const __m256i positiveEnd = _mm256_castps_si256(_mm256_cmp_ps(v, scale, _CMP_GE_OQ));
    const __m256i r = _mm256_xor_si256(_mm256_cvttps_epi32(v), positiveEnd);
    return _mm256_max_epi32(r, _mm256_set1_epi32(-INT_MAX));
}

// Eight samples as words whose top `Bits` bits are the samples rounded half
// up to that width. Each sample is first limited to the largest word that
// rounds to the positive end (0x7FFF0000 for 16 bits, 0x7FFFFF00 for 24), so
// that adding the half step cannot overflow; float samples are limited
// before their conversion, which also keeps 2^31 and above from wrapping.
// Below the positive end nothing changes, so the result is that of rounding
// the sample itself (a float sample being converted as Get8 does: NaN and
// the negative end give 0x80000000 here, 0x80000001 there, the same rounded).
template <unsigned Bits>
constexpr int32_t kRoundingLimit = INT32_MAX & ~((int32_t{1} << (32 - Bits)) - 1);

template <unsigned Bits>
PCM_AVX2 inline __m256i Rounded8(const int32_t* s)
{
    const __m256i limited = _mm256_min_epi32(Load(s), _mm256_set1_epi32(kRoundingLimit<Bits>));
    return _mm256_add_epi32(limited, _mm256_set1_epi32(1 << (31 - Bits)));
}

// For float samples the half step is added before the conversion, in the
// same fused operation as the scaling, which saves an operation: with the
// control word's rounding toward zero, trunc(x 2^31 + h) has the top bits of
// trunc(x 2^31) + h. (x 2^31 is exact. Where it has a fraction (below 2^24)
// or the sum is negative, the sum is exact or its rounding stays within one
// integer toward zero, as truncation does; where it is positive and not
// exact, it is rounded down by less than its step, at most 2^7 below 2^31,
// which never crosses a multiple of 2^(32 - Bits).) The limit follows, as
// the limit plus the half step, which compares the same; it is the first
// operand, so that NaN passes through to the conversion.
template <unsigned Bits>
PCM_AVX2 inline __m256i Rounded8(const float* s)
{
    constexpr float half = static_cast<float>(1 << (31 - Bits));
    const __m256 v = _mm256_fmadd_ps(_mm256_loadu_ps(s), _mm256_set1_ps(2147483648.0f), _mm256_set1_ps(half));
    const __m256 limit = _mm256_set1_ps(static_cast<float>(kRoundingLimit<Bits>) + half);
    return _mm256_cvttps_epi32(_mm256_min_ps(limit, v));
}

// A stereo block's output is often larger than the first-level cache (8192
// frames are 64 KiB of samples), and a store to a line that is not there
// waits for the line, holding back every store after it: the stereo kernels
// would spend most of their time so. Each round therefore asks for
// the line its stores reach kFetchAhead bytes (a few rounds) later, once
// for every 64 bytes of each output, and the stores find their lines in
// the cache. The request is a hint (SSE, of every level): it never faults,
// also past the end of a buffer, and changes nothing in memory.
constexpr uintptr_t kFetchAhead = 512;

inline void FetchAhead(const void* output)
{
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(output) + kFetchAhead;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// ---------------------------------------------------------------------------
// Decoding

template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeMonoAvx2(Width<16>, const unsigned char* p, Sample* d, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i x = Load128(p + 2 * i);
        if (Msb)
            x = _mm_shuffle_epi8(x, Load128(kSwap16.bytes));
        Put8(d + i, _mm256_slli_epi32(_mm256_cvtepu16_epi32(x), 16));
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeStereoAvx2(Width<16>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        if (i % 16 == 0) // every 64 bytes of each channel
        {
            FetchAhead(d0 + i);
            FetchAhead(d1 + i);
        }
        const __m256i x = Load(p + 4 * i); // one frame in each word
        if (Msb)
        {
            Put8(d0 + i, Shuffle(x, kMsb16Left));
            Put8(d1 + i, Shuffle(x, kMsb16Right));
        }
        else
        {
            Put8(d0 + i, _mm256_slli_epi32(x, 16));
            Put8(d1 + i, _mm256_and_si256(x, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))));
        }
    }
    return i;
}

// Each 16-byte load takes 12 bytes: the last one reads 4 bytes past its samples.
template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeMonoAvx2(Width<24>, const unsigned char* p, Sample* d, size_t n)
{
    const LaneShuffle& order = Msb ? kMsb24Mono : kLsb24Mono;
    size_t i = 0;
    for (; 3 * i + 28 <= 3 * n; i += 8)
        Put8(d + i, Shuffle(Load2(p + 3 * i, p + 3 * i + 12), order));
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeStereoAvx2(Width<24>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    const LaneShuffle& order = Msb ? kMsb24Stereo : kLsb24Stereo;
    size_t i = 0;
    for (; 6 * i + 52 <= 6 * n; i += 8)
    {
        if (i % 16 == 0) // every 64 bytes of each channel
        {
            FetchAhead(d0 + i);
            FetchAhead(d1 + i);
        }
        const unsigned char* q = p + 6 * i;
        const __m256i a = Shuffle(Load2(q, q + 24), order);      // L0 L1 R0 R1 | L4 L5 R4 R5
        const __m256i b = Shuffle(Load2(q + 12, q + 36), order); // L2 L3 R2 R3 | L6 L7 R6 R7
        Put8(d0 + i, _mm256_unpacklo_epi64(a, b));
        Put8(d1 + i, _mm256_unpackhi_epi64(a, b));
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeMonoAvx2(Width<32>, const unsigned char* p, Sample* d, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i x = Load(p + 4 * i);
        Put8(d + i, Msb ? Shuffle(x, kSwap32) : x);
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t DecodeStereoAvx2(Width<32>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        if (i % 16 == 0) // every 64 bytes of each channel
        {
            FetchAhead(d0 + i);
            FetchAhead(d1 + i);
        }
        const unsigned char* q = p + 8 * i;
        __m256i a = Load2(q, q + 32);      // frames 0, 1 | 4, 5
        __m256i b = Load2(q + 16, q + 48); // frames 2, 3 | 6, 7
        if (Msb)
        {
            a = Shuffle(a, kSwap32);
            b = Shuffle(b, kSwap32);
        }
        const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
        Put8(d0 + i, _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))));
        Put8(d1 + i, _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    return i;
}

// ---------------------------------------------------------------------------
// Encoding

template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeMonoAvx2(Width<16>, const Sample* s, unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256i a = _mm256_srai_epi32(Rounded8<16>(s + i), 16);
        const __m256i b = _mm256_srai_epi32(Rounded8<16>(s + i + 8), 16);
        // The pack works per lane: a0-3 b0-3 | a4-7 b4-7; put the halves in order.
        __m256i x = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        if (Msb)
            x = Shuffle(x, kSwap16);
        Store(p + 2 * i, x);
    }
    return i;
}

// Eight 16-bit frames from the rounded words of their samples: each frame's
// word holds the left sample's top half below the right one's. The left
// half comes down by a multiply-add (its top half times 1 plus its bottom
// half times 0) rather than a shift: the float encoding is bound by the
// ports that its limits and conversions share with shifts and shuffles,
// and the multiply-add runs on others, which makes it about a tenth faster.
// Swapped, two shuffles and an or do as well as the multiply-add, the blend
// and a swap.
template <bool Msb>
PCM_AVX2 inline __m256i Frames16(__m256i l, __m256i r)
{
    if (Msb)
        return _mm256_or_si256(Shuffle(l, kMsb16FromLeft), Shuffle(r, kMsb16FromRight));
    return _mm256_blend_epi16(_mm256_madd_epi16(l, _mm256_set1_epi32(0x00010000)), r, 0xAA);
}

// Sixteen frames a round: two stores of eight each.
template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeStereoAvx2(Width<16>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(p + 4 * i);
        Store(p + 4 * i, Frames16<Msb>(Rounded8<16>(s0 + i), Rounded8<16>(s1 + i)));
        Store(p + 4 * i + 32, Frames16<Msb>(Rounded8<16>(s0 + i + 8), Rounded8<16>(s1 + i + 8)));
    }
    return i;
}

// Each store writes 32 bytes for 24: the 8 after them are written over later.
template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeMonoAvx2(Width<24>, const Sample* s, unsigned char* p, size_t n)
{
    const LaneShuffle& pack = Msb ? kMsb24Pack : kLsb24Pack;
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    for (; 3 * i + 32 <= 3 * n; i += 8)
    {
        const __m256i x = Shuffle(Rounded8<24>(s + i), pack);
        Store(p + 3 * i, _mm256_permutevar8x32_epi32(x, joinLanes));
    }
    return i;
}

// Eight frames are 48 bytes: two 16-byte stores of 12 bytes each (frames 0
// to 3), the second writing over the 4 bytes the first wrote past its
// samples, and one 32-byte store of 24 (frames 4 to 7), which writes 8 past
// the frames that the next round or the caller's form writes over. (A store
// fewer than four 16-byte ones, for one shuffle more.)
template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeStereoAvx2(Width<24>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    const LaneShuffle& pack = Msb ? kMsb24Pack : kLsb24Pack;
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    for (; 6 * i + 56 <= 6 * n; i += 8)
    {
        FetchAhead(p + 6 * i);
        const __m256i l = Rounded8<24>(s0 + i);
        const __m256i r = Rounded8<24>(s1 + i);
        const __m256i a = Shuffle(_mm256_unpacklo_epi32(l, r), pack); // frames 0, 1 | 4, 5
        const __m256i b = Shuffle(_mm256_unpackhi_epi32(l, r), pack); // frames 2, 3 | 6, 7
        unsigned char* q = p + 6 * i;
        Store128(q, _mm256_castsi256_si128(a));
        Store128(q + 12, _mm256_castsi256_si128(b));
        Store(q + 24, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(a, b, 0x31), joinLanes));
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeMonoAvx2(Width<32>, const Sample* s, unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i x = Get8(s + i);
        Store(p + 4 * i, Msb ? Shuffle(x, kSwap32) : x);
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX2 size_t EncodeStereoAvx2(Width<32>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        FetchAhead(p + 8 * i);
        __m256i first, second;
        Interleave(Get8(s0 + i), Get8(s1 + i), &first, &second);
        if (Msb)
        {
            first = Shuffle(first, kSwap32);
            second = Shuffle(second, kSwap32);
        }
        Store(p + 8 * i, first);
        Store(p + 8 * i + 32, second);
    }
    return i;
}

// ---------------------------------------------------------------------------
// Encoding and decoding stereo with AVX-512 (F and BW), sixteen frames at a
// time

// The AVX-512 level includes AVX2 and FMA, and so does the attribute: a
// function inlines only helpers whose target its own includes, and without
// them each Load128 of a shuffle below would be a call of its own, in the
// loop.
#define PCM_AVX512 __attribute__((target("avx2,fma,avx512f,avx512bw")))

// GCC 12's AVX-512 headers fill unused lanes from a deliberately undefined
// value and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Rounded8 for sixteen samples, with the same operations in the same order
// (for floats the half step added in the scaling's multiply-add, then the
// limit, first so that NaN reaches the conversion).
template <unsigned Bits>
PCM_AVX512 inline __m512i Rounded16(const float* s)
{
    constexpr float half = static_cast<float>(1 << (31 - Bits));
    const __m512 v = _mm512_fmadd_ps(_mm512_loadu_ps(s), _mm512_set1_ps(2147483648.0f), _mm512_set1_ps(half));
    const __m512 limit = _mm512_set1_ps(static_cast<float>(kRoundingLimit<Bits>) + half);
    return _mm512_cvttps_epi32(_mm512_min_ps(limit, v));
}

template <unsigned Bits>
PCM_AVX512 inline __m512i Rounded16(const int32_t* s)
{
    const __m512i limited = _mm512_min_epi32(_mm512_loadu_si512(s), _mm512_set1_epi32(kRoundingLimit<Bits>));
    return _mm512_add_epi32(limited, _mm512_set1_epi32(1 << (31 - Bits)));
}

// Get8 for sixteen samples.
PCM_AVX512 inline __m512i Get16(const int32_t* s)
{
    return _mm512_loadu_si512(s);
}

PCM_AVX512 inline __m512i Get16(const float* s)
{
    const __m512 scale = _mm512_set1_ps(2147483648.0f);
    const __m512 v = _mm512_mul_ps(_mm512_loadu_ps(s), scale);
    const __mmask16 positiveEnd = _mm512_cmp_ps_mask(v, scale, _CMP_GE_OQ);
    const __m512i t = _mm512_cvttps_epi32(v);
    const __m512i r = _mm512_mask_xor_epi32(t, positiveEnd, t, _mm512_set1_epi32(-1));
    return _mm512_max_epi32(r, _mm512_set1_epi32(-INT_MAX));
}

PCM_AVX512 inline __m512i Shuffle16(__m512i x, const LaneShuffle& s)
{
    return _mm512_shuffle_epi8(x, _mm512_broadcast_i32x4(Load128(s.bytes)));
}

template <bool Msb, typename Sample>
PCM_AVX512 size_t EncodeStereoWide(Width<16>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(p + 4 * i);
        const __m512i l = Rounded16<16>(s0 + i);
        const __m512i r = Rounded16<16>(s1 + i);
        // Each frame's word: the left sample's top half below the right one's.
        __m512i x = _mm512_mask_blend_epi16(0xAAAAAAAA, _mm512_srli_epi32(l, 16), r);
        if (Msb)
            x = Shuffle16(x, kSwap16);
        _mm512_storeu_si512(p + 4 * i, x);
    }
    return i;
}

// Sixteen frames are 96 bytes: two 64-byte stores of 48 bytes each, the
// second writing over the 16 bytes the first wrote past its samples, and
// itself writing 16 past the frames that the next round or the caller's
// form writes over.
template <bool Msb, typename Sample>
PCM_AVX512 size_t EncodeStereoWide(Width<24>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    const LaneShuffle& pack = Msb ? kMsb24Pack : kLsb24Pack;
    // Lane k of a holds frames 4k and 4k + 1 in its first 12 bytes, of b
    // frames 4k + 2 and 4k + 3: frames 0 .. 7 from lanes 0 and 1, 8 .. 15
    // from lanes 2 and 3.
    const __m512i firstHalf = _mm512_setr_epi32(0, 1, 2, 16, 17, 18, 4, 5, 6, 20, 21, 22, 0, 0, 0, 0);
    const __m512i secondHalf = _mm512_setr_epi32(8, 9, 10, 24, 25, 26, 12, 13, 14, 28, 29, 30, 0, 0, 0, 0);
    size_t i = 0;
    for (; 6 * i + 112 <= 6 * n; i += 16)
    {
        FetchAhead(p + 6 * i);
        FetchAhead(p + 6 * i + 64);
        const __m512i l = Rounded16<24>(s0 + i);
        const __m512i r = Rounded16<24>(s1 + i);
        const __m512i a = Shuffle16(_mm512_unpacklo_epi32(l, r), pack);
        const __m512i b = Shuffle16(_mm512_unpackhi_epi32(l, r), pack);
        unsigned char* q = p + 6 * i;
        _mm512_storeu_si512(q, _mm512_permutex2var_epi32(a, firstHalf, b));
        _mm512_storeu_si512(q + 48, _mm512_permutex2var_epi32(a, secondHalf, b));
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX512 size_t EncodeStereoWide(Width<32>, const Sample* s0, const Sample* s1, unsigned char* p, size_t n)
{
    // Frames 0 .. 7 take the lanes' first halves in turns, 8 .. 15 the second.
    const __m512i firstHalf = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i secondHalf =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(p + 8 * i);
        FetchAhead(p + 8 * i + 64);
        const __m512i l = Get16(s0 + i);
        const __m512i r = Get16(s1 + i);
        __m512i first = _mm512_permutex2var_epi32(l, firstHalf, r);
        __m512i second = _mm512_permutex2var_epi32(l, secondHalf, r);
        if (Msb)
        {
            first = Shuffle16(first, kSwap32);
            second = Shuffle16(second, kSwap32);
        }
        _mm512_storeu_si512(p + 8 * i, first);
        _mm512_storeu_si512(p + 8 * i + 64, second);
    }
    return i;
}

// ---------------------------------------------------------------------------
// Decoding stereo with AVX-512 (F and BW), sixteen frames at a time

// The planar side: sixteen left-justified words stored as integers or as
// floats (as Put8 stores eight).
PCM_AVX512 inline void Put16(int32_t* d, __m512i w)
{
    _mm512_storeu_si512(d, w);
}

PCM_AVX512 inline void Put16(float* d, __m512i w)
{
    _mm512_storeu_ps(d, _mm512_mul_ps(_mm512_cvtepi32_ps(w), _mm512_set1_ps(1.0f / 2147483648.0f)));
}

// Sixteen 16-bit samples, each in the low half of a word (whatever lies
// above it), as the floats Put16 stores for them left-justified (the sample
// times 2^-15), in two operations rather than three: the float whose bits
// are 0x43800000 and the sample with its sign bit flipped is 256 + (sample +
// 2^15) 2^-15, and less 257 (exactly) it is the sample times 2^-15.
PCM_AVX512 inline void Put16FromLowHalves(float* d, __m512i u)
{
    // (u & 0xFFFF) ^ 0x43808000
    const __m512i bits =
        _mm512_ternarylogic_epi32(u, _mm512_set1_epi32(0xFFFF), _mm512_set1_epi32(0x43808000), 0x6A);
    _mm512_storeu_ps(d, _mm512_sub_ps(_mm512_castsi512_ps(bits), _mm512_set1_ps(257.0f)));
}

template <bool Msb, typename Sample>
PCM_AVX512 size_t DecodeStereoWide(Width<16>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(d0 + i);
        FetchAhead(d1 + i);
        const __m512i x = _mm512_loadu_si512(p + 4 * i); // one frame in each word
        if constexpr (std::is_same_v<Sample, float>)
        {
            const __m512i frames = Msb ? Shuffle16(x, kSwap16) : x; // left in the low half
            Put16FromLowHalves(d0 + i, frames);
            Put16FromLowHalves(d1 + i, _mm512_srli_epi32(frames, 16));
        }
        else if (Msb)
        {
            Put16(d0 + i, Shuffle16(x, kMsb16Left));
            Put16(d1 + i, Shuffle16(x, kMsb16Right));
        }
        else
        {
            Put16(d0 + i, _mm512_slli_epi32(x, 16));
            Put16(d1 + i, _mm512_and_si512(x, _mm512_set1_epi32(static_cast<int>(0xFFFF0000u))));
        }
    }
    return i;
}

// Eight frames (48 bytes, read with a masked load that reads nothing past
// them) spread two frames to each 128-bit lane, as the AVX2 form's loads
// place them: lane k holds frames 2k and 2k + 1 as L L R R.
template <bool Msb>
PCM_AVX512 inline __m512i EightFrames24(const unsigned char* q)
{
    const __m512i spread = _mm512_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11);
    const __m512i bytes = _mm512_maskz_loadu_epi32(0x0FFF, q);
    return Shuffle16(_mm512_permutexvar_epi32(spread, bytes), Msb ? kMsb24Stereo : kLsb24Stereo);
}

template <bool Msb, typename Sample>
PCM_AVX512 size_t DecodeStereoWide(Width<24>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    // The left samples are the first two words of every lane, the right
    // ones the last two.
    const __m512i left = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29);
    const __m512i right = _mm512_setr_epi32(2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(d0 + i);
        FetchAhead(d1 + i);
        const unsigned char* q = p + 6 * i;
        const __m512i a = EightFrames24<Msb>(q);
        const __m512i b = EightFrames24<Msb>(q + 48);
        Put16(d0 + i, _mm512_permutex2var_epi32(a, left, b));
        Put16(d1 + i, _mm512_permutex2var_epi32(a, right, b));
    }
    return i;
}

template <bool Msb, typename Sample>
PCM_AVX512 size_t DecodeStereoWide(Width<32>, const unsigned char* p, Sample* d0, Sample* d1, size_t n)
{
    const __m512i left = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i right = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FetchAhead(d0 + i);
        FetchAhead(d1 + i);
        __m512i a = _mm512_loadu_si512(p + 8 * i); // frames 0 .. 7
        __m512i b = _mm512_loadu_si512(p + 8 * i + 64);
        if (Msb)
        {
            a = Shuffle16(a, kSwap32);
            b = Shuffle16(b, kSwap32);
        }
        Put16(d0 + i, _mm512_permutex2var_epi32(a, left, b));
        Put16(d1 + i, _mm512_permutex2var_epi32(a, right, b));
    }
    return i;
}

#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Choosing a kernel

// Calls op with the width as a type; 0 for a width without kernels.
template <typename Op>
size_t ForWidth(unsigned bits, Op op)
{
    switch (bits)
    {
    case 16:
        return op(Width<16>{});
    case 24:
        return op(Width<24>{});
    case 32:
        return op(Width<32>{});
    default:
        return 0;
    }
}

template <typename Sample>
size_t EncodeStereoWideAny(unsigned bits, bool msb, const Sample* src0, const Sample* src1,
                           unsigned char* bytes, size_t n)
{
    return ForWidth(bits,
                    [&](auto width)
                    {
                        return msb ? EncodeStereoWide<true>(width, src0, src1, bytes, n)
                                   : EncodeStereoWide<false>(width, src0, src1, bytes, n);
                    });
}

template <typename Sample>
size_t DecodeStereoWideAny(unsigned bits, bool msb, const unsigned char* bytes, Sample* dst0, Sample* dst1,
                           size_t n)
{
    return ForWidth(bits,
                    [&](auto width)
                    {
                        return msb ? DecodeStereoWide<true>(width, bytes, dst0, dst1, n)
                                   : DecodeStereoWide<false>(width, bytes, dst0, dst1, n);
                    });
}

template <typename Sample>
size_t DecodeMonoAny(unsigned bits, bool msb, const unsigned char* bytes, Sample* dst, size_t n)
{
    return ForWidth(bits,
                    [&](auto width) {
                        return msb ? DecodeMonoAvx2<true>(width, bytes, dst, n)
                                   : DecodeMonoAvx2<false>(width, bytes, dst, n);
                    });
}

template <typename Sample>
size_t DecodeStereoAny(unsigned bits, bool msb, const unsigned char* bytes, Sample* dst0, Sample* dst1,
                       size_t n)
{
    return ForWidth(bits,
                    [&](auto width)
                    {
                        return msb ? DecodeStereoAvx2<true>(width, bytes, dst0, dst1, n)
                                   : DecodeStereoAvx2<false>(width, bytes, dst0, dst1, n);
                    });
}

template <typename Sample>
size_t EncodeMonoAny(unsigned bits, bool msb, const Sample* src, unsigned char* bytes, size_t n)
{
    return ForWidth(bits,
                    [&](auto width) {
                        return msb ? EncodeMonoAvx2<true>(width, src, bytes, n)
                                   : EncodeMonoAvx2<false>(width, src, bytes, n);
                    });
}

template <typename Sample>
size_t EncodeStereoAny(unsigned bits, bool msb, const Sample* src0, const Sample* src1, unsigned char* bytes,
                       size_t n)
{
    return ForWidth(bits,
                    [&](auto width)
                    {
                        return msb ? EncodeStereoAvx2<true>(width, src0, src1, bytes, n)
                                   : EncodeStereoAvx2<false>(width, src0, src1, bytes, n);
                    });
}

// Four partial maxima, so that the loads do not wait on one another; the
// maximum does not depend on the order (NaN, the first operand, is ignored,
// and never reaches a partial maximum). (The headers' undefined lanes
// again in the AVX-512 form's reduction.)
PCM_AVX2 size_t MaxAbsAvx2(const float* p, size_t n, float* acc)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 m[4];
    for (__m256& v : m)
        v = _mm256_set1_ps(*acc);
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (size_t k = 0; k < 4; ++k)
            m[k] = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(p + i + 8 * k), absMask), m[k]);
    const __m256 v = _mm256_max_ps(_mm256_max_ps(m[0], m[1]), _mm256_max_ps(m[2], m[3]));
    __m128 q = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    q = _mm_max_ps(q, _mm_movehl_ps(q, q));
    q = _mm_max_ss(q, _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)));
    *acc = _mm_cvtss_f32(q);
    return i;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
PCM_AVX512 size_t MaxAbsAvx512(const float* p, size_t n, float* acc)
{
    const __m512 absMask = _mm512_castsi512_ps(_mm512_set1_epi32(0x7FFFFFFF));
    __m512 m[4];
    for (__m512& v : m)
        v = _mm512_set1_ps(*acc);
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (size_t k = 0; k < 4; ++k)
            m[k] = _mm512_max_ps(
                _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(_mm512_loadu_ps(p + i + 16 * k)),
                                                     _mm512_castps_si512(absMask))),
                m[k]);
    *acc = _mm512_reduce_max_ps(_mm512_max_ps(_mm512_max_ps(m[0], m[1]), _mm512_max_ps(m[2], m[3])));
    return i;
}
#pragma GCC diagnostic pop

PCM_AVX2 size_t IntToFloatAvx2(const int32_t* in, float* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Put8(out + i, Load(in + i));
    return i;
}

PCM_AVX2 size_t FloatToIntAvx2(const float* in, int32_t* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(out + i, Get8(in + i));
    return i;
}
} // namespace

namespace PcmKernelsAvx2
{
size_t DecodeMono(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst, size_t n)
{
    return DecodeMonoAny(bits, msb, bytes, dst, n);
}

size_t DecodeMono(unsigned bits, bool msb, const unsigned char* bytes, float* dst, size_t n)
{
    return DecodeMonoAny(bits, msb, bytes, dst, n);
}

size_t DecodeStereo(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst0, int32_t* dst1,
                    size_t n)
{
    return DecodeStereoAny(bits, msb, bytes, dst0, dst1, n);
}

size_t DecodeStereo(unsigned bits, bool msb, const unsigned char* bytes, float* dst0, float* dst1, size_t n)
{
    return DecodeStereoAny(bits, msb, bytes, dst0, dst1, n);
}

size_t EncodeMono(unsigned bits, bool msb, const int32_t* src, unsigned char* bytes, size_t n)
{
    return EncodeMonoAny(bits, msb, src, bytes, n);
}

size_t EncodeMono(unsigned bits, bool msb, const float* src, unsigned char* bytes, size_t n)
{
    return EncodeMonoAny(bits, msb, src, bytes, n);
}

size_t EncodeStereo(unsigned bits, bool msb, const int32_t* src0, const int32_t* src1, unsigned char* bytes,
                    size_t n)
{
    return EncodeStereoAny(bits, msb, src0, src1, bytes, n);
}

size_t EncodeStereo(unsigned bits, bool msb, const float* src0, const float* src1, unsigned char* bytes,
                    size_t n)
{
    return EncodeStereoAny(bits, msb, src0, src1, bytes, n);
}

size_t EncodeStereoAvx512(unsigned bits, bool msb, const int32_t* src0, const int32_t* src1,
                          unsigned char* bytes, size_t n)
{
    return EncodeStereoWideAny(bits, msb, src0, src1, bytes, n);
}

size_t EncodeStereoAvx512(unsigned bits, bool msb, const float* src0, const float* src1, unsigned char* bytes,
                          size_t n)
{
    return EncodeStereoWideAny(bits, msb, src0, src1, bytes, n);
}

size_t DecodeStereoAvx512(unsigned bits, bool msb, const unsigned char* bytes, int32_t* dst0, int32_t* dst1,
                          size_t n)
{
    return DecodeStereoWideAny(bits, msb, bytes, dst0, dst1, n);
}

size_t DecodeStereoAvx512(unsigned bits, bool msb, const unsigned char* bytes, float* dst0, float* dst1,
                          size_t n)
{
    return DecodeStereoWideAny(bits, msb, bytes, dst0, dst1, n);
}

size_t MaxAbs(bool avx512, const float* samples, size_t n, float* acc)
{
    const size_t wide = avx512 ? MaxAbsAvx512(samples, n, acc) : 0;
    return wide + MaxAbsAvx2(samples + wide, n - wide, acc);
}

size_t IntToFloat(const int32_t* in, float* out, size_t n)
{
    return IntToFloatAvx2(in, out, n);
}

size_t FloatToInt(const float* in, int32_t* out, size_t n)
{
    return FloatToIntAvx2(in, out, n);
}
} // namespace PcmKernelsAvx2

// The build compiles the sources in batches: the attributes stay in this file.
#undef PCM_AVX512
#undef PCM_AVX2
