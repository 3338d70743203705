// The picture decoder (CZJEImageLoader) over its worst inputs, in every
// format it reads. Pictures that state a size their data cannot fill, which
// it refuses: the 52-byte GIF whose screen is 4868 x 12033 around a 1 x 1
// image (it once took more than ten seconds), and a GIF image, a PNG and a
// JPEG that state 4096 x 4096 with the data of a few pixels. The largest
// pictures it takes (4096 x 4096), which it decodes whole: filled from as
// little data as each format allows (LZW codes of the longest strings,
// deflated rows of one-bit and of RGBA pixels, JPEG data of a byte for every
// 512 pixels, baseline and progressive), and from the most (a progressive
// JPEG of noise, some 9 MB). And a GIF of a hundred thousand tiny images.
// Each iteration decodes one file whole, the release of the picture
// included; a case runs for 2 s at least. A case whose file is refused where
// it should be decoded, or the other way round, fails.
//
// Goal: every picture is decoded or refused within 1 s. After the run a table
// gives each case's shortest iteration and whether it met the goal (a longer
// one was slowed by other work on the machine); the program exits with 1 when
// one missed it or has no time.

#include "bench/BenchSupport.h"
#include "bench/TimingSupport.h"
#include "library/vextal_juce/common/CZJEImageLoader.h"
#include "tests/support/PictureFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace vxtest::pictures;

// The side of the largest square picture the decoder takes.
constexpr uint32_t kSide = 4096;
static_assert(uint64_t(kSide) * kSide == CZJEImageLoader::kMaxPixels);
constexpr double kGoalMs = 1000.0;

// A file, and whether the decoder should decode it (or refuse it).
struct Input
{
    Bytes file;
    bool decoded;
};

juce::Image SmallPicture()
{
    juce::Image image(juce::Image::RGB, 24, 16, false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90));
    return image;
}

Input GifHugeScreen()
{
    return {HugeScreenGif(), false};
}

Input GifHugeImage()
{
    return {GifFile(1, 1, {{0, 0, 4096, 4096, false, -1, {0x4C, 0x12, 0x11, 0x11, 0x51}}}), false};
}

Input GifLongestRuns()
{
    const int side = static_cast<int>(kSide);
    return {GifFile(side, side, {{0, 0, side, side, false, -1, LongestRunsLzw(uint64_t(kSide) * kSide)}}),
            true};
}

Input GifManyTinyImages()
{
    std::vector<GifImage> images(100000, GifImage{5, 7, 1, 1, false, -1, {0x4C, 0x01}});
    return {GifFile(1024, 1024, images), true};
}

Input PngHuge()
{
    return {PngOfZeros(kSide, kSide, 8, 6, 4), false};
}

Input PngOneBit()
{
    return {PngOfZeros(kSide, kSide, 1, 0, kSide), true};
}

Input PngRgba()
{
    return {PngOfZeros(kSide, kSide, 8, 6, kSide), true};
}

Input JpegHuge()
{
    return {RestatedJpeg(SmallPicture(), kSide, kSide, 0, false), false};
}

// A JPEG of the largest size with the least coded data the decoder takes for
// it: a byte for every 512 pixels.
Input JpegLargest(bool progressive)
{
    return {RestatedJpeg(SmallPicture(), kSide, kSide, size_t(kSide) * kSide / 512, progressive), true};
}

Input JpegLargestBaseline()
{
    return JpegLargest(false);
}

Input JpegLargestProgressive()
{
    return JpegLargest(true);
}

Input JpegNoise()
{
    return {ProgressiveNoiseJpeg(kSide, kSide, 75), true};
}

// The input that make makes, made once for all the runs of its case.
const Input& Made(Input (*make)())
{
    static std::map<Input (*)(), Input> inputs;
    auto it = inputs.find(make);
    if (it == inputs.end())
        it = inputs.emplace(make, make()).first;
    return it->second;
}

// Decodes the case's file in every iteration; its counter shortest_ms is the
// time of the shortest iteration, which stands for the decoder: a longer one
// was slowed by other work on the machine.
void BM_DecodePicture(benchmark::State& state, Input (*make)())
{
    const Input& input = Made(make);
    bool decoded = false;
    double shortest = 1e9;
    for (auto _ : state)
    {
        const double seconds = benchsupport::TimeCall(
            [&]
            {
                const juce::Image image = CZJEImageLoader::Decode(input.file.data(), input.file.size());
                decoded = image.isValid();
            });
        state.SetIterationTime(seconds);
        shortest = std::min(shortest, seconds);
    }
    state.counters["file_bytes"] = static_cast<double>(input.file.size());
    state.counters["shortest_ms"] = shortest * 1e3;
    if (decoded != input.decoded)
        state.SkipWithError(decoded ? "decoded, where it should be refused"
                                    : "refused, where it should be decoded");
}

// Prints as usual and keeps each case's shortest time in milliseconds (none
// for a case that failed).
class TimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.run_name.function_name;
            m_ran.push_back(name);
            const auto shortest = run.counters.find("shortest_ms");
            if (!run.error_occurred && shortest != run.counters.end())
                m_ms[name] = shortest->second.value;
        }
    }

    // Prints each case's time against the goal; false when one missed it or
    // has no time.
    bool PrintGoalTable() const
    {
        bool met = true;
        std::printf("\n%-60s %12s  %s\n", "case", "shortest ms", "goal: within 1000 ms");
        for (const std::string& name : m_ran)
        {
            const auto it = m_ms.find(name);
            const bool timed = it != m_ms.end();
            const bool within = timed && it->second <= kGoalMs;
            met = met && within;
            std::printf("%-60s %12.2f  %s\n", name.c_str(), timed ? it->second : 0.0,
                        within ? "met" : (timed ? "NOT met" : "no time"));
        }
        return met;
    }

private:
    std::map<std::string, double> m_ms;
    std::vector<std::string> m_ran;
};

// A case runs for at least 2 s, some iterations even of the slowest.
void Timing(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK_CAPTURE(BM_DecodePicture, gif_screen_4868x12033_in_52_bytes, GifHugeScreen)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, gif_image_4096x4096_in_5_bytes, GifHugeImage)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, gif_largest_longest_lzw_runs, GifLongestRuns)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, gif_100000_tiny_images, GifManyTinyImages)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, png_4096x4096_with_four_rows, PngHuge)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, png_largest_one_bit, PngOneBit)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, png_largest_rgba, PngRgba)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, jpeg_4096x4096_with_24x16_data, JpegHuge)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, jpeg_largest_least_data_baseline, JpegLargestBaseline)->Apply(Timing);
BENCHMARK_CAPTURE(BM_DecodePicture, jpeg_largest_least_data_progressive, JpegLargestProgressive)
    ->Apply(Timing);

BENCHMARK_CAPTURE(BM_DecodePicture, jpeg_largest_noise_progressive, JpegNoise)->Apply(Timing);

int main(int argc, char** argv)
{
    TimeReporter reporter;
    if (!benchsupport::RunBenchmarks(&argc, argv, &reporter))
        return 1;
    return reporter.PrintGoalTable() ? 0 : 1;
}
