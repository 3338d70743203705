#include "common/dsp/CAudioFileConverterPcmOutput.h"
#include "library/util/CPcmUtil.h"

#include "tests/common/dsp/DspTestSupport.h"
#include "tests/common/dsp/ExportTestSupport.h"
#include "tests/support/SpectrumSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

// What the rate converter leaves of a 24-bit tone in a 24-bit export: on
// every pair of export rates, and in the 2x half-band stages in particular
// (44.1 to 88.2 and 48 to 96 kHz up, 96 to 48 kHz down). Levels are relative
// to full scale unless said otherwise; the tones are at -1 dBFS. The tests
// run at every instruction-set level (see tests/CMakeLists.txt), and each
// level must export as cleanly as the others.
namespace
{
constexpr double kToneLevel = 0.891250938133746; // -1 dBFS

double AmplitudeRatioDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Both channels of a 3-second stereo tone of a 24-bit source exported at
// outRate, as the converter gives them (floats).
std::vector<std::vector<float>> ExportFloats(uint32_t inRate, uint32_t outRate, double frequency)
{
    const size_t frames = 3 * size_t{inRate};
    const ExportTest::Channels tone(2, ExportTest::Sine(frames, frequency, inRate, kToneLevel));
    ExportTest::MemorySource source(inRate, 24, tone);
    ExportTest::MemorySink sink(outRate, 2);
    CAudioFileConverterPcmOutput converter(2);
    EXPECT_TRUE(converter.SetAudioFiles(&source, &sink, false));
    EXPECT_EQ(converter.Process(), kConvertDone);
    return {sink.Floats(0), sink.Floats(1)};
}

// The same, each output sample as a 24-bit WAV file holds it (encoded and
// decoded as the writer and the reader do).
std::vector<std::vector<float>> Export(uint32_t inRate, uint32_t outRate, double frequency)
{
    std::vector<std::vector<float>> out;
    for (std::vector<float>& samples : ExportFloats(inRate, outRate, frequency))
    {
        std::vector<unsigned char> bytes(3 * samples.size());
        const float* in[1] = {samples.data()};
        float* back[1] = {samples.data()};
        const uint32_t n = static_cast<uint32_t>(samples.size());
        CPcmUtil::EncodeStreamLsb1(in, bytes.data(), n, 1, 24, 0);
        CPcmUtil::DecodeStreamLsb1(bytes.data(), back, n, 1, 24, 0);
        out.push_back(std::move(samples));
    }
    return out;
}

struct ToneQuality
{
    double thdN;  // everything but the fitted tone
    double image; // the tone's image at inRate - frequency
};

// Two seconds from half a second on.
ToneQuality Measure(const std::vector<float>& y, uint32_t inRate, uint32_t outRate, double frequency)
{
    const size_t first = outRate / 2, count = 2 * size_t{outRate};
    const DspTest::SineFit fit = DspTest::FitSine(y, first, count, frequency / outRate);
    const std::vector<double> samples(y.begin(), y.end());
    const size_t size = 65536;
    const std::vector<double> power =
        SpectrumTest::PowerSpectrum(samples, first, SpectrumTest::KaiserWindow(size, 20.0));
    const double tone = SpectrumTest::BandPower(power, size, frequency / outRate, 12);
    const double image = SpectrumTest::BandPower(power, size, (inRate - frequency) / outRate, 12);
    return {AmplitudeRatioDb(fit.residualRms * std::sqrt(2.0)),
            10.0 * std::log10(image / tone) + AmplitudeRatioDb(fit.amplitude)};
}

// THD+N over 20 Hz to 20 kHz relative to the tone, of two seconds from half a
// second on: the fitted tone is taken out and the power of what remains is
// summed over the band from its windowed spectrum.
double BandThdPlusNdB(const std::vector<float>& y, uint32_t rate, double frequency)
{
    const size_t first = rate / 2, count = 2 * size_t{rate};
    const DspTest::SineFit fit = DspTest::FitSine(y, first, count, frequency / rate);
    const double w = 2.0 * DspTest::kPi * frequency / rate;
    std::vector<double> residual(y.size(), 0.0);
    for (size_t m = first; m < first + count; ++m)
        residual[m] = y[m] - fit.amplitude * std::sin(w * static_cast<double>(m) + fit.phase);
    const size_t size = 65536;
    const std::vector<double> window = SpectrumTest::KaiserWindow(size, 20.0);
    const std::vector<double> power = SpectrumTest::PowerSpectrum(residual, first, window);
    double windowPower = 0.0;
    for (double v : window)
        windowPower += v * v;
    double band = 0.0;
    for (size_t k = static_cast<size_t>(std::ceil(20.0 * size / rate));
         k <= static_cast<size_t>(20000.0 * size / rate); ++k)
        band += power[k];
    // One side of the spectrum of a real signal holds half its power.
    const double meanSquare = 2.0 * band / (static_cast<double>(size) * windowPower);
    return 10.0 * std::log10(meanSquare) - AmplitudeRatioDb(fit.amplitude / std::sqrt(2.0));
}

// A -1 dBFS 997 Hz tone exported from 24 to 24 bits leaves beside it the
// quantization of both word lengths and what the filters let through, on
// every pair of export rates and at every instruction-set level alike. The
// forms without fused multiply-adds once summed in four partial sums, each
// product and each sum rounded toward zero, which leaned each output toward
// zero in step with the signal: odd harmonics 24 dB above the other forms'
// and a THD+N up to 10 dB worse (96 to 44.1 kHz -131.4 dB against -141.0);
// the AVX2 form, rounding toward zero, was 1.2 dB worse there. The bounds
// lie 1 dB above what the AVX-512 forms give.
TEST(ExportToneQuality, EveryRatePairExportsA24BitToneAsCleanlyAtEveryLevel)
{
    struct Row
    {
        uint32_t inRate;
        uint32_t outRate;
        double thdNdB;
    };
    const Row rows[] = {
        {44100, 48000, -137.9}, {44100, 88200, -143.6}, {44100, 96000, -141.3}, {48000, 44100, -139.0},
        {48000, 88200, -141.3}, {48000, 96000, -144.0}, {88200, 44100, -142.4}, {88200, 48000, -140.4},
        {88200, 96000, -139.5}, {96000, 44100, -140.7}, {96000, 48000, -143.0}, {96000, 88200, -141.2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.inRate << " to " << row.outRate);
        const std::vector<std::vector<float>> y = Export(row.inRate, row.outRate, 997.0);
        const double thdN = BandThdPlusNdB(y[0], row.outRate, 997.0);
        std::printf("%u to %u Hz: THD+N (20 Hz to 20 kHz) %.1f dB\n", row.inRate, row.outRate, thdN);
        EXPECT_LE(thdN, row.thdNdB);
    }
}

// Doubling the rate of a 24-bit 997 Hz tone leaves, beside the tone, the
// 24-bit quantization of the input and of the output and the filter's image
// of the tone, not a rounding of its own: the phase of the centre tap (one
// product) and the phase of the other taps (a sum of 96) once rounded toward
// zero differently, in step with the signal, which raised the image and the
// distortion to -133 dB. At 48 kHz the same filter (designed at 44.1 kHz)
// meets the tone at 916 Hz of its design, where its own image, computed
// exactly, is at -139.8 dB.
TEST(HalfBandExportQuality, DoublingA24BitToneLeavesTheFiltersImageAndTheQuantizationOnly)
{
    struct Row
    {
        uint32_t inRate;
        uint32_t outRate;
        double thdNdB;
        double imagedB;
    };
    const Row rows[] = {{44100, 88200, -137.5, -140.0}, {48000, 96000, -137.5, -139.5}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.inRate << " to " << row.outRate);
        const std::vector<std::vector<float>> y = Export(row.inRate, row.outRate, 997.0);
        for (size_t c = 0; c < y.size(); ++c)
        {
            const ToneQuality q = Measure(y[c], row.inRate, row.outRate, 997.0);
            std::printf("%u to %u Hz, channel %zu: THD+N %.1f dBFS, image %.1f dBFS\n", row.inRate,
                        row.outRate, c, q.thdN, q.image);
            EXPECT_LE(q.thdN, row.thdNdB) << "channel " << c;
            EXPECT_LE(q.image, row.imagedB) << "channel " << c;
        }
    }
}

// Halving the rate of a 27 kHz tone (in the stop band of 96 to 48 kHz) leaves
// the filter's alias of it at 21 kHz and next to nothing else: its products
// cancel, and the rounding of the partial sums they cancel in (toward zero,
// in single precision) once left a residue 5 dB above what the sums in
// double precision leave. Measured on the float output, before the 24-bit
// quantization would cover it.
TEST(HalfBandExportQuality, HalvingAStopBandToneLeavesTheFiltersAliasOnly)
{
    const uint32_t inRate = 96000, outRate = 48000;
    const double frequency = 27000.0;
    const std::vector<std::vector<float>> channels = ExportFloats(inRate, outRate, frequency);
    ASSERT_FALSE(HasFailure());
    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<float>& y = channels[c];
        const DspTest::SineFit alias =
            DspTest::FitSine(y, outRate / 2, 2 * size_t{outRate}, (outRate - frequency) / outRate);
        const double residue = AmplitudeRatioDb(alias.residualRms * std::sqrt(2.0));
        std::printf("27 kHz at 96 to 48 kHz, channel %zu: alias %.1f dBFS, residue %.1f dBFS\n", c,
                    AmplitudeRatioDb(alias.amplitude), residue);
        EXPECT_LE(AmplitudeRatioDb(alias.amplitude), -135.0) << "channel " << c;
        EXPECT_LE(residue, -152.0) << "channel " << c;
    }
}
} // namespace
