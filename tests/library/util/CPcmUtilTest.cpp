/*
 * Checks CPcmUtil's conversions between interleaved PCM byte streams and planar int32 or float
 * channels. It covers both byte orders, widths from 0 to 32 bits and one to three channels, and
 * also float/int conversion, copying, silence, gain, fades, peak level and the SSE control word.
 * Most tests run once per VectorForm that Forms() returns and require the same bits as the scalar
 * form, or as ReferenceDecode and ReferenceEncode, which apply the byte rule one sample at a time.
 * PlanarSamples holds channel buffers, usually prefilled with a marker so untouched samples show.
 * GuardedMemory ends a buffer at an inaccessible page so any overrun faults, and floats are
 * compared through Bits so -0.0f, NaN and the last bit all count.
 */
#include "library/util/CPcmUtil.h"

#include "tests/support/SimdLevels.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
using Bytes = std::vector<unsigned char>;

// Returns the raw IEEE-754 pattern of a float, so tests can tell -0.0f from 0.0f and compare NaNs,
// which == cannot.
uint32_t Bits(float f)
{
    uint32_t u;
    // memcpy reads the four bytes of the float without the aliasing problems of a pointer cast.
    std::memcpy(&u, &f, 4);
    return u;
}

// Planar buffers of `channels` x `frames` samples.
template <typename T>
struct PlanarSamples
{
    // Every channel starts at `fill`; tests pick fills such as 0x55555555 or -7.0f that no call
    // under test should leave behind, so a sample that was not written stands out.
    PlanarSamples(unsigned channels, size_t frames, T fill = T())
        : data(channels, std::vector<T>(frames, fill))
    {
        // The pointers are taken once `data` holds every channel; resizing any inner vector later
        // would leave `ptrs` pointing at freed storage.
        for (auto& d : data)
            ptrs.push_back(d.data());
    }
    // One pointer per channel, the planar form that the CPcmUtil calls here take.
    T** p() { return ptrs.data(); }
    std::vector<std::vector<T>> data;
    std::vector<T*> ptrs;
};

// Calls the decode entry points that take no VectorForm, choosing the big-endian (Msb1) or
// little-endian (Lsb1) one from the flag.
uint32_t DecodePcm(bool msb, const unsigned char* b, int32_t** d, uint32_t n, uint16_t ch, uint16_t bits,
                   uint32_t off)
{
    return msb ? CPcmUtil::DecodeStreamMsb1(b, d, n, ch, bits, off)
               : CPcmUtil::DecodeStreamLsb1(b, d, n, ch, bits, off);
}

// Same choice for encoding, so the table tests can loop over byte order as data.
uint32_t EncodePcm(bool msb, int32_t** s, unsigned char* b, uint32_t n, uint16_t ch, uint16_t bits,
                   uint32_t off)
{
    return msb ? CPcmUtil::EncodeStreamMsb1(s, b, n, ch, bits, off)
               : CPcmUtil::EncodeStreamLsb1(s, b, n, ch, bits, off);
}

// Each byte is the low 8 bits of one generator draw; the tests seed the generator so a failing
// case repeats.
Bytes RandomBytes(size_t size, std::mt19937& rng)
{
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}

using VectorForm = CPcmUtil::VectorForm;

// The forms this process runs (every level up to its own): each must give
// the same results to the bit.
std::vector<VectorForm> Forms()
{
    return simdtest::LevelsUpToTheProcess();
}

// Gives SCOPED_TRACE a readable name for the form under test.
const char* FormName(VectorForm form)
{
    return CSimdLevel::GetName(form);
}

// The stream bytes of one sample as the format defines them, straight from the
// byte-level rule, for checking the vector paths of every width and layout.
uint32_t ReferenceDecode(const unsigned char* p, unsigned bits, bool msb)
{
    // b is the container size in whole bytes: 20 bits take 3. Byte k of the big-endian order lands
    // at bits 31-8k, so the sample ends up left-justified in 32 bits. Example, 20 bits
    // little-endian {0x5F, 0x34, 0x12}: k=0 reads p[2]=0x12, k=1 reads p[1]=0x34, k=2 reads
    // p[0]=0x5F, giving 0x12345F00; the mask then clears the low 12 bits, leaving 0x12345000.
    const unsigned b = (bits + 7) / 8;
    uint32_t v = 0;
    for (unsigned k = 0; k < b; ++k)
        v |= uint32_t{p[msb ? k : b - 1 - k]} << (24 - 8 * k);
    // A width of 0 is handled apart because 1u << 32 would be undefined; 32 bits keep every bit,
    // and other widths keep only their top `bits` bits.
    return bits == 0 ? 0 : bits >= 32 ? v : v & ~((1u << (32 - bits)) - 1);
}

// Rounds half up by adding half of the lowest kept bit, limits the sum to INT32_MAX, then clears
// the bits below the width; int64_t keeps the sum from overflowing. At 16 bits, 0x12348000 +
// 0x8000 = 0x12350000, written little-endian as {0x35, 0x12}. 0x7FFFFFFF + 0x8000 is limited to
// 0x7FFFFFFF and masked to 0x7FFF0000, giving {0xFF, 0x7F}. -1 + 0x8000 masks to 0.
void ReferenceEncode(int32_t s, unsigned char* p, unsigned bits, bool msb)
{
    const unsigned b = (bits + 7) / 8;
    int64_t v = s;
    if (bits < 32)
        v = std::min<int64_t>(v + (int64_t{1} << (31 - bits)), INT32_MAX) &
            ~((int64_t{1} << (32 - bits)) - 1);
    for (unsigned k = 0; k < b; ++k)
        p[msb ? k : b - 1 - k] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * k));
}

// Memory that ends where a page begins that may not be touched: a kernel
// that reads or writes past the end of what it is given faults there.
class GuardedMemory
{
public:
    // Rounds the capacity up to whole pages, maps one page more and makes that last page
    // inaccessible, so the usable region ends exactly where touching memory faults.
    explicit GuardedMemory(size_t capacity)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t usable = (capacity + page - 1) / page * page;
        void* p = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure every pointer stays null and IsValid() is false, so callers must check it
        // before using Last.
        if (p == MAP_FAILED)
            return;
        m_base = static_cast<unsigned char*>(p);
        m_size = usable + page;
        m_end = m_base + usable;
        // If protecting the guard fails, the destructor still releases the mapping, but IsValid()
        // reports false because the guard would not catch overruns.
        if (mprotect(m_end, page, PROT_NONE) != 0)
            m_end = nullptr;
    }
    ~GuardedMemory()
    {
        if (m_base != nullptr)
            munmap(m_base, m_size);
    }
    // Copying is deleted so that the mapping is unmapped exactly once.
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    bool IsValid() const { return m_end != nullptr; }
    // The last `count` elements before the guard page.
    template <typename T>
    T* Last(size_t count) const
    {
        // Counts back from the guard page, so element count-1 is the last usable one; with count 0
        // it returns the guard's own address, which must not be read.
        return reinterpret_cast<T*>(m_end - count * sizeof(T));
    }

private:
    // Start of the mapping, kept for munmap.
    unsigned char* m_base = nullptr;
    // Start of the guard page, or null when the mapping or the guard could not be set up.
    unsigned char* m_end = nullptr;
    // Length of the whole mapping, guard page included.
    size_t m_size = 0;
};
} // namespace

// Decodes a stream holding every 16-bit value, checks the left-justified integers and the exact
// floats, and requires both encoders to give the input bytes back.
TEST(CPcmUtil, Every16BitValueRoundTripsInBothByteOrdersMonoAndStereo)
{
    // 65536 frames, so channel 0 takes each 16-bit pattern once.
    const uint32_t n = 65536;
    for (VectorForm form : Forms())
        for (bool msb : {false, true})
        {
            for (uint16_t channels : {1, 2})
            {
                SCOPED_TRACE(FormName(form));
                Bytes stream(size_t{n} * channels * 2);
                for (uint32_t i = 0; i < n; ++i)
                {
                    for (uint16_t c = 0; c < channels; ++c)
                    {
                        // Channel 1 counts down while channel 0 counts up, so a swapped channel
                        // shows.
                        const uint16_t v = static_cast<uint16_t>(c == 0 ? i : 65535 - i);
                        unsigned char* p = &stream[(size_t{i} * channels + c) * 2];
                        // For msb the high byte comes first in the stream.
                        p[msb ? 0 : 1] = static_cast<unsigned char>(v >> 8);
                        p[msb ? 1 : 0] = static_cast<unsigned char>(v);
                    }
                }
                PlanarSamples<int32_t> pcm(channels, n);
                // Must return n, the number of frames asked for.
                ASSERT_EQ(n, CPcmUtil::DecodeStream(form, msb, stream.data(), pcm.p(), n, channels, 16, 0));
                for (uint32_t i = 0; i < n; ++i)
                {
                    // Decoding puts the 16 bits at the top of the int32: 0xFFFF becomes
                    // 0xFFFF0000, that is -65536.
                    ASSERT_EQ(static_cast<int32_t>(i << 16), pcm.data[0][i])
                        << "msb " << msb << " frame " << i;
                    if (channels == 2)
                    {
                        ASSERT_EQ(static_cast<int32_t>((65535 - i) << 16), pcm.data[1][i]) << "msb " << msb;
                    }
                }
                // With the 0xAA fill, any byte the encoder skips fails to match the original
                // stream.
                Bytes again(stream.size(), 0xAA);
                ASSERT_EQ(n, CPcmUtil::EncodeStream(form, msb, pcm.p(), again.data(), n, channels, 16, 0));
                // The low 16 bits of each decoded sample are zero, so no rounding applies and
                // re-encoding must reproduce the stream byte for byte.
                EXPECT_EQ(stream, again) << "msb " << msb << " channels " << channels;

                // Straight to floats: each value times 2^-15, exactly.
                PlanarSamples<float> floats(channels, n);
                ASSERT_EQ(n,
                          CPcmUtil::DecodeStream(form, msb, stream.data(), floats.p(), n, channels, 16, 0));
                for (uint32_t i = 0; i < n; ++i)
                    for (uint16_t c = 0; c < channels; ++c)
                    {
                        const int16_t v = static_cast<int16_t>(c == 0 ? i : 65535 - i);
                        // Dividing a 16-bit integer by 2^15 is exact in float, so the expected
                        // value carries no rounding of its own.
                        ASSERT_EQ(Bits(v / 32768.0f), Bits(floats.data[c][i]))
                            << "msb " << msb << " channel " << c << " frame " << i;
                    }
                Bytes fromFloats(stream.size(), 0xAA);
                ASSERT_EQ(
                    n, CPcmUtil::EncodeStream(form, msb, floats.p(), fromFloats.data(), n, channels, 16, 0));
                // The floats are exact multiples of 2^-15, so the float encoder must land on the
                // same bytes.
                EXPECT_EQ(stream, fromFloats) << "msb " << msb << " channels " << channels << " from floats";
            }
        }
}

TEST(CPcmUtil, DecodesByteExamplesInEveryBlockPosition)
{
    // Each case gives the bytes of one sample and the 32-bit pattern it must decode to.
    struct Case
    {
        uint16_t bits;
        bool msb;
        Bytes bytes;
        uint32_t expected;
    };
    // The same bytes decode differently by order: {0x56,0x34,0x12} gives 0x12345600 little-endian
    // and 0x56341200 big-endian. The 20- and 12-bit cases show bits below the width being dropped:
    // 0xABCD at 12 bits keeps only 0xABC.
    const Case cases[] = {
        {16, false, {0x34, 0x12}, 0x12340000u},
        {16, true, {0x34, 0x12}, 0x34120000u},
        {16, false, {0x00, 0x80}, 0x80000000u},
        {24, false, {0x56, 0x34, 0x12}, 0x12345600u},
        {24, true, {0x56, 0x34, 0x12}, 0x56341200u},
        {24, true, {0xFF, 0xFF, 0xFE}, 0xFFFFFE00u},
        {32, false, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
        {32, true, {0x78, 0x56, 0x34, 0x12}, 0x78563412u},
        {20, false, {0x5F, 0x34, 0x12}, 0x12345000u}, // three bytes; bits below the width are cleared
        {20, true, {0x12, 0x34, 0x5F}, 0x12345000u},
        {8, false, {0x80}, 0x80000000u},
        {12, true, {0xAB, 0xCD}, 0xABC00000u},
    };
    // 9 frames reach both the vector loops and the remainder; 3 channels the generic path.
    const uint32_t n = 9;
    // The one sample is repeated for every frame and channel, so every position in the block must
    // decode to the same value.
    for (const Case& tc : cases)
    {
        for (uint16_t channels : {1, 2, 3})
        {
            Bytes stream;
            for (uint32_t i = 0; i < n * channels; ++i)
                stream.insert(stream.end(), tc.bytes.begin(), tc.bytes.end());
            // 0x55555555 differs from every expected value, so a sample left unwritten fails.
            PlanarSamples<int32_t> pcm(channels, n, 0x55555555);
            ASSERT_EQ(n, DecodePcm(tc.msb, stream.data(), pcm.p(), n, channels, tc.bits, 0));
            for (uint16_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(tc.expected, static_cast<uint32_t>(pcm.data[c][i]))
                        << "bits " << tc.bits << " msb " << tc.msb << " channels " << channels << " frame "
                        << i;
        }
    }
}

TEST(CPcmUtil, EncodeRoundsHalfUpLimitsAndClearsBitsBelowTheWidth)
{
    struct Case
    {
        uint16_t bits;
        uint32_t sample;
        Bytes lsb; // the Msb stream is the same bytes reversed
    };
    // Worked examples. At 20 bits, 0x12345F80 plus 1<<11 gives 0x12346780, and clearing the low 12
    // bits gives 0x12346000, so the bytes are 0x12, 0x34, 0x60. At 4 bits, 0x18000000 + (1<<27) =
    // 0x20000000, one byte 0x20. At 8 bits, 0x7F800000 + 0x800000 passes INT32_MAX and is limited,
    // giving 0x7F.
    const Case cases[] = {
        {16, 0x7FFFFFFFu, {0xFF, 0x7F}}, // rounding would overflow: limited
        {16, 0x12348000u, {0x35, 0x12}}, // half up
        {16, 0x12347FFFu, {0x34, 0x12}},
        {16, 0xFFFFFFFFu, {0x00, 0x00}}, // -1 -> 0
        {16, 0x80000000u, {0x00, 0x80}},
        {24, 0x7FFFFFFFu, {0xFF, 0xFF, 0x7F}},
        {24, 0x12345680u, {0x57, 0x34, 0x12}},
        {24, 0x1234567Fu, {0x56, 0x34, 0x12}},
        {24, 0xFFFFFF80u, {0x00, 0x00, 0x00}},
        {32, 0x12345678u, {0x78, 0x56, 0x34, 0x12}},
        {32, 0x7FFFFFFFu, {0xFF, 0xFF, 0xFF, 0x7F}},
        {20, 0x12345F80u, {0x60, 0x34, 0x12}}, // rounded at bit 11, low 4 bits of the container zero
        {20, 0x7FFFFFFFu, {0xF0, 0xFF, 0x7F}},
        {8, 0x7F800000u, {0x7F}},
        {8, 0x12800000u, {0x13}},
        {4, 0x18000000u, {0x20}},
    };
    const uint32_t n = 9;
    for (const Case& tc : cases)
    {
        for (bool msb : {false, true})
        {
            // Big-endian output is the same bytes in reverse order.
            Bytes expected = tc.lsb;
            if (msb)
                expected.assign(tc.lsb.rbegin(), tc.lsb.rend());
            for (uint16_t channels : {1, 2, 3})
            {
                PlanarSamples<int32_t> pcm(channels, n, static_cast<int32_t>(tc.sample));
                // One byte more than the samples need; it must keep its 0xAA.
                Bytes stream(n * channels * expected.size() + 1, 0xAA);
                ASSERT_EQ(n, EncodePcm(msb, pcm.p(), stream.data(), n, channels, tc.bits, 0));
                for (uint32_t s = 0; s < n * channels; ++s)
                    ASSERT_EQ(expected, Bytes(stream.begin() + s * expected.size(),
                                              stream.begin() + (s + 1) * expected.size()))
                        << "bits " << tc.bits << " sample " << std::hex << tc.sample << " msb " << msb
                        << " channels " << std::dec << channels << " at " << s;
                EXPECT_EQ(0xAA, stream.back()) << "wrote past the stream";
            }
        }
    }
}

// Compares each form's decode and encode with ReferenceDecode and ReferenceEncode over random
// data, for each listed width, byte order and channel count, at lengths just below, at and above
// multiples of 4, 8, 16 and 32.
TEST(CPcmUtil, VectorAndGenericStreamPathsMatchTheByteRuleForEveryLayout)
{
    // The fixed seed keeps the random streams the same on every run.
    std::mt19937 rng(7);
    for (VectorForm form : Forms())
        for (uint16_t bits : {8, 12, 16, 20, 24, 32})
        {
            for (bool msb : {false, true})
            {
                for (uint16_t channels : {1, 2, 3})
                {
                    // Length 0 is included: the call must write nothing and return 0.
                    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 33u, 64u, 65u, 100u})
                    {
                        SCOPED_TRACE(FormName(form));
                        const unsigned bps = (bits + 7) / 8;
                        // The offset (0, 1 or 2) is the frame where output starts in each channel;
                        // samples before it must keep their fill.
                        const uint32_t offset = n % 3;
                        // Samples occupy whole bytes, so 12 bits take 2 and 20 bits take 3.
                        const size_t size = size_t{n} * channels * bps;
                        const Bytes stream = RandomBytes(size, rng);
                        PlanarSamples<int32_t> pcm(channels, n + offset, 0x55555555);
                        ASSERT_EQ(n, CPcmUtil::DecodeStream(form, msb, stream.data(), pcm.p(), n, channels,
                                                            bits, offset));
                        for (uint16_t c = 0; c < channels; ++c)
                        {
                            for (uint32_t i = 0; i < offset; ++i)
                                ASSERT_EQ(0x55555555, pcm.data[c][i]);
                            for (uint32_t i = 0; i < n; ++i)
                                ASSERT_EQ(
                                    ReferenceDecode(&stream[(size_t{i} * channels + c) * bps], bits, msb),
                                    static_cast<uint32_t>(pcm.data[c][offset + i]))
                                    << "decode bits " << bits << " msb " << msb << " ch " << channels << " n "
                                    << n;
                        }

                        for (auto& d : pcm.data)
                            for (auto& s : d)
                                s = static_cast<int32_t>(rng() | (rng() % 8 == 0 ? 0x7FFFFFF0u : 0u));
                        // Both buffers end in one spare 0xAA byte, so an overrun shows as a
                        // mismatch.
                        Bytes expected(size + 1, 0xAA), actual(size + 1, 0xAA);
                        for (uint32_t i = 0; i < n; ++i)
                            for (uint16_t c = 0; c < channels; ++c)
                                ReferenceEncode(pcm.data[c][offset + i],
                                                &expected[(size_t{i} * channels + c) * bps], bits, msb);
                        ASSERT_EQ(n, CPcmUtil::EncodeStream(form, msb, pcm.p(), actual.data(), n, channels,
                                                            bits, offset));
                        ASSERT_EQ(expected, actual)
                            << "encode bits " << bits << " msb " << msb << " ch " << channels << " n " << n;
                    }
                }
            }
        }
}

// Decoding straight to floats gives, to the bit, what decoding and then
// SignedIntToFloat give; encoding straight from floats what FloatToSignedInt
// and then encoding give, out-of-range values and NaN included.
TEST(CPcmUtil, FloatStreamPathsEqualTheIntegerPathAndTheConversion)
{
    // Fixed seed for reproducible streams and samples.
    std::mt19937 rng(5);
    const float specials[] = {1.0f, -1.0f, 1.5f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 1e-40f, -0.0f,
                              // half a 16-bit and a 24-bit step above a step: rounds up
                              (0x1234 + 0.5f) / 32768.0f, (0x123456 + 0.5f) / 8388608.0f,
                              // near the positive end, where rounding reaches the limit
                              0.99999994f, 0x7FFF4000 / 2147483648.0f, 0x7FFF7F00 / 2147483648.0f,
                              0x7FFFFF00 / 2147483648.0f, -0.99999994f};
    std::uniform_real_distribution<float> dist(-1.1f, 1.1f);
    for (VectorForm form : Forms())
        for (uint16_t bits : {8, 16, 20, 24, 32})
            for (bool msb : {false, true})
                for (uint16_t channels : {1, 2, 3})
                    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 33u, 64u, 65u, 100u})
                    {
                        SCOPED_TRACE(testing::Message() << FormName(form) << " bits " << bits << " msb "
                                                        << msb << " ch " << channels << " n " << n);
                        const unsigned bps = (bits + 7) / 8;
                        const uint32_t offset = n % 3;
                        const size_t size = size_t{n} * channels * bps;
                        const Bytes stream = RandomBytes(size, rng);
                        // Both float buffers start at -7.0f. The comparison covers the offset
                        // frames too, so the direct path must leave them alone, as the two-step
                        // path does.
                        PlanarSamples<float> direct(channels, n + offset, -7.0f),
                            viaInts(channels, n + offset, -7.0f);
                        PlanarSamples<int32_t> ints(channels, n + offset);
                        ASSERT_EQ(n, CPcmUtil::DecodeStream(form, msb, stream.data(), direct.p(), n, channels,
                                                            bits, offset));
                        // The reference chain always runs the scalar form, so each vector form is
                        // measured against one fixed result.
                        CPcmUtil::DecodeStream(VectorForm::Scalar, msb, stream.data(), ints.p(), n, channels,
                                               bits, offset);
                        // The last two arguments are the input's and the output's start frame,
                        // equal here.
                        CPcmUtil::SignedIntToFloat(VectorForm::Scalar, ints.p(), viaInts.p(), n, channels,
                                                   offset, offset);
                        for (uint16_t c = 0; c < channels; ++c)
                            for (uint32_t i = 0; i < n + offset; ++i)
                                ASSERT_EQ(Bits(viaInts.data[c][i]), Bits(direct.data[c][i]))
                                    << "decoded sample " << i;

                        for (auto& d : direct.data)
                            for (auto& f : d)
                                f = rng() % 4 == 0 ? specials[rng() % std::size(specials)] : dist(rng);
                        Bytes expected(size + 1, 0xAA), actual(size + 1, 0xAA);
                        CPcmUtil::FloatToSignedInt(VectorForm::Scalar, direct.p(), ints.p(), n, channels,
                                                   offset, offset);
                        // Expected bytes: scalar FloatToSignedInt, then scalar integer encode.
                        CPcmUtil::EncodeStream(VectorForm::Scalar, msb, ints.p(), expected.data(), n,
                                               channels, bits, offset);
                        ASSERT_EQ(n, CPcmUtil::EncodeStream(form, msb, direct.p(), actual.data(), n, channels,
                                                            bits, offset));
                        ASSERT_EQ(expected, actual) << "encoded";
                    }
}

// Encoding float stereo to 16 and 24 bits takes sixteen frames at a time at
// the AVX-512 level, then the AVX2 form (sixteen frames a round for 16 bits,
// eight for 24 with a store past them), then SSE2. The AVX2 form adds the
// half step to the scaled sample before truncating it, where the others add
// it after: every level gives the bytes of the scalar path (rounding half up,
// the limits, NaN as the negative end), also for quiet samples, whose scaled
// values have fractions (a fraction just below a half step below zero
// truncates to a sum that is a multiple of the width's step), at lengths
// around the rounds of every form, and writes nothing past the frames asked
// for.
TEST(CPcmUtil, FloatStereoEncodingIsTheSameAtEveryLevel)
{
    // Fixed seed; every form below encodes the same samples.
    std::mt19937 rng(11);
    // 2^-31, one step of a 32-bit sample in full-scale float units.
    constexpr float kScale = 1.0f / 2147483648.0f;
    const float specials[] = {
        1.0f, -1.0f, 1.5f, -1.5f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::infinity(), 0.99999994f, 0x7FFF7F00 / 2147483648.0f,
        0x7FFFFF00 / 2147483648.0f, (0x1234 + 0.5f) / 32768.0f, (0x123456 + 0.5f) / 8388608.0f, -0.0f,
        // scaled: a fraction around minus a half step (16 and 24 bits) and above
        -32768.5f * kScale, -32769.5f * kScale, -98304.5f * kScale, 32767.5f * kScale, -128.5f * kScale,
        -129.5f * kScale, -384.5f * kScale, 127.5f * kScale,
        // the sum with the half step is above the sample's binade
        0.5f - 1.0f / (1 << 25)};
    std::uniform_real_distribution<float> dist(-1.1f, 1.1f);
    // Mostly quiet samples: 2^-8 .. 2^-30 of full scale.
    const auto quiet = [&] { return std::ldexp(dist(rng), -static_cast<int>(8 + rng() % 23)); };
    for (uint16_t bits : {16, 24})
        for (bool msb : {false, true})
            for (uint32_t n : {9u, 10u, 15u, 16u, 17u, 18u, 19u, 32u, 33u, 35u, 48u, 100u, 1001u})
            {
                SCOPED_TRACE(testing::Message() << "bits " << bits << " msb " << msb << " n " << n);
                // Channels start at frame 0, 1 or 2, which moves where the vector rounds begin.
                const uint32_t offset = n % 3;
                PlanarSamples<float> samples(2, n + offset);
                for (auto& d : samples.data)
                    for (auto& f : d)
                        f = rng() % 4 == 0 ? specials[rng() % std::size(specials)]
                                           : (rng() % 2 == 0 ? quiet() : dist(rng));
                // Two channels of bits/8 bytes each; the 32 spare 0xAA bytes must come back
                // unchanged from every form.
                const size_t size = size_t{n} * 2 * (bits / 8);
                Bytes expected(size + 32, 0xAA);
                // The scalar result is computed once per case and reused for every form.
                CPcmUtil::EncodeStream(VectorForm::Scalar, msb, samples.p(), expected.data(), n, 2, bits,
                                       offset);
                for (VectorForm form : Forms())
                {
                    Bytes actual(size + 32, 0xAA);
                    ASSERT_EQ(
                        n, CPcmUtil::EncodeStream(form, msb, samples.p(), actual.data(), n, 2, bits, offset));
                    // The whole buffer is compared, spare bytes included.
                    EXPECT_EQ(expected, actual) << FormName(form);
                }
            }
}

// Each vector form converts the leading frames of a block in whole rounds
// (of up to 16 frames), asks for its output's lines ahead of its stores,
// and leaves the rest to the form below it. At every length up to a few of
// the widest rounds, and at one whose output runs far past what the forms
// ask for ahead, every level gives the scalar form's samples and bytes, and
// touches nothing past the end of the stream or of a channel: each ends
// where a page begins that faults when touched.
TEST(CPcmUtil, BlocksOfEveryLengthEndingAtAGuardPageMatchTheScalarForm)
{
    constexpr uint32_t kLongest = 1000;
    // Lengths 0 to 71, then 1000.
    std::vector<uint32_t> lengths(72);
    std::iota(lengths.begin(), lengths.end(), 0u);
    lengths.push_back(kLongest);
    // The stream is sized for 1000 stereo frames of 4 bytes and each channel for 1000 four-byte
    // samples; shorter cases use the tail of the same memory.
    const GuardedMemory stream(size_t{kLongest} * 2 * 4), left(kLongest * 4), right(kLongest * 4);
    // Without the guard pages the test could not catch overruns, so it stops here.
    ASSERT_TRUE(stream.IsValid() && left.IsValid() && right.IsValid());
    const float specials[] = {1.0f,
                              -1.0f,
                              1.5f,
                              -1e30f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -0.0f,
                              (0x1234 + 0.5f) / 32768.0f,
                              (0x123456 + 0.5f) / 8388608.0f,
                              0x7FFF7F00 / 2147483648.0f,
                              0x7FFFFF00 / 2147483648.0f};
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> dist(-1.1f, 1.1f);
    for (VectorForm form : Forms())
        for (uint16_t bits : {16, 24, 32})
            for (bool msb : {false, true})
                for (uint16_t channels : {1, 2})
                    for (uint32_t n : lengths)
                    {
                        SCOPED_TRACE(testing::Message() << FormName(form) << " bits " << bits << " msb "
                                                        << msb << " ch " << channels << " n " << n);
                        const size_t size = size_t{n} * channels * (bits / 8);
                        // The stream's last byte sits right before the guard page.
                        unsigned char* bytes = stream.Last<unsigned char>(size);
                        for (size_t i = 0; i < size; ++i)
                            bytes[i] = static_cast<unsigned char>(rng());
                        // floats[c] and ints[c] are the same bytes of one channel's memory, so
                        // each step below fills them before the call that reads them.
                        float* floats[2] = {left.Last<float>(n), right.Last<float>(n)};
                        int32_t* ints[2] = {left.Last<int32_t>(n), right.Last<int32_t>(n)};

                        PlanarSamples<int32_t> expectedInts(channels, n);
                        // A scalar decode into ordinary vectors gives the expected samples.
                        CPcmUtil::DecodeStream(VectorForm::Scalar, msb, bytes, expectedInts.p(), n, channels,
                                               bits, 0);
                        // The form under test writes into the guarded channels, so a store past
                        // frame n-1 faults.
                        ASSERT_EQ(n, CPcmUtil::DecodeStream(form, msb, bytes, ints, n, channels, bits, 0));
                        for (uint16_t c = 0; c < channels; ++c)
                            ASSERT_EQ(expectedInts.data[c], std::vector<int32_t>(ints[c], ints[c] + n));
                        PlanarSamples<float> expectedFloats(channels, n);
                        CPcmUtil::DecodeStream(VectorForm::Scalar, msb, bytes, expectedFloats.p(), n,
                                               channels, bits, 0);
                        ASSERT_EQ(n, CPcmUtil::DecodeStream(form, msb, bytes, floats, n, channels, bits, 0));
                        for (uint16_t c = 0; c < channels; ++c)
                            for (uint32_t i = 0; i < n; ++i)
                                ASSERT_EQ(Bits(expectedFloats.data[c][i]), Bits(floats[c][i]))
                                    << "sample " << i;

                        // No spare bytes here: the guard page, not a sentinel, catches a write
                        // past the stream.
                        Bytes expected(size);
                        for (uint16_t c = 0; c < channels; ++c)
                            for (uint32_t i = 0; i < n; ++i)
                                ints[c][i] =
                                    static_cast<int32_t>(rng() | (rng() % 8 == 0 ? 0x7FFFFF00u : 0u));
                        CPcmUtil::EncodeStream(VectorForm::Scalar, msb, ints, expected.data(), n, channels,
                                               bits, 0);
                        // Encoding overwrites the guarded stream, which is refilled with random
                        // bytes for the next case.
                        ASSERT_EQ(n, CPcmUtil::EncodeStream(form, msb, ints, bytes, n, channels, bits, 0));
                        ASSERT_EQ(expected, Bytes(bytes, bytes + size)) << "encoded from integers";
                        // The floats are drawn only after the integer check, because they reuse
                        // the same memory.
                        for (uint16_t c = 0; c < channels; ++c)
                            for (uint32_t i = 0; i < n; ++i)
                                floats[c][i] =
                                    rng() % 4 == 0 ? specials[rng() % std::size(specials)] : dist(rng);
                        CPcmUtil::EncodeStream(VectorForm::Scalar, msb, floats, expected.data(), n, channels,
                                               bits, 0);
                        ASSERT_EQ(n, CPcmUtil::EncodeStream(form, msb, floats, bytes, n, channels, bits, 0));
                        ASSERT_EQ(expected, Bytes(bytes, bytes + size)) << "encoded from floats";
                    }
}

TEST(CPcmUtil, DecodeSkipsNullChannelsAndZeroWidthGivesSilence)
{
    // Three 16-bit channels, the middle one not wanted.
    const Bytes stream = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40, 0x05, 0x50, 0x06, 0x60};
    for (uint16_t channels : {2, 3})
    {
        // Three 4-frame buffers all at 7.
        PlanarSamples<int32_t> pcm(3, 4, 7);
        // The middle channel has no buffer: its samples are read past and dropped.
        int32_t* dst[3] = {pcm.data[0].data(), nullptr, pcm.data[2].data()};
        // Three channels give 2 frames; two channels give 3.
        const uint32_t n = static_cast<uint32_t>(stream.size() / (2 * channels));
        // Output starts at frame 1, so frame 0 must stay 7. With 3 channels, channel 0 gets 0x1001
        // and 0x4004; with 2 it gets 0x1001, 0x3003 and 0x5005, each shifted up 16 bits.
        EXPECT_EQ(n, CPcmUtil::DecodeStreamLsb1(stream.data(), dst, n, channels, 16, 1));
        EXPECT_EQ(7, pcm.data[0][0]);
        EXPECT_EQ(0x10010000, pcm.data[0][1]);
        EXPECT_EQ(channels == 3 ? 0x40040000 : 0x30030000, pcm.data[0][2]);
        // The buffer behind the null pointer is never written.
        EXPECT_EQ(std::vector<int32_t>(4, 7), pcm.data[1]);
        if (channels == 3)
        {
            EXPECT_EQ(0x60060000, pcm.data[2][2]);
        }
        else
        {
            EXPECT_EQ(0x50050000, pcm.data[0][3]);
        }
    }

    PlanarSamples<int32_t> pcm(2, 4, 7);
    // A width of 0 reads no bytes, writes 0 into every frame and still returns the frame count.
    EXPECT_EQ(4u, CPcmUtil::DecodeStreamMsb1(stream.data(), pcm.p(), 4, 2, 0, 0));
    EXPECT_EQ(std::vector<int32_t>(4, 0), pcm.data[0]);
    EXPECT_EQ(std::vector<int32_t>(4, 0), pcm.data[1]);
    Bytes untouched(4, 0xAA);
    // At 0 bits nothing is written to the stream, and the count is still returned.
    EXPECT_EQ(4u, CPcmUtil::EncodeStreamLsb1(pcm.p(), untouched.data(), 4, 2, 0, 0));
    EXPECT_EQ(Bytes(4, 0xAA), untouched);
}

// FloatToSignedInt must scale by 2^31, truncate toward zero, limit to plus or minus INT32_MAX and
// map NaN to -INT32_MAX. SignedIntToFloat and a round trip of every 24-bit value are checked
// after.
TEST(CPcmUtil, FloatIntConversionsTruncateLimitAndMapNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        int32_t out;
    };
    // ±1.0 gives ±INT32_MAX and never INT32_MIN, so the range is symmetric. 1/2^30 scales to
    // exactly 2, and 1.5/2^31 scales to 1.5, truncated to 1.
    const Case cases[] = {
        {1.0f, INT32_MAX},
        {-1.0f, -INT32_MAX},
        {0.99999f, static_cast<int32_t>(0.99999f * 2147483648.0f)}, // exact product, below 2^31
        {-0.99999f, -static_cast<int32_t>(0.99999f * 2147483648.0f)},
        {0.5f, 1 << 30},
        {1.0f / (1 << 30), 2},
        {1.5f / 2147483648.0f, 1}, // truncated toward zero
        {-1.5f / 2147483648.0f, -1},
        {nan, -INT32_MAX},
        {1e30f, INT32_MAX},
        {-1e30f, -INT32_MAX},
        {inf, INT32_MAX},
        {-inf, -INT32_MAX},
        {-0.0f, 0},
        {1e-40f, 0},
    };
    const size_t count = std::size(cases);
    // The table three times over, shifted through the offsets, so that every
    // case meets every form's vector and scalar code.
    const size_t total = 3 * count;
    for (VectorForm form : Forms())
    {
        SCOPED_TRACE(FormName(form));
        // Input offsets 0 to 3 shift which values fall in the vector loops and which in the scalar
        // code; the output always starts at frame 1.
        for (uint32_t offset = 0; offset < 4; ++offset)
        {
            std::vector<float> in(offset + total);
            for (size_t i = 0; i < total; ++i)
                in[offset + i] = cases[i % count].in;
            // One slot more than the samples, all 7: out[0] lies before the output offset and must
            // stay 7.
            std::vector<int32_t> out(total + 1, 7);
            const float* inPtr[1] = {in.data()};
            int32_t* outPtr[1] = {out.data()};
            // After the channel count come the input's start frame, then the output's.
            ASSERT_EQ(total, CPcmUtil::FloatToSignedInt(form, inPtr, outPtr, total, 1, offset, 1));
            EXPECT_EQ(7, out[0]);
            for (size_t i = 0; i < total; ++i)
                EXPECT_EQ(cases[i % count].out, out[1 + i])
                    << "input " << cases[i % count].in << " offset " << offset << " at " << i;
        }
    }

    // Integer to float: exact below 25 significant bits, rounded toward zero above.
    const std::vector<int32_t> ints = {INT32_MAX,  INT32_MIN,   1 << 30,   -1,
                                       0x12345600, -0x7FFFFF00, 0x7FFFFF80};
    // INT32_MAX and 0x7FFFFF80 both give 0.99999994, the largest float below 1. 0x7FFFFF80 is
    // exactly (1 - 2^-24)·2^31, and INT32_MAX is rounded toward zero to it, not up to 1.0.
    const std::vector<float> floats = {
        0.99999994f, -1.0f, 0.5f, -1.0f / 2147483648.0f, 0x123456 / 8388608.0f, -0x7FFFFF / 8388608.0f,
        0.99999994f};
    std::vector<int32_t> manyInts;
    std::vector<float> manyFloats;
    // Three copies, so each value passes through vector lanes as well as the remainder.
    for (int k = 0; k < 3; ++k)
    {
        manyInts.insert(manyInts.end(), ints.begin(), ints.end());
        manyFloats.insert(manyFloats.end(), floats.begin(), floats.end());
    }
    for (VectorForm form : Forms())
    {
        std::vector<float> converted(manyInts.size());
        const int32_t* intPtr[1] = {manyInts.data()};
        float* floatPtr[1] = {converted.data()};
        const uint32_t n = static_cast<uint32_t>(manyInts.size());
        EXPECT_EQ(n, CPcmUtil::SignedIntToFloat(form, intPtr, floatPtr, n, 1, 0, 0));
        EXPECT_EQ(manyFloats, converted) << FormName(form);
    }

    // Every 24-bit sample survives int -> float -> int.
    std::vector<int32_t> all(1 << 24), back(1 << 24);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int32_t>(static_cast<uint32_t>(i) << 8);
    std::vector<int32_t> expected = all;
    // Index 2^23 shifts to 0x80000000 (INT32_MIN), which becomes -1.0 and comes back limited.
    expected[size_t{1} << 23] = -INT32_MAX; // -1.0 is limited to the symmetric range
    std::vector<float> f(all.size());
    const int32_t* allPtr[1] = {all.data()};
    float* fPtr[1] = {f.data()};
    const float* fConst[1] = {f.data()};
    int32_t* backPtr[1] = {back.data()};
    // Each form runs both directions; 24 significant bits fit in a float, so every other sample
    // returns unchanged.
    for (VectorForm form : Forms())
    {
        CPcmUtil::SignedIntToFloat(form, allPtr, fPtr, static_cast<uint32_t>(all.size()), 1, 0, 0);
        CPcmUtil::FloatToSignedInt(form, fConst, backPtr, static_cast<uint32_t>(all.size()), 1, 0, 0);
        EXPECT_EQ(expected, back) << FormName(form);
    }
}

TEST(CPcmUtil, CopyHandlesOverlapAndSilenceSkipsNullChannels)
{
    PlanarSamples<int32_t> ints(1, 10);
    PlanarSamples<float> floats(1, 10);
    for (int i = 0; i < 10; ++i)
    {
        ints.data[0][i] = i;
        floats.data[0][i] = static_cast<float>(i);
    }
    // After the channel count come the source and destination start frames, as the expected
    // vectors show.
    CPcmUtil::Copy(ints.p(), ints.p(), 6, 1, 0, 2);     // forward overlap
    CPcmUtil::Copy(floats.p(), floats.p(), 6, 1, 3, 1); // backward overlap
    // The result matches memmove: frames 0..5 land at 2..7 intact, where a front-to-back copy
    // would repeat 0, 1 through the destination.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 2, 3, 4, 5, 8, 9}), ints.data[0]);
    // Frames 3..8 move down to 1..6; frames 7..9 keep their old values.
    EXPECT_EQ((std::vector<float>{0, 3, 4, 5, 6, 7, 8, 7, 8, 9}), floats.data[0]);

    PlanarSamples<float> bufs(2, 5, 1.0f);
    float* withNull[2] = {bufs.data[0].data(), nullptr};
    // Silences 3 frames of channel 0 from frame 1, returns the frame count and leaves the buffer
    // behind the null pointer untouched.
    EXPECT_EQ(3u, CPcmUtil::FillSilence(withNull, 3, 2, 1));
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 1}), bufs.data[0]);
    EXPECT_EQ(std::vector<float>(5, 1.0f), bufs.data[1]);
    PlanarSamples<int32_t> ibufs(1, 4, 9);
    // Frames 2 and 3 become 0; the two frames before the offset keep 9.
    CPcmUtil::FillSilence(ibufs.p(), 2, 1, 2);
    EXPECT_EQ((std::vector<int32_t>{9, 9, 0, 0}), ibufs.data[0]);
}

// (The lengths reach past the rounds of the AVX2 and AVX-512 maxima, 32 and
// 64 samples.)
TEST(CPcmUtil, VectorAndScalarFormsAgreeAtEveryLengthAndAlignment)
{
    // Fixed seed; the samples reach past ±1.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
    // Channel starts shifted by 0 to 3 floats change where each vector loop begins within its
    // buffer.
    for (uint32_t offset = 0; offset < 4; ++offset)
    {
        for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 31u, 32u, 33u, 63u, 64u, 65u, 130u})
        {
            PlanarSamples<float> in(2, offset + n);
            for (auto& ch : in.data)
                for (auto& s : ch)
                    s = dist(rng);
            const float* src[2] = {in.data[0].data() + offset, in.data[1].data() + offset};
            // One spare frame past the block at -7.0f; the frames before the offset also hold
            // -7.0f and are compared.
            PlanarSamples<float> a(2, offset + n + 1, -7.0f), b(2, offset + n + 1, -7.0f);
            float* outA[2] = {a.data[0].data() + offset, a.data[1].data() + offset};
            float* outB[2] = {b.data[0].data() + offset, b.data[1].data() + offset};
            // Compares whole buffers, offset frames and spare frame included, bit for bit.
            auto same = [&](const char* what)
            {
                for (int c = 0; c < 2; ++c)
                    for (size_t i = 0; i < a.data[c].size(); ++i)
                        ASSERT_EQ(Bits(a.data[c][i]), Bits(b.data[c][i]))
                            << what << " offset " << offset << " n " << n << " sample " << i;
            };

            // Both forms get the same input and a gain of 0.7.
            CPcmUtil::ChangeAmplitudeSSE(src, outA, n, 2, 0.7f);
            CPcmUtil::ChangeAmplitudeScalar(src, outB, n, 2, 0.7f);
            same("ChangeAmplitude");
            // The spare frame must still hold its fill.
            EXPECT_EQ(-7.0f, a.data[0][offset + n]) << "wrote past the block";

            for (int curve : {0, 1})
            {
                // Rising from frame 2 of a 13-frame fade; falling to its end.
                CPcmUtil::FadeSSE(src, outA, n, 2, 2, 1, 13, curve);
                CPcmUtil::FadeScalar(src, outB, n, 2, 2, 1, 13, curve);
                same("rising fade");
                CPcmUtil::FadeSSE(src, outA, n, 2, 9, -1, 13, curve);
                CPcmUtil::FadeScalar(src, outB, n, 2, 9, -1, 13, curve);
                same("falling fade");
            }

            // The NaN is written after the calls above, into the last frame that both maximum
            // functions read; both must skip it.
            if (n > 0)
                in.data[1][offset + n - 1] = std::numeric_limits<float>::quiet_NaN(); // ignored by both
            const float maxA = CPcmUtil::GetMaximumAbsValueSSE(src, n, 2);
            const float maxB = CPcmUtil::GetMaximumAbsValueScalar(src, n, 2);
            EXPECT_EQ(Bits(maxB), Bits(maxA)) << "offset " << offset << " n " << n;
            float expected = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < n; ++i)
                    if (!std::isnan(src[c][i]))
                        expected = std::max(expected, std::fabs(src[c][i]));
            // Also checked against a plain loop over the samples that skips NaN.
            EXPECT_EQ(expected, maxA);
        }
    }
}

// Runs each float function under the default MXCSR and with rounding set upward. Every call must
// leave the word as it found it, exception flags aside, and give the same bits under both words.
TEST(CPcmUtil, FloatOperationsIgnoreAndRestoreTheCallersControlWord)
{
    const unsigned int callerWords[] = {0x1F80u, 0x1F80u | 0x4000u}; // default, and rounding up
    std::vector<std::vector<float>> results;
    for (unsigned int word : callerWords)
    {
        std::vector<float> in = {1.0f / 3.0f, -2.0f / 3.0f, 0.1f, 1e-40f, -0.7f, 0.9f, 1e-30f};
        std::vector<float> out(in.size());
        std::vector<int32_t> ints = {INT32_MAX, 0x12345677, -3};
        const float* src[1] = {in.data()};
        float* dst[1] = {out.data()};
        int32_t* intDst[1] = {ints.data()};
        const int32_t* intSrc[1] = {ints.data()};
        std::vector<float> all;
        auto check = [&](const char* what)
        {
            // The low six bits are sticky exception flags, which a call may set, so they are
            // masked before comparing.
            EXPECT_EQ(word, _mm_getcsr() & ~0x3Fu) << what;
            all.insert(all.end(), out.begin(), out.end());
            // Restores the exact word so the next call starts from it.
            _mm_setcsr(word);
        };
        _mm_setcsr(word);
        CPcmUtil::ChangeAmplitude(src, dst, 7, 1, 0.3f);
        check("ChangeAmplitude");
        CPcmUtil::ChangeAmplitudeScalar(src, dst, 7, 1, 0.3f);
        check("ChangeAmplitudeScalar");
        CPcmUtil::FadeIn(src, dst, 7, 1, 9, 1, 0);
        check("FadeIn");
        CPcmUtil::FadeOut(src, dst, 7, 1, 9, 1, 1);
        check("FadeOut");
        CPcmUtil::FadeScalar(src, dst, 7, 1, 1, 1, 9, 1);
        check("FadeScalar");
        CPcmUtil::SignedIntToFloat(intSrc, dst, 3, 1, 0, 0);
        check("SignedIntToFloat");
        // 7 - 4 = 3 frames, the size of ints.
        CPcmUtil::FloatToSignedInt(src, intDst, 7 - 4, 1, 0, 0);
        check("FloatToSignedInt");
        // The stream functions with float samples, over enough frames for every vector form.
        std::vector<unsigned char> bytes(64);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(37 * i + 11);
        std::vector<float> wide(16);
        float* wideDst[1] = {wide.data()};
        // 16 frames of 32-bit samples take the 64 bytes.
        CPcmUtil::DecodeStreamLsb1(bytes.data(), wideDst, 16, 1, 32, 0);
        out = wide;
        check("DecodeStreamLsb1 to float");
        const float* wideSrc[1] = {wide.data()};
        // Encodes the 16 floats to 24 bits, overwriting the first 48 bytes.
        CPcmUtil::EncodeStreamMsb1(wideSrc, bytes.data(), 16, 1, 24, 0);
        // The byte values, stored as floats, join the results so a difference in encoding shows.
        out.assign(bytes.begin(), bytes.end());
        check("EncodeStreamMsb1 from float");
        out.resize(in.size());
        out.assign(1, CPcmUtil::GetMaximumAbsValueSSE(src, 7, 1));
        check("GetMaximumAbsValueSSE");
        out.assign(1, CPcmUtil::GetMaximumAbsValueScalar(src, 7, 1));
        check("GetMaximumAbsValueScalar");
        out.assign(1, CPcmUtil::GetPeakLeveldB(in.data(), 7));
        check("GetPeakLeveldB");
        // Back to the default word before the next pass and after the test.
        _mm_setcsr(0x1F80u);
        results.push_back(all);
    }
    // Both passes must collect the same number of results, then match bit for bit.
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i)
        EXPECT_EQ(Bits(results[0][i]), Bits(results[1][i]))
            << "result " << i << " depends on the caller's word";
}

TEST(CPcmUtil, ChangeAmplitudeFlushesDenormalsToZero)
{
    // 1e-40 is a float denormal.
    std::vector<float> s = {1e-40f, -1e-40f, 1e-30f, 0.5f, 1e-40f};
    const float* in[1] = {s.data()};
    float* out[1] = {s.data()}; // in place
    // Gain 1e-10 in place: denormal inputs become zero, and 1e-30 × 1e-10 ≈ 1e-40, a denormal
    // product, also becomes zero.
    CPcmUtil::ChangeAmplitude(in, out, 5, 1, 1e-10f);
    EXPECT_EQ(0u, Bits(s[0]));
    // Only the magnitude bits are checked, so the result may keep its sign as -0.0f.
    EXPECT_EQ(0u, Bits(s[1]) & 0x7FFFFFFFu);
    EXPECT_EQ(0u, Bits(s[2])) << "a denormal product is flushed";
    EXPECT_EQ(0.5f * 1e-10f, s[3]);
    std::vector<float> d = {1e-40f, 1e-40f, 1e-40f, 1e-40f, 1e-40f};
    const float* din[1] = {d.data()};
    float* dout[1] = {d.data()};
    // Even at gain 1.0, denormal inputs are not passed through.
    CPcmUtil::ChangeAmplitude(din, dout, 5, 1, 1.0f);
    EXPECT_EQ(std::vector<float>(5, 0.0f), d);
}

TEST(CPcmUtil, FadesFollowTheirIndexInTheFade)
{
    // Each case gives the gains for four frames of a fade `length` frames long, where the block's
    // first frame sits at `position` in the fade.
    struct Case
    {
        bool rising;
        int curve;
        uint32_t length;
        int64_t position;
        std::vector<float> expected;
    };
    // Curve 0 is linear and curve 1 is its square. A 4-frame fade-in gives i/4 (0, 0.25, 0.5,
    // 0.75) or (i/4)^2 (0, 0.0625, 0.25, 0.5625); a fade-out gives (3-i)/4 and its square. The
    // int64 extremes must not overflow the position arithmetic.
    const Case cases[] = {
        {true, 0, 4, 0, {0.0f, 0.25f, 0.5f, 0.75f}},
        {true, 1, 4, 0, {0.0f, 0.0625f, 0.25f, 0.5625f}},
        {true, 0, 0, 0, {0.0f, 0.25f, 0.5f, 0.75f}}, // length 0 is the block
        {false, 0, 4, 0, {0.75f, 0.5f, 0.25f, 0.0f}},
        {false, 1, 4, 0, {0.5625f, 0.25f, 0.0625f, 0.0f}},
        {true, 0, 4, -2, {0.0f, 0.0f, 0.0f, 0.25f}}, // partly before the fade-in: silent up to its start
        {true, 1, 4, -3, {0.0f, 0.0f, 0.0f, 0.0f}},
        {true, 0, 4, 2, {0.5f, 0.75f, 1.0f, 1.0f}}, // partly after it: passes
        {false, 0, 4, -2, {1.0f, 1.0f, 0.75f, 0.5f}},
        {false, 0, 4, 2, {0.25f, 0.0f, 0.0f, 0.0f}}, // partly past the fade-out: silent from its end
        {false, 1, 4, 3, {0.0f, 0.0f, 0.0f, 0.0f}},
        {true, 0, 4, -10, {0.0f, 0.0f, 0.0f, 0.0f}}, // wholly before: a fade-in is silent
        {false, 0, 4, -10, {1.0f, 1.0f, 1.0f, 1.0f}},
        {true, 1, 4, std::numeric_limits<int64_t>::min(), {0.0f, 0.0f, 0.0f, 0.0f}},
        {false, 1, 4, std::numeric_limits<int64_t>::min(), {1.0f, 1.0f, 1.0f, 1.0f}},
        {true, 0, 4, 4, {1.0f, 1.0f, 1.0f, 1.0f}},
        {false, 0, 4, 4, {0.0f, 0.0f, 0.0f, 0.0f}},
        {true, 0, 4, std::numeric_limits<int64_t>::max(), {1.0f, 1.0f, 1.0f, 1.0f}},
        {false, 0, 4, std::numeric_limits<int64_t>::max(), {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& tc : cases)
    {
        // Every input sample is 1.0, so each output equals its gain.
        PlanarSamples<float> in(2, 4, 1.0f);
        PlanarSamples<float> out(2, 4, -5.0f);
        // Channel 1 has no output buffer and must be skipped.
        float* dst[2] = {out.data[0].data(), nullptr};
        const uint32_t r = tc.rising ? CPcmUtil::FadeIn(in.p(), dst, 4, 2, tc.length, tc.position, tc.curve)
                                     : CPcmUtil::FadeOut(in.p(), dst, 4, 2, tc.length, tc.position, tc.curve);
        EXPECT_EQ(4u, r);
        EXPECT_EQ(tc.expected, out.data[0]) << (tc.rising ? "in" : "out") << " curve " << tc.curve
                                            << " length " << tc.length << " position " << tc.position;
        EXPECT_EQ(std::vector<float>(4, -5.0f), out.data[1]) << "a null output channel is skipped";

        // The same in place.
        PlanarSamples<float> inPlace(1, 4, 1.0f);
        // Input and output are the same buffer.
        if (tc.rising)
            CPcmUtil::FadeIn(inPlace.p(), inPlace.p(), 4, 1, tc.length, tc.position, tc.curve);
        else
            CPcmUtil::FadeOut(inPlace.p(), inPlace.p(), 4, 1, tc.length, tc.position, tc.curve);
        EXPECT_EQ(tc.expected, inPlace.data[0]);
    }
    // Zero frames: returns 0 and leaves the buffer alone.
    PlanarSamples<float> empty(1, 1, 1.0f);
    EXPECT_EQ(0u, CPcmUtil::FadeIn(empty.p(), empty.p(), 0, 1, 4, 0, 0));
    EXPECT_EQ(1.0f, empty.data[0][0]);
}

// Fades 14500 frames in one call, then in blocks of 1, 7 and 4096 frames, each given position
// start + offset. The results must match bit for bit, so each frame's gain can depend only on its
// own position.
TEST(CPcmUtil, FadeSplitIntoBlocksMatchesOneBlockBitForBit)
{
    const uint32_t length = 10007;
    // The fade starts 2000 frames into the buffer and runs 10007 frames, leaving 2493 frames after
    // it.
    const int64_t start = -2000;
    const uint32_t total = 14500;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    PlanarSamples<float> in(2, total);
    for (auto& ch : in.data)
        for (auto& s : ch)
            s = dist(rng);

    for (bool rising : {true, false})
    {
        for (int curve : {0, 1})
        {
            auto fade = [&](uint32_t offset, uint32_t n, PlanarSamples<float>& out)
            {
                const float* src[2] = {in.data[0].data() + offset, in.data[1].data() + offset};
                float* dst[2] = {out.data[0].data() + offset, out.data[1].data() + offset};
                if (rising)
                    CPcmUtil::FadeIn(src, dst, n, 2, length, start + offset, curve);
                else
                    CPcmUtil::FadeOut(src, dst, n, 2, length, start + offset, curve);
            };
            PlanarSamples<float> whole(2, total);
            fade(0, total, whole);

            // Silent before a fade-in and from the first frame of it, whole from frame `length` on;
            // a fade-out passes before it and is silent from its last frame on.
            const std::vector<float>& x = in.data[0];
            const std::vector<float>& y = whole.data[0];
            // Frame 2000, where the fade starts.
            const uint32_t k0 = static_cast<uint32_t>(-start);
            if (rising)
            {
                EXPECT_EQ(0.0f, y[k0 - 1]);
                EXPECT_EQ(0.0f, y[k0]);
                // The fade's last frame is still scaled, so it differs from the input; one frame
                // later the fade-in passes the input unchanged.
                EXPECT_NE(Bits(x[k0 + length - 1]), Bits(y[k0 + length - 1]));
                EXPECT_EQ(Bits(x[k0 + length]), Bits(y[k0 + length]));
            }
            else
            {
                EXPECT_EQ(Bits(x[k0 - 1]), Bits(y[k0 - 1]));
                // The fade-out's first frame is already scaled.
                EXPECT_NE(Bits(x[k0]), Bits(y[k0]));
                EXPECT_EQ(0.0f, y[k0 + length - 1]);
                EXPECT_EQ(0.0f, y[k0 + length]);
            }

            for (uint32_t blockSize : {1u, 7u, 4096u})
            {
                PlanarSamples<float> split(2, total);
                for (uint32_t offset = 0; offset < total; offset += blockSize)
                    fade(offset, std::min(blockSize, total - offset), split);
                for (int c = 0; c < 2; ++c)
                    for (uint32_t i = 0; i < total; ++i)
                        ASSERT_EQ(Bits(whole.data[c][i]), Bits(split.data[c][i]))
                            << (rising ? "in" : "out") << " curve " << curve << " blocks of " << blockSize
                            << " frame " << i;
            }
        }
    }
}

TEST(CPcmUtil, PeakLevelInHalfDecibelSteps)
{
    // In these cases GetPeakLeveldB gives the lowest step of m_afdBToPeakValueTable at or above
    // the largest absolute sample, no lower than -60 dB and no higher than 3.5 dB.
    struct Case
    {
        std::vector<float> samples;
        float dB;
    };
    // 0.0011 is about -59.2 dB, and the -59 dB step (about 0.00112) is the first at or above it.
    // 1.4 is about 2.9 dB, giving 3.0. 2.0 lies above the last step, 3.5 dB. An empty block or
    // silence gives -60.
    const Case cases[] = {
        {{0.5f, -1.0f, 0.25f}, 0.0f},
        {{0.0011f}, -59.0f},
        {{-0.0011f, 0.0f, 0.0f, 0.0f, 0.0f}, -59.0f},
        {{2.0f}, 3.5f},
        {{}, -60.0f},
        {{0.001f}, -60.0f},
        {{0.0f, 0.0f}, -60.0f},
        {{1.001f}, 0.5f},
        {{0.999f}, 0.0f},
        {{1.4f}, 3.0f},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(tc.dB,
                  CPcmUtil::GetPeakLeveldB(tc.samples.data(), static_cast<uint32_t>(tc.samples.size())))
            << "first sample " << (tc.samples.empty() ? 0.0f : tc.samples[0]);

    // Entry i holds the peak value of 0.5·i - 60 dB, so the 128 entries cover -60 to 3.5 dB.
    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(std::pow(10.0, (0.5 * i - 60.0) / 20.0)),
                        CPcmUtil::m_afdBToPeakValueTable[i])
            << i;
    // Entry 120 is 0 dB and must be exactly 1.0, not merely close.
    EXPECT_EQ(1.0f, CPcmUtil::m_afdBToPeakValueTable[120]);
}
