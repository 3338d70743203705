#include "common/dsp/CAudioFileConverterPcmOutput.h"
#include "library/util/CPcmUtil.h"

#include "tests/common/dsp/DspTestSupport.h"
#include "tests/common/dsp/ExportTestSupport.h"
#include "tests/support/SpectrumSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

// What the 2x half-band stages leave of a 24-bit tone in a 24-bit export
// (44.1 to 88.2 and 48 to 96 kHz up, 96 to 48 kHz down). Every level here is
// relative to full scale; the tones are at -1 dBFS. The tests run at every
// instruction-set level (see tests/CMakeLists.txt).
namespace
{
constexpr double kToneLevel = 0.891250938133746; // -1 dBFS

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Both channels of a 3-second stereo tone of a 24-bit source exported at
// outRate, each output sample as a 24-bit WAV file holds it (encoded and
// decoded as the writer and the reader do).
std::vector<std::vector<float>> Export(uint32_t inRate, uint32_t outRate, double frequency)
{
    const size_t frames = 3 * size_t{inRate};
    const ExportTest::Channels tone(2, ExportTest::Sine(frames, frequency, inRate, kToneLevel));
    ExportTest::MemorySource source(inRate, 24, tone);
    ExportTest::MemorySink sink(outRate, 2);
    CAudioFileConverterPcmOutput converter(2);
    EXPECT_TRUE(converter.SetAudioFiles(&source, &sink, false));
    EXPECT_EQ(converter.Process(), kConvertDone);
    std::vector<std::vector<float>> out;
    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<float> samples = sink.Floats(c);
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
    return {Db(fit.residualRms * std::sqrt(2.0)), 10.0 * std::log10(image / tone) + Db(fit.amplitude)};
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
    const size_t frames = 3 * size_t{inRate};
    const ExportTest::Channels tone(2, ExportTest::Sine(frames, frequency, inRate, kToneLevel));
    ExportTest::MemorySource source(inRate, 24, tone);
    ExportTest::MemorySink sink(outRate, 2);
    CAudioFileConverterPcmOutput converter(2);
    ASSERT_TRUE(converter.SetAudioFiles(&source, &sink, false));
    ASSERT_EQ(converter.Process(), kConvertDone);
    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<float>& y = sink.Floats(c);
        const DspTest::SineFit alias =
            DspTest::FitSine(y, outRate / 2, 2 * size_t{outRate}, (outRate - frequency) / outRate);
        const double residue = Db(alias.residualRms * std::sqrt(2.0));
        std::printf("27 kHz at 96 to 48 kHz, channel %zu: alias %.1f dBFS, residue %.1f dBFS\n", c,
                    Db(alias.amplitude), residue);
        EXPECT_LE(Db(alias.amplitude), -135.0) << "channel " << c;
        EXPECT_LE(residue, -152.0) << "channel " << c;
    }
}
} // namespace
