#include "common/file/linux/CFfmpegAudioDecoder.h"

#include "common/file/CReadInterrupt.h"
#include "common/file/linux/CMp3StreamScanner.h"
#include "tests/common/file/RiffTestFiles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FfmpegFixtures.h"
#include "tests/support/MemoryWatchdog.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace
{
// The containers this program has opened.
std::atomic<int> g_containerOpens{0};
} // namespace

// Every container opening of this program comes here in place of FFmpeg's,
// which it then calls, and is counted.
extern "C" int avformat_open_input(AVFormatContext** format, const char* url, const AVInputFormat* input,
                                   AVDictionary** options)
{
    using Open = int (*)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
    static const Open ffmpegOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "avformat_open_input"));
    ++g_containerOpens;
    return ffmpegOpen(format, url, input, options);
}

namespace
{
using rifftest::Bytes;

uint32_t Be32(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The offset of the payload of the first box of the type (after its
// version and flags for a full box); 0 when there is none.
size_t FindPayload(const Bytes& b, const char* type, size_t header)
{
    const auto it = std::search(b.begin(), b.end(), type, type + 4);
    return it == b.end() ? 0 : static_cast<size_t>(it - b.begin()) + 4 + header;
}

using vxtest::RunFfmpeg;

// The frames of channel 0 that n-frame reads deliver from the position on.
std::vector<int32_t> ReadChannel0(CFfmpegAudioDecoder& decoder, int64_t frames)
{
    const uint16_t channels = decoder.GetDescription().channels;
    std::vector<std::vector<int32_t>> planes(channels, std::vector<int32_t>(1000));
    std::vector<int32_t*> bufs;
    for (auto& plane : planes)
        bufs.push_back(plane.data());
    std::vector<int32_t> out;
    while (frames > 0)
    {
        const uint32_t got =
            decoder.Read(bufs.data(), static_cast<uint32_t>(std::min<int64_t>(frames, 1000)), 0);
        if (got == 0)
            break;
        out.insert(out.end(), planes[0].begin(), planes[0].begin() + got);
        frames -= got;
    }
    return out;
}

// The decoder reads regular files only, and opens them without waiting: a
// FIFO (whose open waited for a writer for good) and a link to an endless
// device (read by the demuxer until memory ran out) are refused as files
// that cannot be opened, named like the songs they stand for.
TEST(CFfmpegAudioDecoder, SpecialFilesAreRefusedUnread)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    const std::string fifo = (dir / "fifo.mp3").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir / "zero.m4a").string();
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero, dir.Path().string()})
    {
        SCOPED_TRACE(path);
        CFfmpegAudioDecoder decoder;
        EXPECT_EQ(decoder.Open(path.c_str()), CFfmpegAudioDecoder::kCannotOpen);
        EXPECT_FALSE(decoder.IsOpen());
    }
}

// An ID3v2.3 tag of one picture frame whose picture is size zero bytes
// (a hole in the file: no disk space).
bool WriteTagWithPicture(const std::string& path, uint32_t size)
{
    const Bytes type = {'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0};
    Bytes frame = {'A', 'P', 'I', 'C'};
    rifftest::PutBe32(frame, static_cast<uint32_t>(1 + type.size()) + size);
    frame.insert(frame.end(), {0, 0, 0});
    frame.insert(frame.end(), type.begin(), type.end());
    const uint32_t tagSize = static_cast<uint32_t>(frame.size()) + size;
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    for (const int shift : {21, 14, 7, 0})
        tag.push_back(static_cast<uint8_t>((tagSize >> shift) & 0x7F));
    tag.insert(tag.end(), frame.begin(), frame.end());
    rifftest::WriteBytes(path, tag);
    return vxtest::AppendZeros(path, size);
}

void AppendFile(const std::string& path, const std::string& source)
{
    const Bytes tail = rifftest::ReadBytes(source);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

// Audio followed by gigabytes of zeros (a preallocated or partly downloaded
// file), zeros alone named as an MP3, and a tag whose picture is hundreds of
// megabytes of zeros: the MP3 parser searched the zeros for a frame sync
// without end, holding all it read (a gigabyte after 20 seconds), and the
// picture was read whole. The opening reads a bounded part of any of them:
// the audio opens with its own length and samples (the zeros after it are
// no part of it), and a file without a frame where its audio should begin
// is refused. A reader that searched the zeros again would grow by a
// gigabyte every 20 seconds or so until the test's time-out: each case has
// a bound of memory and time of its own, and the test ends once either is
// passed.
TEST(CFfmpegAudioDecoder, RunsOfZerosAreReadOnlyInPart)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    const std::string tagged = (dir / "tagged.mp3").string();
    const std::string untagged = (dir / "untagged.mp3").string();
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a libmp3lame ";
    if (!RunFfmpeg(sine + tagged) || !RunFfmpeg(sine + "-write_xing 0 -write_id3v2 0 " + untagged))
        GTEST_SKIP() << "ffmpeg is needed to make the test files";
    const int64_t kZeros = 8 * vxtest::kGiB;
    // What the opening, the frame index and the search for a frame in the
    // zeros may read; the audio and its tags come to less than the slack.
    const int64_t searched = CFfmpegAudioDecoder::kStreamSearchReadBytes + CMp3StreamScanner::kMaxSyncSearch;
    const int64_t slack = 1 << 20;
    // The memory the opening and the reads may come to hold, with room for
    // the sanitizers' own: AddressSanitizer's quarantine of freed blocks
    // (256 MiB), ThreadSanitizer's shadow of what the code touches.
    const int64_t mostHeld = int64_t{768} << 20;
    const struct
    {
        const char* what;
        std::string audio;
        bool pictureFirst;
        int64_t mostRead;
    } cases[] = {
        {"an MP3 with an information tag, then zeros", tagged, false, searched + slack},
        {"an MP3 without tags, then zeros (its frames are counted)", untagged, false, searched + slack},
        {"zeros named as an MP3", "", false, searched + slack},
        {"a tag with a picture of zeros, then an MP3", tagged, true,
         CFfmpegAudioDecoder::kOpenReadBytes + slack},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "song.mp3").string();
        std::filesystem::remove(path);
        if (c.pictureFirst)
        {
            ASSERT_TRUE(WriteTagWithPicture(path, 200u << 20));
            AppendFile(path, c.audio);
        }
        else
        {
            if (!c.audio.empty())
                std::filesystem::copy_file(c.audio, path);
            ASSERT_TRUE(vxtest::AppendZeros(path, kZeros));
        }
        const bool opens = !c.audio.empty() && !c.pictureFirst;

        const int64_t before = vxtest::ProcessBytesRead();
        vxtest::MemoryWatchdog watchdog(std::string("the reading of ") + c.what, mostHeld);
        CFfmpegAudioDecoder decoder;
        ASSERT_EQ(decoder.Open(path.c_str()),
                  opens ? CFfmpegAudioDecoder::kOpened : CFfmpegAudioDecoder::kCannotOpen);
        if (opens)
        {
            ASSERT_TRUE(decoder.StartDecoding());
            CFfmpegAudioDecoder original;
            ASSERT_EQ(original.Open(c.audio.c_str()), CFfmpegAudioDecoder::kOpened);
            ASSERT_TRUE(original.StartDecoding());
            const int64_t length = original.GetDescription().numFrames;
            EXPECT_EQ(decoder.GetDescription().numFrames, length);
            EXPECT_EQ(ReadChannel0(decoder, length + 1), ReadChannel0(original, length + 1));
            EXPECT_FALSE(decoder.ReadErrorOccurred());
        }
        watchdog.Finish();
        EXPECT_LT(vxtest::ProcessBytesRead() - before, c.mostRead);
    }
}

// A stop that the thread asks for (CReadInterrupt) ends the opening of a
// long file and the count of its frames at the start of its decoding: an
// MP3 without an information tag (its frames are counted) and an ADTS AAC
// stream (which states no length: it is decoded whole to count it), each of
// ten minutes, whose count asks thousands of times. Asked from the start,
// the opening gives up; asked partway through the count, the count gives
// up. Either way the file is refused as one that cannot be read; a thread
// that asks for no stop opens the same files whole.
TEST(CFfmpegAudioDecoder, AStopTheThreadAsksForEndsTheOpening)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    constexpr int64_t kSeconds = 600;
    const std::string tone =
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t " + std::to_string(kSeconds) + " ";
    const struct
    {
        const char* name;
        const char* codec;
    } files[] = {{"untagged.mp3", "-c:a libmp3lame -write_xing 0 "}, {"stream.aac", "-c:a aac -f adts "}};
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        const std::string path = (dir / file.name).string();
        if (!RunFfmpeg(tone + file.codec + "-b:a 128k '" + path + "'"))
            GTEST_SKIP() << "ffmpeg cannot make " << file.name;
        for (const int askedBefore : {0, 1000})
        {
            SCOPED_TRACE(askedBefore);
            int asked = 0;
            const CReadInterrupt::Scope stop([&] { return ++asked > askedBefore; });
            CFfmpegAudioDecoder decoder;
            const int opened = decoder.Open(path.c_str());
            if (askedBefore == 0)
            {
                EXPECT_EQ(opened, CFfmpegAudioDecoder::kCannotOpen);
            }
            EXPECT_FALSE(opened == CFfmpegAudioDecoder::kOpened && decoder.StartDecoding());
            EXPECT_GT(asked, askedBefore);
        }
        CFfmpegAudioDecoder decoder;
        ASSERT_EQ(decoder.Open(path.c_str()), CFfmpegAudioDecoder::kOpened);
        ASSERT_TRUE(decoder.StartDecoding());
        EXPECT_NEAR(static_cast<double>(decoder.GetDescription().numFrames), kSeconds * 44100.0, 4096.0);
    }
}

// An AAC stream whose first packets don't decode begins after the target of
// a seek near the start, though the seek began at the stream's first packet:
// a decode from the start (the file opened again) finds nothing else, so the
// seek delivers the silence before the first decoded packet and what follows
// it, as a read from the start does, without opening the file again.
TEST(CFfmpegAudioDecoder, SeekFromTheFirstPacketIsNotDecodedTwice)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    const std::string path = (dir / "late.m4a").string();
    if (!RunFfmpeg(
            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a aac -aac_pns 0 -b:a 64k " +
            path))
        GTEST_SKIP() << "ffmpeg is needed to make the test file";

    // The first three packets (one chunk from the first chunk offset on)
    // overwritten with 0xFF bytes, which decode to no frame.
    Bytes bytes = rifftest::ReadBytes(path);
    const size_t sizes = FindPayload(bytes, "stsz", 4);
    const size_t chunks = FindPayload(bytes, "stco", 4);
    ASSERT_TRUE(sizes != 0 && chunks != 0);
    ASSERT_EQ(Be32(bytes, sizes), 0u) << "a size per packet";
    size_t damage = 0;
    for (size_t i = 0; i < 3; ++i)
        damage += Be32(bytes, sizes + 8 + 4 * i);
    const size_t first = Be32(bytes, chunks + 4);
    ASSERT_LE(first + damage, bytes.size());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), damage, uint8_t{0xFF});
    rifftest::WriteBytes(path, bytes);

    CFfmpegAudioDecoder decoder;
    ASSERT_EQ(decoder.Open(path.c_str()), CFfmpegAudioDecoder::kOpened);
    ASSERT_TRUE(decoder.StartDecoding());
    const int64_t length = decoder.GetDescription().numFrames;
    ASSERT_GT(length, 40000);
    const std::vector<int32_t> all = ReadChannel0(decoder, length);
    ASSERT_EQ(static_cast<int64_t>(all.size()), length);
    // The damaged packets are silence; the audio begins after them.
    const auto audible = std::find_if(all.begin(), all.end(), [](int32_t v) { return v != 0; });
    ASSERT_NE(audible, all.end());
    const int64_t start = audible - all.begin();
    ASSERT_GT(start, 1000);

    const int opens = g_containerOpens.load();
    for (const int64_t target : {int64_t{0}, int64_t{1000}, start - 1, start + 500})
    {
        SCOPED_TRACE(target);
        decoder.Seek(target);
        const std::vector<int32_t> part = ReadChannel0(decoder, 3000);
        ASSERT_EQ(part.size(), 3000u);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + target));
    }
    EXPECT_EQ(g_containerOpens.load(), opens);
    EXPECT_FALSE(decoder.ReadErrorOccurred());
}

// A cover is kept as its bytes and never decoded while the streams are
// found: a picture header that claims 6000 x 6000 pixels in a file of a
// kilobyte had the picture decoder allocate and clear a frame of a hundred
// megabytes (a second to open the file).
TEST(CFfmpegAudioDecoder, CoverPicturesAreNotDecodedToOpenAFile)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    const std::string png = (dir / "cover.png").string();
    const std::string path = (dir / "cover.m4a").string();
    if (!RunFfmpeg("-f lavfi -i color=c=red:s=4x4:d=1 -frames:v 1 " + png) ||
        !RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.1 -i " + png +
                   " -map 0:a -map 1:v -c:a aac -b:a 32k -c:v copy -disposition:v attached_pic " + path))
        GTEST_SKIP() << "ffmpeg is needed to make the test file";

    // The cover's header made to claim 6000 x 6000 pixels.
    Bytes bytes = rifftest::ReadBytes(path);
    const size_t header = FindPayload(bytes, "IHDR", 0);
    ASSERT_NE(header, 0u);
    for (const size_t at : {header, header + 4})
    {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 0x17;
        bytes[at + 3] = 0x70;
    }
    rifftest::WriteBytes(path, bytes);
    const size_t coverSize = rifftest::ReadBytes(png).size();

    CFfmpegAudioDecoder decoder;
    const bool counted = TestSupport::ThreadAllocationCounter::Available();
    TestSupport::ThreadAllocationCounter::Start();
    ASSERT_EQ(decoder.Open(path.c_str()), CFfmpegAudioDecoder::kOpened);
    TestSupport::ThreadAllocationCounter::Stop();
    EXPECT_EQ(decoder.GetCoverPicture().size(), coverSize);
    EXPECT_TRUE(decoder.StartDecoding());
    // Nothing the opening needs comes near the frame the header claims.
    if (counted)
    {
        EXPECT_LT(TestSupport::ThreadAllocationCounter::Largest(), size_t{16} << 20);
    }
}

// Opening a song with a cover writes nothing on the standard error: the
// picture decoder's refusal of the cover, which is never decoded, is no
// failure to tell a user who started the application from a terminal.
TEST(CFfmpegAudioDecoder, ACoverWritesNothingOnTheStandardError)
{
    if (!CFfmpegAudioDecoder::Initialise())
        GTEST_SKIP() << "the platform decoder is missing";
    const rifftest::TempFolder dir;
    const std::string png = (dir / "cover.png").string();
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.2 -i " + png + " ";
    if (!RunFfmpeg("-f lavfi -i color=c=red:s=64x64:d=1 -frames:v 1 " + png))
        GTEST_SKIP() << "ffmpeg is needed to make the test files";
    const struct
    {
        const char* name;
        const char* encoding;
    } cases[] = {{"cover.m4a", "-c:a aac -b:a 32k"},
                 {"cover.mp3", "-c:a libmp3lame -b:a 64k -id3v2_version 3"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        if (!RunFfmpeg(sine + "-map 0:a -map 1:v " + c.encoding + " -c:v copy -disposition:v attached_pic " +
                       path))
            GTEST_SKIP() << "ffmpeg cannot make " << c.name;
        vxtest::StderrCapture stderrCapture;
        CFfmpegAudioDecoder decoder;
        ASSERT_EQ(decoder.Open(path.c_str()), CFfmpegAudioDecoder::kOpened);
        EXPECT_FALSE(decoder.GetCoverPicture().empty());
        EXPECT_TRUE(decoder.StartDecoding());
        EXPECT_EQ(stderrCapture.Finish(), "");
    }
}
} // namespace
