// What loading a picture costs a user: each case is the first load of one
// file in a fresh process of its own (this program started again with
// --first-load), as the user meets it: the program's code and the picture's
// memory cold. A case runs in 7 such processes; its time is the median of
// their loads, its memory the most any of them held (its peak resident size,
// the program's own included).
//
// The loads:
// - a song's picture (song): read from a picture file or from inside an audio
//   file and decoded reduced to the size the interface shows it at
//   (LoadSongPicture), as the picture well of the song information sheet and
//   the picture chooser's preview load it. Covers of 5,000 x 5,000 and 8,000
//   x 8,000 pixels like photographs (JPEG, baseline and progressive) as
//   files, and inside MP3 (ID3), M4A and AIFF files; a 24-megapixel
//   photograph (6,000 x 4,000); progressive JPEGs of 4,096 x 4,096 pixels
//   whose smallest scan is repeated 10,000 times (such a file of 465 KB once
//   took libjpeg 20 s): a photograph's, whose repeated scan a reduced decode
//   leaves out, and a picture of one colour, which is refused; the largest
//   PNGs taken (8,192 x 8,192 16-bit RGBA, interlaced; a photograph of
//   nearly 16 MiB) and the largest JPEG of the least data (a baseline
//   picture of 2^25 blocks); and, its bytes decoded as a song's picture is
//   (reduced), the largest GIF (8,192 x 8,192).
// - an interface image (full): the file's bytes decoded at full size
//   (CZJEImageLoader::Decode) over the decoder's worst inputs: pictures that
//   state a size their data cannot fill, which it refuses (the 52-byte GIF
//   whose screen is 4868 x 12033 around a 1 x 1 image once took more than
//   ten seconds), and the largest pictures it takes (4096 x 4096), filled
//   from as little data as each format allows and from the most (a
//   progressive JPEG of noise, some 9 MB), a GIF of a hundred thousand tiny
//   images, and the photograph's JPEG of the repeated scan, which it
//   refuses.
// A case whose picture is refused where it should be shown, or the other way
// round, fails.
//
// Goals: every load, shown or refused, within 1 s; a song's picture in at
// most 300 MB. After the run a line for each goal gives the case's value and
// whether it met it; the program exits with 1 when one missed it or has no
// value.

#include "bench/BenchSupport.h"
#include "bench/TimingSupport.h"
#include "common/file/CAiffFileWrite.h"
#include "library/vextal_juce/common/CZJEImageLoader.h"
#include "src/jucer_components/SongPicture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FfmpegFixtures.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace vxtest::pictures;

constexpr int kProcesses = 7;
constexpr double kGoalMs = 1000.0;
constexpr double kGoalMb = 300.0;

// How a case's file is loaded in its process.
enum class Load
{
    Song,    // LoadSongPicture
    Reduced, // the bytes decoded as LoadSongPicture decodes them
    Full     // the bytes decoded at full size
};

const char* LoadName(Load load)
{
    return load == Load::Song ? "song" : load == Load::Reduced ? "reduced" : "full";
}

// What holds the picture: its own file, or an audio file.
enum class Holder
{
    File,
    Mp3,
    M4a,
    Aiff
};

struct Case
{
    Bytes (*make)();
    const char* extension; // of the picture's own file
    Holder holder;
    Load load;
    bool shown; // or refused
};

// ---------------------------------------------------------------------------
// The loads, in the process of each

// The most memory this process has held, in kilobytes (its VmHWM). Not
// getrusage's: a process started by vfork and exec takes the peak of the
// memory it shared with its parent until the exec.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The first load of the file at path: prints its milliseconds, the process's
// peak resident size in kilobytes and whether the picture was made.
int FirstLoad(const std::string& mode, const std::string& path)
{
    bool shown = false;
    const double seconds = benchsupport::TimeCall(
        [&]
        {
            if (mode == "song")
            {
                shown = Vextal::LoadSongPicture(juce::String::fromUTF8(path.c_str())).image.isValid();
                return;
            }
            std::ifstream in(path, std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (mode == "reduced")
                shown = CZJEImageLoader::DecodeReduced(bytes.data(), bytes.size(), Vextal::kSongPictureSide)
                            .image.isValid();
            else
                shown = CZJEImageLoader::Decode(bytes.data(), bytes.size()).isValid();
        });
    std::printf("%.3f %ld %d\n", seconds * 1e3, PeakResidentKb(), shown ? 1 : 0);
    return 0;
}

// ---------------------------------------------------------------------------
// The pictures

juce::Image SmallPicture()
{
    juce::Image image(juce::Image::RGB, 24, 16, false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90));
    return image;
}

// The side of the largest square picture the full-size decoder takes.
constexpr uint32_t kSide = 4096;
static_assert(uint64_t(kSide) * kSide == CZJEImageLoader::kMaxPixels);

Bytes Cover5000()
{
    return PhotoJpeg(5000, 5000, false);
}

Bytes Cover5000Progressive()
{
    return PhotoJpeg(5000, 5000, true);
}

Bytes Cover8000()
{
    return PhotoJpeg(8000, 8000, false);
}

Bytes Cover8000Progressive()
{
    return PhotoJpeg(8000, 8000, true);
}

Bytes Photo6000x4000()
{
    return PhotoJpeg(6000, 4000, false, 92);
}

// Progressive JPEGs of 4,096 x 4,096 pixels whose smallest scan is repeated
// 10,000 times: of a photograph (2.8 MB; a scan of later coefficients, which
// a reduced decode leaves out), and of one colour (260 KB; a scan that it
// decodes).
Bytes RepeatedScans()
{
    return RepeatedScanJpeg(PhotoJpeg(4096, 4096, true), 10000);
}

Bytes RepeatedScansOfOneColour()
{
    return RepeatedScanJpeg(FlatProgressiveJpeg(4096, 4096), 10000);
}

// A JPEG of the most blocks a reduced decode takes (2^25, the picture's
// colour subsampled: 1.5 blocks for 64 pixels), from the least data.
Bytes JpegMostBlocks()
{
    const uint32_t side =
        8 * static_cast<uint32_t>(std::sqrt(double(CZJEImageLoader::kMaxJpegBlockScans) / 1.5));
    return RestatedJpeg(SmallPicture(), side, side, size_t(side) * side / 512, false);
}

Bytes PngLargestInterlaced()
{
    return PngOfZeros(8192, 8192, 16, 6, 8192, true);
}

// A photograph as PNG of nearly 16 MiB, the most a picture file may hold.
Bytes PngPhotoOf16MiB()
{
    return EncodePng(3000, 2800, PNG_COLOR_TYPE_RGB, false, PhotoRows(3000, 2800));
}

Bytes GifLargest()
{
    const int side = 8192;
    return GifFile(side, side, {{0, 0, side, side, false, -1, LongestRunsLzw(uint64_t(side) * side)}});
}

Bytes GifHugeScreen()
{
    return HugeScreenGif();
}

Bytes GifHugeImage()
{
    return GifFile(1, 1, {{0, 0, 4096, 4096, false, -1, {0x4C, 0x12, 0x11, 0x11, 0x51}}});
}

Bytes GifLongestRuns()
{
    const int side = static_cast<int>(kSide);
    return GifFile(side, side, {{0, 0, side, side, false, -1, LongestRunsLzw(uint64_t(kSide) * kSide)}});
}

Bytes GifManyTinyImages()
{
    std::vector<GifImage> images(100000, GifImage{5, 7, 1, 1, false, -1, {0x4C, 0x01}});
    return GifFile(1024, 1024, images);
}

Bytes PngHuge()
{
    return PngOfZeros(kSide, kSide, 8, 6, 4);
}

Bytes PngOneBit()
{
    return PngOfZeros(kSide, kSide, 1, 0, kSide);
}

Bytes PngRgba()
{
    return PngOfZeros(kSide, kSide, 8, 6, kSide);
}

Bytes JpegHuge()
{
    return RestatedJpeg(SmallPicture(), kSide, kSide, 0, false);
}

// A JPEG of the largest size with the least coded data the decoder takes for
// it: a byte for every 512 pixels.
Bytes JpegLargestBaseline()
{
    return RestatedJpeg(SmallPicture(), kSide, kSide, size_t(kSide) * kSide / 512, false);
}

Bytes JpegLargestProgressive()
{
    return RestatedJpeg(SmallPicture(), kSide, kSide, size_t(kSide) * kSide / 512, true);
}

Bytes JpegNoise()
{
    return ProgressiveNoiseJpeg(kSide, kSide, 75);
}

// ---------------------------------------------------------------------------
// The files, made once for all the runs

const vxtest::TempFolder& Folder()
{
    static const vxtest::TempFolder folder("vextal-image-bench");
    return folder;
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A second of silence as AIFF holding the picture file.
bool WriteAiff(const std::filesystem::path& path, const std::filesystem::path& picture)
{
    CAiffFileWrite writer;
    if (writer.OpenFile(path.wstring().c_str(), 44100, 16, 2, 0) != 0)
        return false;
    writer.GetMetaDataPtr()->SetAttachedPicture(picture.wstring().c_str());
    std::vector<int32_t> left(44100), right(44100);
    int32_t* channels[2] = {left.data(), right.data()};
    return writer.WriteAudioData(channels, 44100) == 44100 && writer.CloseFile();
}

// A second of a tone as MP3 (an ID3 tag) or M4A holding the picture file.
bool WriteWithFfmpeg(const std::filesystem::path& path, const std::filesystem::path& picture, Holder holder)
{
    const std::string codec = holder == Holder::Mp3 ? "-c:a libmp3lame -id3v2_version 3" : "-c:a aac";
    return vxtest::RunFfmpeg("-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=1' -i '" +
                             picture.string() + "' -map 0 -map 1 -c:v copy -disposition:v attached_pic " +
                             codec + " '" + path.string() + "'");
}

// The file the case loads, made the first time it is asked for: the
// picture's own file, or an audio file holding it. Empty when it could not
// be made.
std::filesystem::path MadeFile(const std::string& name, const Case& c)
{
    static std::map<std::string, std::filesystem::path> made;
    if (const auto it = made.find(name); it != made.end())
        return it->second;
    const std::filesystem::path picture = Folder() / (name + "." + c.extension);
    std::filesystem::path path = picture;
    bool written = WriteFile(picture, c.make());
    if (written && c.holder == Holder::Aiff)
        written = WriteAiff(path = Folder() / (name + ".aif"), picture);
    else if (written && c.holder != Holder::File)
        written = WriteWithFfmpeg(path = Folder() / (name + (c.holder == Holder::Mp3 ? ".mp3" : ".m4a")),
                                  picture, c.holder);
    return made[name] = written ? path : std::filesystem::path();
}

// One load in a fresh process.
struct Run
{
    double ms;
    double peakMb;
    bool shown;
};

bool RunFirstLoad(const std::filesystem::path& file, Load load, Run& run)
{
    vxtest::ChildProcess child({"/proc/self/exe", "--first-load", LoadName(load), file.string()});
    if (!child.Started())
        return false;
    const std::string line = child.ReadLine(120000);
    const int status = child.Wait();
    long peakKb = 0;
    int shown = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(line.c_str(), "%lf %ld %d", &run.ms, &peakKb, &shown) != 3)
        return false;
    run.peakMb = double(peakKb) / 1024.0;
    run.shown = shown != 0;
    return true;
}

// The case's file loaded first in each of kProcesses processes: the median
// of their times is the iteration's time and the counter median_ms, the
// most memory any held the counter peak_mb.
void BM_FirstLoad(benchmark::State& state, const char* name, Case c)
{
    const std::filesystem::path file = MadeFile(name, c);
    if (file.empty())
    {
        state.SkipWithError("the file could not be made");
        return;
    }
    std::vector<double> times;
    double peakMb = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kProcesses; ++i)
        {
            Run run{};
            if (!RunFirstLoad(file, c.load, run))
            {
                state.SkipWithError("a load's process failed");
                return;
            }
            if (run.shown != c.shown)
            {
                state.SkipWithError(run.shown ? "shown, where it should be refused"
                                              : "refused, where it should be shown");
                return;
            }
            times.push_back(run.ms);
            peakMb = std::max(peakMb, run.peakMb);
        }
        state.SetIterationTime(benchsupport::Median(times) / 1e3);
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["median_ms"] = benchsupport::Median(times);
    state.counters["slowest_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["peak_mb"] = peakMb;
}

// Every case, by its name; main registers each.
struct Registered
{
    const char* name;
    Case c;
};

const Registered kCases[] = {
    {"song_cover_5000_jpeg", {Cover5000, "jpg", Holder::File, Load::Song, true}},
    {"song_cover_5000_jpeg_in_mp3", {Cover5000, "jpg", Holder::Mp3, Load::Song, true}},
    {"song_cover_5000_jpeg_in_m4a", {Cover5000, "jpg", Holder::M4a, Load::Song, true}},
    {"song_cover_5000_jpeg_in_aiff", {Cover5000, "jpg", Holder::Aiff, Load::Song, true}},
    {"song_cover_5000_progressive_jpeg", {Cover5000Progressive, "jpg", Holder::File, Load::Song, true}},
    {"song_cover_8000_jpeg", {Cover8000, "jpg", Holder::File, Load::Song, true}},
    {"song_cover_8000_jpeg_in_mp3", {Cover8000, "jpg", Holder::Mp3, Load::Song, true}},
    {"song_cover_8000_jpeg_in_m4a", {Cover8000, "jpg", Holder::M4a, Load::Song, true}},
    {"song_cover_8000_jpeg_in_aiff", {Cover8000, "jpg", Holder::Aiff, Load::Song, true}},
    {"song_cover_8000_progressive_jpeg", {Cover8000Progressive, "jpg", Holder::File, Load::Song, true}},
    {"song_photo_6000x4000_jpeg", {Photo6000x4000, "jpg", Holder::File, Load::Song, true}},
    {"song_jpeg_scan_repeated_10000_times", {RepeatedScans, "jpg", Holder::File, Load::Song, true}},
    {"song_jpeg_of_one_colour_scan_repeated_10000_times",
     {RepeatedScansOfOneColour, "jpg", Holder::File, Load::Song, false}},
    {"song_jpeg_most_blocks_least_data", {JpegMostBlocks, "jpg", Holder::File, Load::Song, true}},
    {"song_png_8192x8192_rgba16_interlaced", {PngLargestInterlaced, "png", Holder::File, Load::Song, true}},
    {"song_png_photo_of_16_mib", {PngPhotoOf16MiB, "png", Holder::File, Load::Song, true}},
    {"song_gif_8192x8192", {GifLargest, "gif", Holder::File, Load::Reduced, true}},
    {"full_jpeg_scan_repeated_10000_times", {RepeatedScans, "jpg", Holder::File, Load::Full, false}},
    {"full_gif_screen_4868x12033_in_52_bytes", {GifHugeScreen, "gif", Holder::File, Load::Full, false}},
    {"full_gif_image_4096x4096_in_5_bytes", {GifHugeImage, "gif", Holder::File, Load::Full, false}},
    {"full_gif_largest_longest_lzw_runs", {GifLongestRuns, "gif", Holder::File, Load::Full, true}},
    {"full_gif_100000_tiny_images", {GifManyTinyImages, "gif", Holder::File, Load::Full, true}},
    {"full_png_4096x4096_with_four_rows", {PngHuge, "png", Holder::File, Load::Full, false}},
    {"full_png_largest_one_bit", {PngOneBit, "png", Holder::File, Load::Full, true}},
    {"full_png_largest_rgba", {PngRgba, "png", Holder::File, Load::Full, true}},
    {"full_jpeg_4096x4096_with_24x16_data", {JpegHuge, "jpg", Holder::File, Load::Full, false}},
    {"full_jpeg_largest_least_data_baseline", {JpegLargestBaseline, "jpg", Holder::File, Load::Full, true}},
    {"full_jpeg_largest_least_data_progressive",
     {JpegLargestProgressive, "jpg", Holder::File, Load::Full, true}},
    {"full_jpeg_largest_noise_progressive", {JpegNoise, "jpg", Holder::File, Load::Full, true}},
};
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--first-load") == 0)
        return FirstLoad(argv[2], argv[3]);
    for (const Registered& r : kCases)
        benchmark::RegisterBenchmark((std::string("BM_FirstLoad/") + r.name).c_str(), BM_FirstLoad, r.name,
                                     r.c)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchsupport::CollectingReporter reporter;
    if (!benchsupport::RunBenchmarks(&argc, argv, reporter))
        return 1;
    benchsupport::Goals goals;
    for (const Registered& r : kCases)
    {
        const std::string name = std::string("BM_FirstLoad/") + r.name;
        goals.AtMost(std::string(r.name) + ": the median first load in " + std::to_string(kProcesses) +
                         " fresh processes",
                     reporter.Counter(name, "median_ms"), kGoalMs, "ms");
        if (r.c.load != Load::Full)
            goals.AtMost(std::string(r.name) + ": the most memory a process held",
                         reporter.Counter(name, "peak_mb"), kGoalMb, "MB");
    }
    return goals.ExitCode();
}
