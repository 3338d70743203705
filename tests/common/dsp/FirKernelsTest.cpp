#include "common/dsp/FirKernels.h"
#include "library/util/AlignedAllocator.h"
#include "library/util/CSystemUtil.h"

#include "tests/support/SimdLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using FirKernels::DotWindows;

// DotWindows of every count of windows it takes, by count.
using Windows = void (*)(SimdLevel, const float*, const float* const*, uint32_t, float*);
constexpr Windows kWindows[] = {&DotWindows<1>, &DotWindows<2>, &DotWindows<3>, &DotWindows<4>,
                                &DotWindows<5>, &DotWindows<6>, &DotWindows<7>, &DotWindows<8>};
constexpr uint32_t kMostWindows = 8;

// The single dot product each level must give over every window, whatever
// the count computed at once: the level's own kernel.
float SingleOfTheLevel(SimdLevel level, const float* c, const float* x, uint32_t taps)
{
    switch (level)
    {
    case SimdLevel::AVX512:
    {
        float y = 0.0f;
        FirKernels::DotWindowsAvx512<1>(c, &x, taps, &y);
        return y;
    }
    case SimdLevel::AVX2:
        return FirKernels::DotAvx(c, x, taps);
    case SimdLevel::SSE2:
        return FirKernels::DotSSE(c, x, taps);
    case SimdLevel::Scalar:
        break;
    }
    return FirKernels::DotScalar(c, x, taps);
}

// At every level the machine has, every window of a multi-window product
// gets exactly that level's single-window sum (so a converter's output does
// not depend on how many it computed at once, and no count of windows
// reaches a kernel of another level: at AVX2, five to eight windows once ran
// the AVX-512 kernel, whose sums round otherwise), and that sum is
// DotScalar's to float rounding: within 1e-6 of the sum of the products'
// magnitudes. Tap counts cover every remainder modulo 32 that a multiple of
// 4 leaves (every tail of both widths); windows start at every alignment.
TEST(FirKernels, WindowKernelsMatchTheSingleAndThePlainDotProduct)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> history(4096);
    for (float& v : history)
        v = dist(rng);
    std::uniform_int_distribution<size_t> offset(0, 3000);
    for (SimdLevel level : simdtest::LevelsUpToTheProcess())
        for (uint32_t windows = 1; windows <= kMostWindows; ++windows)
        {
            SCOPED_TRACE(testing::Message() << CSimdLevel::GetName(level) << ", " << windows << " windows");
            for (uint32_t taps : {4u, 8u, 12u, 16u, 20u, 24u, 28u, 32u, 36u, 44u, 60u, 96u, 100u, 384u, 388u})
            {
                SCOPED_TRACE(taps);
                std::vector<float> c(taps);
                for (float& v : c)
                    v = dist(rng) * 0.1f;
                const float* x[kMostWindows];
                for (uint32_t w = 0; w < windows; ++w)
                    x[w] = history.data() + offset(rng);
                float y[kMostWindows];
                kWindows[windows - 1](level, c.data(), x, taps, y);
                for (uint32_t w = 0; w < windows; ++w)
                {
                    EXPECT_EQ(y[w], SingleOfTheLevel(level, c.data(), x[w], taps)) << "window " << w;
                    if (level == SimdLevel::SSE2)
                    {
                        EXPECT_EQ(y[w], FirKernels::DotScalar(c.data(), x[w], taps)) << "window " << w;
                    }
                    double magnitude = 0.0;
                    for (uint32_t k = 0; k < taps; ++k)
                        magnitude += std::abs(static_cast<double>(c[k]) * x[w][k]);
                    EXPECT_NEAR(y[w], FirKernels::DotScalar(c.data(), x[w], taps), 1e-6 * magnitude)
                        << "window " << w;
                }
            }
        }
}

// Two tap sets over two windows at once give each pair's single-window sum
// bit for bit (the oversampling filter's two phases over one window pair).
TEST(FirKernels, TapSetGridMatchesTheSingleSums)
{
    if (CSimdLevel::Get() < SimdLevel::AVX512)
        GTEST_SKIP() << "the process runs below AVX-512";
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (uint32_t taps : {4u, 12u, 16u, 28u, 48u, 100u, 388u})
    {
        SCOPED_TRACE(taps);
        std::vector<float> c0(taps), c1(taps), x0(taps), x1(taps);
        for (auto* v : {&c0, &c1, &x0, &x1})
            for (float& f : *v)
                f = dist(rng);
        const float* c[2] = {c0.data(), c1.data()};
        const float* x[2] = {x0.data(), x1.data()};
        float y[4];
        FirKernels::DotGridAvx512<2, 2>(c, x, taps, y);
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t w = 0; w < 2; ++w)
                EXPECT_EQ(y[2 * t + w], SingleOfTheLevel(SimdLevel::AVX512, c[t], x[w], taps))
                    << "taps " << t << " window " << w;
    }
}

// The aligned forms for windows that share their offset from a 64-byte line
// (the tiles of converters whose rows lie a multiple of 16 inputs apart), at
// the levels that have them (AVX2, AVX-512): at every offset and tap count,
// every window's sum is the same whatever the count computed together,
// within float rounding of DotScalar, and nothing beside a window counts:
// the lines it loads hold infinities before and after the window.
TEST(FirKernels, AlignedWindowKernelCountsTheWindowOnly)
{
    if (CSimdLevel::Get() < SimdLevel::AVX2)
        GTEST_SKIP() << "the process runs below AVX2";
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    constexpr uint32_t kLine = 16;
    for (SimdLevel level : simdtest::LevelsUpToTheProcess())
        for (uint32_t taps : {4u, 12u, 16u, 28u, 96u, 100u, 384u})
            for (uint32_t offset = 0; level >= SimdLevel::AVX2 && offset < kLine; ++offset)
            {
                SCOPED_TRACE(testing::Message()
                             << CSimdLevel::GetName(level) << ", " << taps << " taps at offset " << offset);
                const FirKernels::AlignedTaps lines = FirKernels::AlignedTapsAt(offset, taps);
                std::vector<float, AlignedAllocator<float, 64>> c(kLine * lines.chunks, 0.0f);
                std::vector<float> plainTaps(taps);
                for (uint32_t k = 0; k < taps; ++k)
                    c[offset + k] = plainTaps[k] = dist(rng) * 0.1f;
                std::vector<std::vector<float, AlignedAllocator<float, 64>>> windows(kMostWindows);
                const float* base[kMostWindows];
                for (uint32_t w = 0; w < kMostWindows; ++w)
                {
                    windows[w].assign(kLine * lines.chunks, std::numeric_limits<float>::infinity());
                    for (uint32_t k = 0; k < taps; ++k)
                        windows[w][offset + k] = dist(rng);
                    base[w] = windows[w].data();
                }
                float all[kMostWindows], one[2];
                FirKernels::DotWindowsAligned<kMostWindows>(level, c.data(), base, lines, all);
                for (uint32_t w = 0; w < kMostWindows; ++w)
                {
                    FirKernels::DotWindowsAligned<1>(level, c.data(), &base[w], lines, one);
                    EXPECT_EQ(all[w], one[0]) << "window " << w;
                    const float* x = base[w] + offset;
                    double magnitude = 0.0;
                    for (uint32_t k = 0; k < taps; ++k)
                        magnitude += std::abs(static_cast<double>(plainTaps[k]) * x[k]);
                    EXPECT_NEAR(all[w], FirKernels::DotScalar(plainTaps.data(), x, taps), 1e-6 * magnitude)
                        << "window " << w;
                }
            }
}

// The AVX2 form of neighbouring outputs (three columns of taps over a
// stereo pair of rings, their windows starting up to two lines after the
// first column's line): every column's sums equal DotWindowsAvxAligned's
// over its own windows bit for bit, at every offset and spacing of the
// columns, and nothing outside a column's window counts for it: the rings
// hold infinities before the first window and after the last, and one in
// the first column's window just before the next column's starts.
TEST(FirKernels, ColumnKernelGivesEachColumnsOwnSums)
{
    if (CSimdLevel::Get() < SimdLevel::AVX2)
        GTEST_SKIP() << "the process runs below AVX2";
    constexpr uint32_t kLine = 16;
    constexpr uint32_t kColumns = 3;
    // How far the second column's window starts after the first's, and the
    // third's after the second's.
    struct Gaps
    {
        uint32_t first, second;
    };
    std::mt19937 rng(33);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (uint32_t taps : {256u, 300u, 388u})
        for (uint32_t first = 0; first < kLine; ++first)
            for (const Gaps gaps : {Gaps{0, 0}, Gaps{2, 3}, Gaps{7, 9}, Gaps{15, 17}})
            {
                SCOPED_TRACE(testing::Message() << taps << " taps, first offset " << first << ", gaps "
                                                << gaps.first << " and " << gaps.second);
                const uint32_t starts[kColumns] = {first, first + gaps.first,
                                                   first + gaps.first + gaps.second};
                const uint32_t lines = (starts[kColumns - 1] + taps + kLine - 1) / kLine + 1;
                std::vector<std::vector<float, AlignedAllocator<float, 64>>> rings(2);
                for (auto& ring : rings)
                {
                    ring.assign(kLine * lines, std::numeric_limits<float>::infinity());
                    for (uint32_t k = starts[0]; k < starts[kColumns - 1] + taps; ++k)
                        ring[k] = dist(rng);
                }
                const bool marked = starts[1] > starts[0];
                if (marked)
                    rings[0][starts[1] - 1] = std::numeric_limits<float>::infinity();
                std::vector<std::vector<float, AlignedAllocator<float, 64>>> taps3(kColumns);
                const float* c[kColumns];
                FirKernels::AlignedTaps a[kColumns];
                uint32_t shift[kColumns];
                for (uint32_t k = 0; k < kColumns; ++k)
                {
                    const uint32_t offset = starts[k] % kLine;
                    a[k] = FirKernels::AlignedTapsAt(offset, taps);
                    taps3[k].assign(kLine * a[k].chunks, 0.0f);
                    for (uint32_t t = 0; t < taps; ++t)
                        taps3[k][offset + t] = dist(rng) * 0.1f;
                    c[k] = taps3[k].data();
                    shift[k] = starts[k] / kLine;
                }
                const float* base[2] = {rings[0].data(), rings[1].data()};
                float y[2 * kColumns];
                FirKernels::DotColumnsAvxAligned<kColumns>(c, shift, a, base, y);
                for (uint32_t k = 0; k < kColumns; ++k)
                {
                    const float* own[2] = {base[0] + kLine * shift[k], base[1] + kLine * shift[k]};
                    float alone[2];
                    FirKernels::DotWindowsAvxAligned<2>(c[k], own, a[k], alone);
                    EXPECT_EQ(y[2 * k], alone[0]) << "column " << k << ", left";
                    EXPECT_EQ(y[2 * k + 1], alone[1]) << "column " << k << ", right";
                    EXPECT_TRUE(std::isfinite(y[2 * k + 1])) << "column " << k << ", right";
                    EXPECT_EQ(std::isfinite(y[2 * k]), k > 0 || !marked) << "column " << k << ", left";
                }
            }
}

// The distance between two floats in steps of the float format.
int64_t FloatSteps(float a, float b)
{
    const auto order = [](float v)
    {
        int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
    };
    return std::llabs(order(a) - order(b));
}

// The definition of a half-band run's outputs, in long double.
long double HalfBandSum(const std::vector<double>& c, const float* x)
{
    long double sum = 0.0L;
    for (size_t k = 0; k < c.size(); ++k)
        sum += static_cast<long double>(c[k]) * x[k];
    return sum;
}

// A half-band run gives every output from its own window, whatever the run's
// length and where it starts: a run cut into pieces (of every length a
// vector tail can have, and longer than the chunks the forms convert at a
// time) gives the whole run's outputs bit for bit. Each
// output is its sum in double precision rounded to float once, to nearest,
// whatever control word the caller holds (the engine's rounds toward zero):
// within one float step of the exact sum rounded, and the centre phase of a
// doubling is the centre tap's product rounded to nearest, on its side of
// each pair. The levels with fused multiply-adds (AVX2,
// AVX-512) agree bit for bit, as do the others (SSE2, plain), and every
// level is within one float step of the plain form. Inputs end exactly where
// the run's last window does, so a read past them would show under the
// sanitizers.
TEST(FirKernels, HalfBandRunsGiveEachOutputFromItsOwnWindow)
{
    CScopedPreferredMxcsr mxcsr;
    // The centre phase's product as the runs must round it.
    const auto nearest = [](double centre, float side)
    {
        CScopedMxcsr word(CSystemUtil::GetNearestRoundingMxcsr());
        return static_cast<float>(centre * side);
    };
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const uint32_t n = 613;
    const std::vector<uint32_t> pieces = {1, 7, 8, 9, 15, 16, 17, 31, 32, 14, 300, 163};
    for (uint32_t taps : {1u, 16u, 47u, 96u, 100u, 252u})
    {
        SCOPED_TRACE(taps);
        std::vector<double> c(taps);
        for (double& v : c)
            v = dist(rng) * 0.3;
        std::vector<float> x(n + taps - 1), xc(n);
        for (auto* v : {&x, &xc})
            for (float& f : *v)
                f = dist(rng);
        const double centre = 0.7500000003;
        for (int run : {FirKernels::kHalfBandDecimate, FirKernels::kHalfBandDouble})
            for (uint32_t dense : {0u, 1u})
            {
                const size_t width = run == FirKernels::kHalfBandDouble ? 2 : 1;
                std::vector<float> byLevel[4];
                for (SimdLevel level : simdtest::LevelsUpToTheProcess())
                {
                    SCOPED_TRACE(testing::Message()
                                 << CSimdLevel::GetName(level) << " run " << run << " dense " << dense);
                    const auto form = [run, level](const double* cc, uint32_t t, const float* xx,
                                                   double centreTap, const float* side, uint32_t count,
                                                   uint32_t d, float* y)
                    {
                        if (run == FirKernels::kHalfBandDouble)
                            FirKernels::HalfBandRun<FirKernels::kHalfBandDouble>(level, cc, t, xx, centreTap,
                                                                                 side, count, d, y);
                        else
                            FirKernels::HalfBandRun<FirKernels::kHalfBandDecimate>(
                                level, cc, t, xx, centreTap, side, count, d, y);
                    };
                    std::vector<float> whole(width * n), cut(width * n);
                    form(c.data(), taps, x.data(), centre, xc.data(), n, dense, whole.data());
                    uint32_t done = 0;
                    for (uint32_t piece : pieces)
                    {
                        form(c.data(), taps, x.data() + done, centre, xc.data() + done, piece, dense,
                             cut.data() + width * done);
                        done += piece;
                    }
                    ASSERT_EQ(done, n);
                    EXPECT_EQ(cut, whole);
                    for (uint32_t i = 0; i < n; ++i)
                    {
                        const long double sum = HalfBandSum(c, x.data() + i);
                        const long double side = static_cast<long double>(centre) * xc[i];
                        if (width == 1)
                        {
                            ASSERT_LE(FloatSteps(whole[i], static_cast<float>(sum + side)), 1) << i;
                            continue;
                        }
                        ASSERT_LE(FloatSteps(whole[2 * i + dense], static_cast<float>(sum)), 1) << i;
                        ASSERT_EQ(whole[2 * i + 1 - dense], nearest(centre, xc[i])) << i;
                    }
                    byLevel[static_cast<int>(level)] = whole;
                }
                const std::vector<float>& plain = byLevel[static_cast<int>(SimdLevel::Scalar)];
                for (SimdLevel level : simdtest::LevelsUpToTheProcess())
                {
                    SCOPED_TRACE(CSimdLevel::GetName(level));
                    const std::vector<float>& y = byLevel[static_cast<int>(level)];
                    for (size_t i = 0; i < y.size(); ++i)
                        ASSERT_LE(FloatSteps(y[i], plain[i]), 1) << i;
                    const SimdLevel twin = level == SimdLevel::AVX512 ? SimdLevel::AVX2
                                           : level == SimdLevel::SSE2 ? SimdLevel::Scalar
                                                                      : level;
                    if (twin <= CSimdLevel::Get())
                    {
                        EXPECT_EQ(y, byLevel[static_cast<int>(twin)]);
                    }
                }
            }
    }
}
} // namespace
