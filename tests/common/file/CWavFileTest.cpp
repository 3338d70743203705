/*
 * Exercises the WAV writer and reader, mostly as round trips: files written by CWavFileWrite, or
 * built byte by byte with the rifftest helpers, are opened with CWavFileRead and checked for their
 * sizes, samples, markers, texts and error flag. The byte-level tests pin the layout the writer
 * produces: a 44-byte header, then the data, a pad byte after odd data, then the cue and LIST
 * chunks. Malformed, streamed and oddly padded files check the reader's result codes and how it
 * walks chunks. Writer tests cover refused formats, replacing the target only at the close, and
 * the size limit. The last tests run sox, ffmpeg, ffprobe or arecord, and skip when the tools are
 * absent.
 */
#include "common/file/CWavFileRead.h"
#include "common/file/CWavFileWrite.h"

#include "tests/common/file/PcmTestFiles.h"
#include "tests/common/file/RiffTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using pcmtest::FloatPointers;
using pcmtest::Interleave;
using pcmtest::MakeSamples;
using pcmtest::Planar;
using pcmtest::Pointers;
using pcmtest::ReadAll;
using rifftest::Bytes;
using rifftest::Chunk;
using rifftest::FmtBody;
using rifftest::Riff;
using rifftest::RunCapture;
using rifftest::RunQuietly;
using rifftest::Wide;

namespace
{
// The texts a LIST/INFO chunk carries.
const std::vector<pcmtest::TextField> kTexts = {
    {CAudioMetaData::kTitle, "Night Song"},   {CAudioMetaData::kArtist, "The Band"},
    {CAudioMetaData::kGenre, "Ambient"},      {CAudioMetaData::kLocation, "Room 5"},
    {CAudioMetaData::kRecDate, "2024-05-06"}, {CAudioMetaData::kEncodingSoftware, "Vextal test"},
};

// Collects the marker times in index order, in seconds, so that they can be compared as one
// vector.
std::vector<double> MarkerTimes(CMarker* m)
{
    std::vector<double> out;
    for (int i = 0; i < m->GetNumMarkers(); ++i)
        out.push_back(m->GetMarkerTimeSecond(i));
    return out;
}

// Compares times within 1e-9 s, which tolerates rounding in the seconds conversion but not an
// off-by-one frame at these rates.
void ExpectTimes(CMarker* m, const std::vector<double>& expected)
{
    const std::vector<double> got = MarkerTimes(m);
    // An ASSERT, so that a count mismatch stops here before the loop below could index past the
    // shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9) << "marker " << i;
}

// Writes the samples through the integer entry (float entry for 32 bits) in
// blocks of uneven length.
bool WriteWav(const std::filesystem::path& path, uint32_t rate, uint16_t bits, const Planar& samples,
              const std::vector<double>& markers, const std::vector<pcmtest::TextField>* texts)
{
    // Markers and texts are set after the open and before any samples; the close then writes them
    // after the data.
    CWavFileWrite w;
    // The channel count is taken from the number of planar vectors, so the samples must hold one
    // vector per channel.
    const uint16_t channels = static_cast<uint16_t>(samples.size());
    if (w.OpenFile(Wide(path).c_str(), rate, bits, channels, 0) != 0)
        return false;
    for (double t : markers)
        w.GetMarkerPtr()->Add(t);
    if (texts != nullptr)
        pcmtest::SetTexts(w.GetMetaDataPtr(), *texts);
    // The 32-bit samples from MakeSamples hold float bit patterns, so they go through the
    // float-bits entry; every narrower width is written as integers.
    const auto entry = bits == 32 ? pcmtest::WriteEntry::kFloatBits : pcmtest::WriteEntry::kInteger;
    // The && skips CloseFile when a block write fails, so the helper reports false without
    // finishing the file.
    return pcmtest::WriteInBlocks(w, samples, entry) && w.CloseFile();
}

using CWavFileWriteWithLimit = pcmtest::WriterWithLimit<CWavFileWrite>;
} // namespace

// Six widths and channel counts at 48000 Hz, each with three markers and the six texts, are
// checked byte by byte in the file and then read back through both the integer and the float
// entries.
TEST(CWavFile, RoundTripsBitExactWithMarkersAndTexts)
{
    rifftest::TempFolder folder;
    struct Case
    {
        uint16_t bits;
        uint16_t channels;
        uint32_t frames;
    };
    // Odd frame counts; some span several I/O buffers.
    const Case cases[] = {{16, 1, 1001},  {16, 2, 40001}, {24, 1, 1001},
                          {24, 2, 33333}, {32, 1, 1001},  {32, 2, 17001}};
    const std::vector<double> markers = {0.001, 0.010, 0.020};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        const auto path = folder / "round.wav";
        const Planar samples = MakeSamples(c.channels, c.frames, c.bits, c.frames);
        ASSERT_TRUE(WriteWav(path, 48000, c.bits, samples, markers, &kTexts));

        // Layout: sizes, the pad byte after odd data and the chunks behind it.
        const Bytes file = rifftest::ReadBytes(path);
        // Only 24-bit mono gives odd data here: 1001 x 1 x 3 = 3003 bytes. Every other case is
        // even, for example 1001 x 2 = 2002.
        const uint32_t dataSize = c.frames * c.channels * (c.bits / 8);
        ASSERT_GT(file.size(), 44u + dataSize);
        // The RIFF size counts everything after its own 8-byte header, including the pad byte and
        // the trailing chunks.
        EXPECT_EQ(rifftest::Get32(file, 4), file.size() - 8);
        EXPECT_EQ(rifftest::Get32(file, 16), 16u);
        // The format tag at byte 20 is 3 for float and 1 for integer PCM. The fmt chunk must come
        // first with 16 bytes, because the data size is read at byte 40.
        EXPECT_EQ(file[20], c.bits == 32 ? 3 : 1);
        EXPECT_EQ(rifftest::Get32(file, 40), dataSize);
        // For 24-bit mono: 44 + 3003 + 1 = 3048, the first byte after the pad.
        const size_t cueAt = 44 + dataSize + (dataSize & 1);
        if (dataSize & 1)
        {
            EXPECT_EQ(file[44 + dataSize], 0);
        }
        EXPECT_EQ(std::string(file.begin() + cueAt, file.begin() + cueAt + 4), "cue ");
        EXPECT_EQ(rifftest::Get32(file, cueAt + 8), 3u);
        // The cue chunk takes 12 bytes (its 8-byte header and the 4-byte count) plus 24 bytes for
        // each point: 12 + 72 = 84 bytes for three markers.
        const size_t listAt = cueAt + 12 + 3 * 24;
        EXPECT_EQ(std::string(file.begin() + listAt, file.begin() + listAt + 4), "LIST");
        // The LIST chunk must be the last thing in the file, with its stated size ending exactly
        // at the file's end.
        EXPECT_EQ(listAt + 8 + rifftest::Get32(file, listAt + 4), file.size());

        CWavFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
        EXPECT_EQ(r.GetSampleRate(), 48000u);
        EXPECT_EQ(r.GetBitsPerSample(), c.bits);
        EXPECT_EQ(r.GetNumChannels(), c.channels);
        EXPECT_EQ(r.IsFloatingPoint(), c.bits == 32);
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        EXPECT_EQ(ReadAll(r), samples);
        // After a full read the position rests at the frame count, and running out there is not a
        // read error.
        EXPECT_EQ(r.GetCurSamplePosition(), c.frames);
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
        ExpectTimes(r.GetMarkerPtr(), markers);
        pcmtest::ExpectTexts(r.GetMetaDataPtr(), kTexts);

        // The float entry: integer files are scaled by 2^-31, float files
        // come bit for bit.
        r.SetCurSamplePosition(0);
        // Each channel gets frames + 6 slots filled with -9, so that slots the reader must not
        // touch can be told from slots it zero-fills.
        std::vector<std::vector<float>> floats(c.channels, std::vector<float>(c.frames + 6, -9.0f));
        auto fptrs = FloatPointers(floats);
        // The request asks for 3 frames past the end, starting at slot 2. The return value counts
        // only the frames that exist.
        EXPECT_EQ(r.ReadAudioData(fptrs.data(), c.frames + 3, 2), c.frames);
        for (uint16_t ch = 0; ch < c.channels; ++ch)
        {
            // Slot 1 lies before the offset and must keep its -9.
            EXPECT_EQ(floats[ch][1], -9.0f);
            for (uint32_t i = 0; i < c.frames; ++i)
            {
                float expected;
                if (c.bits == 32)
                    std::memcpy(&expected, &samples[ch][i], 4);
                else
                    expected = static_cast<float>(samples[ch][i]) / 2147483648.0f;
                ASSERT_EQ(floats[ch][i + 2], expected) << "frame " << i;
            }
            // Slots frames+2 to frames+4 hold the 3 frames asked for past the end and must be
            // zeroed. Slot frames+5 lies beyond the request and keeps its -9.
            EXPECT_EQ(floats[ch][c.frames + 2], 0.0f);
            EXPECT_EQ(floats[ch][c.frames + 4], 0.0f);
            EXPECT_EQ(floats[ch][c.frames + 5], -9.0f);
        }
    }
}

// Floats written to a 16-bit file are converted to integers, without touching the caller's float
// arrays.
TEST(CWavFile, FloatEntriesConvertIntegerFilesAndKeepTheCallersBuffers)
{
    rifftest::TempFolder folder;
    const auto path = folder / "float16.wav";
    std::vector<std::vector<float>> in = {{0.5f, -0.25f, 1.0f, -1.0f, 0.0f}};
    const auto original = in;
    {
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 44100, 16, 1, 0), 0);
        // A 16-bit writer still reports itself as integer, even though it is fed through the float
        // entry.
        EXPECT_FALSE(w.IsFloatingPoint());
        auto ptrs = FloatPointers(in);
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 5), 5u);
        EXPECT_EQ(w.GetCurSamplePosition(), 5);
        EXPECT_TRUE(w.CloseFile());
    }
    // The input vectors must be unchanged after the write.
    EXPECT_EQ(in, original);
    CWavFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    // The reader returns 16-bit values in the top half of 32 bits. 0.5 gives 0x4000 << 16 and
    // -0.25 gives 0xE000 << 16. 1.0 clips to the largest 16-bit value 0x7FFF, and -1.0 gives
    // 0x8000 << 16.
    const Planar expected = {
        {0x40000000, static_cast<int32_t>(0xE0000000), 0x7FFF0000, static_cast<int32_t>(0x80000000), 0}};
    EXPECT_EQ(ReadAll(r), expected);
}

// Each hand-built file must open with the expected code and frame count, or be refused with 0
// frames. In these cases 3 goes with formats the reader does not take, and 4 with broken or
// missing structure. A missing path or a folder gives 2.
TEST(CWavFile, MalformedFiles)
{
    rifftest::TempFolder folder;
    const Bytes fmt = FmtBody(1, 2, 44100, 16);
    // 16-bit stereo uses 4 bytes per frame, so 400 bytes make 100 frames.
    const Bytes data(400, 0x11); // 100 frames
    Bytes badAlign = fmt;
    // Byte 12 of the fmt body is the block align. For 16-bit stereo it must be 4, so 6 disagrees
    // with the other fields.
    badAlign[12] = 6;
    Bytes cue;
    // The count claims far more points than the two that follow. The "huge cue count and size"
    // case expects exactly those two markers, at frames 10 and 90 of the 100.
    rifftest::Put32(cue, 0xFFFFFFFF); // count
    for (uint32_t offset : {10u, 90u})
        for (uint32_t v : {1u, 0u, 0u, 0u, 0u, offset})
            rifftest::Put32(cue, v);
    // A RIFF with no chunks, followed by an fmt header that states 16 bytes but carries only six
    // of them.
    Bytes truncatedFmt = Riff({});
    for (uint8_t b : std::initializer_list<uint8_t>{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC})
        truncatedFmt.push_back(b);
    // Three bytes past the 100 whole frames. The case expects them left out of the count, with no
    // error flag.
    Bytes partialFrame = data;
    partialFrame.push_back(1);
    partialFrame.push_back(2);
    partialFrame.push_back(3);
    // The file with the RIFF size given.
    auto riffSize = [](Bytes file, uint32_t size)
    {
        // Overwrites bytes 4 to 7, the RIFF size, leaving the rest of the file as built.
        Bytes stated;
        rifftest::Put32(stated, size);
        std::copy(stated.begin(), stated.end(), file.begin() + 4);
        return file;
    };
    // Cue points and texts behind the RIFF chunk: not the file's.
    Bytes behindRiff = Riff({Chunk("fmt ", fmt), Chunk("data", data)});
    // A LIST/INFO chunk with a title sub-chunk. The loop below appends it and a cue chunk after
    // the RIFF's stated end, and the case expects neither to be read.
    Bytes titled = rifftest::Text("INFOINAM");
    rifftest::Put32(titled, 4);
    rifftest::PutID(titled, "abc");
    for (const Bytes& chunk : {Chunk("cue ", cue), Chunk("LIST", titled)})
        behindRiff.insert(behindRiff.end(), chunk.begin(), chunk.end());
    // A data size past the end that a RIFF size of a cut file would agree
    // with (the file then keeps the stated length), were it whole frames.
    const uint32_t partOfAFrame = 0x7FFFFFF1;

    struct Case
    {
        const char* name;
        Bytes file;
        int result;
        int64_t frames;
        int markers;
    };
    // Fields per case: name, bytes, expected open result, frames and markers. Frames and markers
    // are checked only when the result is 0.
    const Case cases[] = {
        {"fmt size 16", Riff({Chunk("fmt ", fmt), Chunk("data", data)}), 0, 100, 0},
        {"fmt size 18", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16, 18)), Chunk("data", data)}), 0, 100, 0},
        {"fmt size 40", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16, 40)), Chunk("data", data)}), 0, 100, 0},
        {"float", Riff({Chunk("fmt ", FmtBody(3, 1, 96000, 32, 18)), Chunk("data", data)}), 0, 100, 0},
        {"extensible", Riff({Chunk("fmt ", FmtBody(0xFFFE, 2, 44100, 16, 40)), Chunk("data", data)}), 3, 0,
         0},
        {"8-bit", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 8)), Chunk("data", data)}), 3, 0, 0},
        {"32-bit integer", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 32)), Chunk("data", data)}), 3, 0, 0},
        {"24-bit float", Riff({Chunk("fmt ", FmtBody(3, 2, 44100, 24)), Chunk("data", data)}), 3, 0, 0},
        {"22050 Hz", Riff({Chunk("fmt ", FmtBody(1, 2, 22050, 16)), Chunk("data", data)}), 3, 0, 0},
        {"rate 0", Riff({Chunk("fmt ", FmtBody(1, 2, 0, 16)), Chunk("data", data)}), 3, 0, 0},
        {"3 channels", Riff({Chunk("fmt ", FmtBody(1, 3, 44100, 16)), Chunk("data", data)}), 3, 0, 0},
        {"block align wrong", Riff({Chunk("fmt ", badAlign), Chunk("data", data)}), 3, 0, 0},
        {"fmt body of 14 bytes",
         Riff({Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 14)), Chunk("data", data)}), 4, 0, 0},
        {"no fmt", Riff({Chunk("data", data)}), 4, 0, 0},
        {"0-size chunk before data", Riff({Chunk("fmt ", fmt), Chunk("JUNK", {}), Chunk("data", data)}), 0,
         100, 0},
        {"padded odd chunk before data",
         Riff({Chunk("fmt ", fmt), Chunk("JUNK", rifftest::Text("odd")), Chunk("data", data)}), 0, 100, 0},
        {"unpadded odd chunk before data",
         Riff({Chunk("fmt ", fmt), Chunk("JUNK", rifftest::Text("odd"), false), Chunk("data", data)}), 0, 100,
         0},
        {"data size past the end", Riff({Chunk("fmt ", fmt), Chunk("data", data, true, 0x7FFFFFF0)}), 0, 100,
         0},
        {"data size of a stream", Riff({Chunk("fmt ", fmt), Chunk("data", data, true, 0xFFFFFFFF)}), 0, 100,
         0},
        {"RIFF size of a stream, data size past the end",
         riffSize(Riff({Chunk("fmt ", fmt), Chunk("data", data, true, 0x7FFFFFF0)}), 0xFFFFFFFF), 0, 100, 0},
        {"data size past the end of part of a frame",
         riffSize(Riff({Chunk("fmt ", fmt), Chunk("data", data, true, partOfAFrame)}), partOfAFrame + 36), 0,
         100, 0},
        {"partial frame at the end", Riff({Chunk("fmt ", fmt), Chunk("data", partialFrame)}), 0, 100, 0},
        {"data size 0", Riff({Chunk("fmt ", fmt), Chunk("data", {})}), 4, 0, 0},
        {"no data", Riff({Chunk("fmt ", fmt)}), 4, 0, 0},
        {"huge cue count and size",
         Riff({Chunk("fmt ", fmt), Chunk("data", data), Chunk("cue ", cue, true, 0xFFFFFFF0)}), 0, 100, 2},
        {"huge LIST size",
         Riff({Chunk("fmt ", fmt), Chunk("data", data),
               Chunk("LIST", rifftest::Text("INFOINAM"), true, 0xFFFFFFF0)}),
         0, 100, 0},
        {"cue points and texts behind the RIFF", behindRiff, 0, 100, 0},
        {"truncated header", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, 4, 0, 0},
        {"truncated fmt", truncatedFmt, 4, 0, 0},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 4, 0, 0},
        {"RIFF of another form", Riff({Chunk("fmt ", fmt), Chunk("data", data)}, "AVI "), 4, 0, 0},
        {"empty file", Bytes{}, 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / "bad.wav";
        rifftest::WriteBytes(path, c.file);
        CWavFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), c.result);
        if (c.result != 0)
        {
            // A refused file must report 0 frames, not stale header values.
            EXPECT_EQ(r.GetNumSamples(), 0);
            continue;
        }
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        // The read must deliver exactly the stated frames. This matters most where the stated data
        // size runs past the file's end.
        EXPECT_EQ(ReadAll(r)[0].size(), static_cast<size_t>(c.frames));
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
        EXPECT_EQ(r.GetMarkerPtr()->GetNumMarkers(), c.markers);
        // None of these files carries a title inside its RIFF, so any text found would have been
        // read from the wrong place.
        EXPECT_TRUE(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
    }

    CWavFileRead r;
    // Both a missing file and a path naming a folder give result 2.
    EXPECT_EQ(r.OpenFile(Wide(folder / "missing.wav").c_str()), 2);
    EXPECT_EQ(r.OpenFile(Wide(folder.Path()).c_str()), 2);
}

// An odd-sized chunk may or may not be followed by its pad byte. Whether the
// next chunk is found must not depend on the bytes of its size: sizes whose
// first byte (little-endian: the lowest) is printable are the ones a guess
// from the next four bytes gets wrong.
TEST(CWavFile, FindsEveryChunkBehindOddChunksWithOrWithoutThePadByte)
{
    rifftest::TempFolder folder;
    const Bytes fmt16 = FmtBody(1, 2, 44100, 16);
    const Bytes fmt24 = FmtBody(1, 1, 48000, 24);
    const Bytes odd = rifftest::Text("odd");
    // Builds a cue chunk of count points with identifiers 1 upward, each offset a further 96
    // frames. At 48000 Hz the last offset, 5 x 96 = 480, still lies inside the 481 frames, so
    // every point becomes a marker.
    auto cueChunk = [](uint32_t count)
    {
        Bytes cue;
        rifftest::Put32(cue, count);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t v : {i + 1, 0u, 0u, 0u, 0u, i * 96})
                rifftest::Put32(cue, v);
        return Chunk("cue ", cue);
    };
    auto info = [](bool pad)
    {
        // A title of 33 bytes (its size is "!") before an artist.
        Bytes body = rifftest::Text("INFO");
        // The title's 33-byte body is odd and is followed by an artist chunk. The artist is found
        // only if the title is skipped by the right amount, with or without its pad.
        const Bytes title = Chunk("INAM", Bytes(33, 'T'), pad);
        const Bytes artist = Chunk("IART", rifftest::Text("Artist"));
        body.insert(body.end(), title.begin(), title.end());
        body.insert(body.end(), artist.begin(), artist.end());
        return Chunk("LIST", body);
    };

    struct Case
    {
        std::string name;
        Bytes file;
        int64_t frames;
        int markers;
        const char* artist;
    };
    std::vector<Case> cases;
    for (const bool pad : {true, false})
    {
        const std::string how = pad ? "padded" : "unpadded";
        // 16 and 25 frames: data sizes "@" and "d"; 100 frames: 0x190.
        for (const uint32_t frames : {16u, 25u, 100u})
            cases.push_back({how + " odd chunk before data of " + std::to_string(frames) + " frames",
                             Riff({Chunk("fmt ", fmt16), Chunk("JUNK", odd, pad),
                                   Chunk("data", Bytes(frames * 4, 0x22))}),
                             frames, 0, ""});
        // 481 frames of 24-bit mono: 1443 bytes. Cue points 2 ms apart; 2 to 5
        // of them: chunk sizes "4", "L", "d" and "|".
        for (const uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u})
            cases.push_back(
                {how + " odd data before " + std::to_string(count) + " cue points",
                 Riff({Chunk("fmt ", fmt24), Chunk("data", Bytes(1443, 0x33), pad), cueChunk(count)}), 481,
                 static_cast<int>(count), ""});
        cases.push_back(
            {how + " odd data before cue points and texts",
             Riff({Chunk("fmt ", fmt24), Chunk("data", Bytes(1443, 0x33), pad), cueChunk(3), info(pad)}), 481,
             3, "Artist"});
        // The odd chunk comes first, so even the fmt chunk has to be found past it. 64 bytes of
        // 16-bit stereo give 16 frames.
        cases.push_back(
            {how + " odd chunk before fmt and data",
             Riff({Chunk("JUNK", odd, pad), Chunk("fmt ", fmt16), Chunk("data", Bytes(64, 0x22))}), 16, 0,
             ""});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / "odd.wav";
        rifftest::WriteBytes(path, c.file);
        CWavFileRead r;
        const int result = r.OpenFile(Wide(path).c_str());
        EXPECT_EQ(result, kAudioFileOpened);
        if (result != kAudioFileOpened)
            continue;
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        // Raw cue points and markers must agree, because all offsets here lie inside the data.
        EXPECT_EQ(r.GetNumCuePoints(), c.markers);
        EXPECT_EQ(r.GetMarkerPtr()->GetNumMarkers(), c.markers);
        // Cases without texts expect an empty artist string.
        EXPECT_STREQ(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kArtist)->GetReadPtrChar(), c.artist);
        EXPECT_EQ(ReadAll(r)[0].size(), static_cast<size_t>(c.frames));
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
    }
}

// 1000 frames of 16-bit mono at 48000 Hz hold the ramp 0 to 999, with cue points at offsets 50,
// 148, 580, 999, 1000 and 5000.
TEST(CWavFile, ExtractWindowShiftsMarkersAndPositions)
{
    rifftest::TempFolder folder;
    const auto path = folder / "window.wav";
    Bytes data;
    for (uint32_t i = 0; i < 1000; ++i)
        rifftest::Put16(data, i);
    Bytes cue;
    const uint32_t offsets[] = {50, 148, 580, 999, 1000, 5000};
    rifftest::Put32(cue, 6);
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t v : {i + 1, 0u, 0u, 0u, 0u, offsets[i]})
            rifftest::Put32(cue, v);
    rifftest::WriteBytes(
        path, Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("data", data), Chunk("cue ", cue)}));

    CWavFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    EXPECT_EQ(r.GetNumSamples(), 1000);
    // Only offsets before frame 1000 become markers. The expected times are the offsets divided by
    // 48000 and cut down to whole milliseconds: 148 frames is 3.08 ms and is expected at 0.003.
    ExpectTimes(r.GetMarkerPtr(), {0.001, 0.003, 0.012, 0.020});
    CuePointData point;
    // Raw cue points are still reachable by index even when their offset lies past the data. Index
    // 5 is the sixth point, at 5000.
    ASSERT_TRUE(r.ReadCuePointData(&point, 5));
    EXPECT_EQ(point.identifier, 6u);
    EXPECT_EQ(point.sampleOffset, 5000u);
    // An index past the last point returns false and leaves the out-parameter's offset at 0.
    EXPECT_FALSE(r.ReadCuePointData(&point, 6));
    EXPECT_EQ(point.sampleOffset, 0u);

    // The markers of the window, moved to its start.
    r.ExtractData(100, -1);
    // The window starts at frame 100, so the marker at 50 drops out. The others move back by 100:
    // 48, 480 and 899 frames become 1, 10 and 18 ms.
    ExpectTimes(r.GetMarkerPtr(), {0.001, 0.010, 0.018});
    pcmtest::ExpectWindowsOfRamp(r);
    ExpectTimes(r.GetMarkerPtr(), {0.0}); // the window of frame 999 alone
}

// 2000 markers 1 ms apart are written, but only 1024 cue points reach the file. Markers far past
// the single frame of data are still written.
TEST(CWavFile, CuePointLimitAndNoEmptyChunks)
{
    rifftest::TempFolder folder;
    const auto path = folder / "cues.wav";
    {
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 48000, 24, 1, 0), 0);
        for (int i = 1; i <= 2000; ++i)
            w.GetMarkerPtr()->Add(i * 0.001);
        Planar one = {{0x12345600}};
        auto ptrs = Pointers(one);
        ASSERT_EQ(w.WriteAudioData(ptrs.data(), 1), 1u);
        ASSERT_TRUE(w.CloseFile());
    }
    CWavFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    // The 1024 kept points are the first ones, so index 1023 carries identifier 1024.
    EXPECT_EQ(r.GetNumCuePoints(), 1024);
    CuePointData point;
    ASSERT_TRUE(r.ReadCuePointData(&point, 1023));
    EXPECT_EQ(point.identifier, 1024u);
    EXPECT_EQ(point.sampleOffset, 49176u); // (1.024 s + 0.5 ms) x 48000
    EXPECT_FALSE(r.ReadCuePointData(&point, 1024));
    r.CloseFile();

    // No markers and no texts: the data chunk (padded) is all.
    {
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 48000, 24, 1, 0), 0);
        w.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->SetString("caf\xC3\xA9", -1, false);
        Planar one = {{0x12345600}};
        auto ptrs = Pointers(one);
        ASSERT_EQ(w.WriteAudioData(ptrs.data(), 1), 1u);
        ASSERT_TRUE(w.CloseFile());
    }
    const Bytes file = rifftest::ReadBytes(path);
    // 44 header bytes, 3 data bytes (one 24-bit frame) and 1 pad byte make 48. The RIFF size is 48
    // - 8 = 40.
    EXPECT_EQ(file.size(), 48u);
    EXPECT_EQ(rifftest::Get32(file, 4), 40u);
    EXPECT_EQ(rifftest::Get32(file, 40), 3u);
}

// Open results for formats the writer refuses (3) and one it takes (0). After each case,
// RemoveFile must leave nothing in the folder.
TEST(CWavFile, WriterRefusesWhatItCannotWrite)
{
    rifftest::TempFolder folder;
    const auto path = folder / "x.wav";
    struct Case
    {
        uint32_t rate;
        uint16_t bits;
        uint16_t channels;
        int result;
    };
    for (const Case& c : {Case{44100, 8, 2, 3}, Case{44100, 20, 2, 3}, Case{44100, 16, 3, 3},
                          Case{44100, 16, 0, 3}, Case{0, 16, 2, 3}, Case{192000, 32, 2, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch");
        CWavFileWrite w;
        EXPECT_EQ(w.OpenFile(Wide(path).c_str(), c.rate, c.bits, c.channels, 0), c.result);
        EXPECT_EQ(w.GetCurTimeSecond(), 0.0);
        // Also deletes the accepted 192000 Hz file, so the check below expects an empty folder
        // after all six cases.
        w.RemoveFile();
    }
    EXPECT_TRUE(rifftest::FolderEntries(folder.Path()).empty());
    CWavFileWrite w;
    // A path in a folder that does not exist gives 2, and closing that writer reports failure.
    EXPECT_EQ(w.OpenFile(Wide(folder / "no-folder" / "x.wav").c_str(), 44100, 16, 2, 0), 2);
    EXPECT_FALSE(w.CloseFile());
}

// The target is replaced only by a successful close. A failed close leaves it, and no stray files,
// in place.
TEST(CWavFile, WriterKeepsTheTargetUntilItSucceeds)
{
    rifftest::TempFolder folder;
    const auto path = folder / "song.wav";
    const Bytes old = rifftest::Text("the old file");
    rifftest::WriteBytes(path, old);
    Planar samples = MakeSamples(2, 50000, 16, 7);
    auto ptrs = Pointers(samples);

    pcmtest::ExpectTargetKeptOnFailure<CWavFileWrite>(folder, "song.wav");

    // The folder disappears before the close.
    {
        const auto sub = folder / "gone";
        std::filesystem::create_directory(sub);
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(sub / "x.wav").c_str(), 44100, 16, 2, 0), 0);
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 100), 100u);
        // Removing the folder after writes succeeded makes the close fail, and the close must not
        // recreate the folder.
        std::filesystem::remove_all(sub);
        EXPECT_FALSE(w.CloseFile());
        EXPECT_FALSE(std::filesystem::exists(sub));
    }

    // Success replaces the target at the close only.
    {
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 44100, 16, 2, 0), 0);
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 50000), 50000u);
        // While the writer is open the target still holds the old bytes, so the new samples are
        // being written elsewhere.
        EXPECT_EQ(rifftest::ReadBytes(path), old);
        EXPECT_TRUE(w.CloseFile());
    }
    CWavFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    EXPECT_EQ(ReadAll(r), samples);
    // After the close only the target remains in the folder, with no leftover working file.
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), std::vector<std::string>{"song.wav"});

    // CloseAndRenameFile finishes the file under the new name.
    {
        CWavFileWrite w;
        ASSERT_EQ(w.OpenFile(Wide(folder / "first.wav").c_str(), 44100, 16, 2, 0), 0);
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 10), 10u);
        EXPECT_TRUE(w.CloseAndRenameFile(Wide(folder / "second.wav").c_str()));
    }
    // first.wav never appears, and only second.wav and the earlier song.wav remain.
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), (std::vector<std::string>{"second.wav", "song.wav"}));
}

// At 4 bytes per 16-bit stereo frame, a 1000-byte data limit holds 250 frames. After 200 frames
// (800 bytes), a request for 100 gets 50, and any later write gets 0.
TEST(CWavFile, WriterStopsBeforeTheSizeLimit)
{
    rifftest::TempFolder folder;
    const auto path = folder / "limit.wav";
    CWavFileWriteWithLimit w;
    w.LimitDataSize(1000);
    ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 44100, 16, 2, 0), 0);
    Planar samples = MakeSamples(2, 300, 16, 3);
    auto ptrs = Pointers(samples);
    EXPECT_EQ(w.WriteAudioData(ptrs.data(), 200), 200u);
    EXPECT_EQ(w.WriteAudioData(ptrs.data(), 100), 50u);
    EXPECT_EQ(w.WriteAudioData(ptrs.data(), 1), 0u);
    EXPECT_TRUE(w.CloseFile());
    CWavFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    EXPECT_EQ(r.GetNumSamples(), 250);
}

// A file cut short while it is open, or before it is opened (its header
// still states the whole length), reads up to the cut and sets the error
// flag until the next seek.
TEST(CWavFile, ShortReadSetsTheErrorFlagUntilTheNextSeek)
{
    rifftest::TempFolder folder;
    const auto path = folder / "short.wav";
    for (bool opened : {true, false})
    {
        SCOPED_TRACE(opened ? "cut while open" : "cut before opening");
        // The file is rewritten whole on each pass, because ExpectShortRead cuts it. 44 is the
        // header length before the samples.
        ASSERT_TRUE(WriteWav(path, 44100, 16, MakeSamples(2, 100000, 16, 9), {}, nullptr));
        CWavFileRead r;
        if (opened)
        {
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
        }
        pcmtest::ExpectShortRead(r, path, 44, 100000, opened);
    }
}

namespace
{
// The header a streaming writer leaves: its format chunk, the chunks it
// writes before the data, and stand-ins for the RIFF and data sizes.
// Samples follow it.
struct StreamedHeader
{
    // Each field becomes one part of the fmt body or the file, in the order File builds them.
    const char* name;
    uint16_t tag;
    uint16_t channels;
    uint16_t bits;
    uint32_t fmtSize;
    Bytes between; // the chunks between "fmt " and "data"
    uint32_t riffSize;
    // The data size in the data chunk's header. The chunk is not padded, as a streaming writer
    // leaves it.
    uint32_t dataSize;

    Bytes File(const Bytes& samples) const
    {
        const Bytes fmt = FmtBody(tag, channels, 44100, bits, fmtSize);
        return rifftest::WithOuterSize(
            Riff({Chunk("fmt ", fmt), between, Chunk("data", samples, false, dataSize)}), riffSize);
    }
};

// The headers sox, arecord and ffmpeg leave writing to a pipe, at every
// sample width and channel count they write and this reader takes. sox
// writes its stand-in in whole frames, so that of 24-bit mono is odd and
// its RIFF size counts the pad byte; ffmpeg writes its 24-bit and float
// files in the extensible format.
std::vector<StreamedHeader> StreamedHeaders()
{
    // An INFO list with a 14-byte software text. The std::string below is given length 14 so that
    // its terminating zero is included.
    Bytes info = rifftest::Text("INFOISFT");
    rifftest::Put32(info, 14);
    for (char ch : std::string("Lavf59.27.100", 14))
        info.push_back(static_cast<uint8_t>(ch));
    const Bytes fact = Chunk("fact", Bytes(4, 0));
    return {
        {"sox 16-bit stereo", 1, 2, 16, 16, {}, 0x7FFFF024, 0x7FFFF000},
        {"sox 16-bit mono", 1, 1, 16, 16, {}, 0x7FFFF024, 0x7FFFF000},
        {"sox 24-bit stereo", 1, 2, 24, 16, {}, 0x7FFFF020, 0x7FFFEFFC},
        {"sox 24-bit mono", 1, 1, 24, 16, {}, 0x7FFFF024, 0x7FFFEFFF},
        {"sox float stereo", 3, 2, 32, 18, fact, 0x7FFFF032, 0x7FFFF000},
        {"sox float mono", 3, 1, 32, 18, fact, 0x7FFFF032, 0x7FFFF000},
        {"arecord 16-bit stereo", 1, 2, 16, 16, {}, 0x80000024, 0x80000000},
        {"arecord 16-bit mono", 1, 1, 16, 16, {}, 0x80000024, 0x80000000},
        {"arecord 24-bit stereo", 1, 2, 24, 16, {}, 0x80000024, 0x80000000},
        {"arecord 24-bit mono", 1, 1, 24, 16, {}, 0x80000024, 0x80000000},
        {"arecord float stereo", 3, 2, 32, 16, {}, 0x80000024, 0x80000000},
        {"arecord float mono", 3, 1, 32, 16, {}, 0x80000024, 0x80000000},
        {"ffmpeg 16-bit stereo", 1, 2, 16, 16, Chunk("LIST", info), 0xFFFFFFFF, 0xFFFFFFFF},
        {"ffmpeg 16-bit mono", 1, 1, 16, 16, Chunk("LIST", info), 0xFFFFFFFF, 0xFFFFFFFF},
    };
}
} // namespace

// Writers that cannot seek back to mend their header (one writing to a pipe,
// or killed before it closed its file) leave stand-ins for its sizes there,
// which agree with each other. Such a file is whole, not cut: it reads to its
// end without the error flag, leaving out the part of a frame a writer killed
// while it wrote left behind.
TEST(CWavFile, StreamedFilesReadToTheirEndWithoutTheErrorFlag)
{
    // Each header is tested with whole frames, and again with trailing bytes a writer killed
    // mid-frame would leave.
    rifftest::TempFolder folder;
    const auto path = folder / "streamed.wav";
    for (const StreamedHeader& c : StreamedHeaders())
        for (bool killed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (killed ? ", killed while it wrote" : ""));
            const Planar samples = MakeSamples(c.channels, 3001, c.bits, c.bits + c.channels);
            Bytes body = Interleave(samples, c.bits);
            // Adds one byte less than a whole frame (5 bytes for 24-bit stereo), which must not
            // count as a frame.
            if (killed)
                body.insert(body.end(), c.channels * c.bits / 8 - 1, 0x5A);
            rifftest::WriteBytes(path, c.File(body));

            CWavFileRead r;
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
            EXPECT_EQ(r.GetNumSamples(), 3001);
            EXPECT_EQ(ReadAll(r), samples);
            EXPECT_FALSE(r.AudioDataReadErrorOccured());
        }
}

// A streamed recording runs on past its writer's stand-in size and past
// 4 GiB: it opens at once, and its samples run to the end of the file.
TEST(CWavFile, LongStreamedRecordingsOpenAtOnceAndReadWhole)
{
    // Each streamed header is given no samples here, because ExpectLongRecordingReadsWhole
    // supplies the long body itself.
    rifftest::TempFolder folder;
    const auto path = folder / "long.wav";
    for (const StreamedHeader& c : StreamedHeaders())
    {
        SCOPED_TRACE(c.name);
        CWavFileRead r;
        pcmtest::ExpectLongRecordingReadsWhole(r, path, c.File({}), c.channels, c.bits, false);
    }
}

// However much follows a file's audio (zeros, junk, a million tiny chunks)
// and whatever the RIFF size says of it, the opening reads little of it and
// the file reads as it is: its samples, and its markers and texts when it
// has them (else the searches for them look at what follows).
TEST(CWavFile, OpensAtOnceWhateverFollowsTheAudio)
{
    // Two copies of the same two-second song are read into memory: one with markers and texts, and
    // one bare. Each is then rewritten with every tail and three RIFF sizes.
    rifftest::TempFolder folder;
    const auto path = folder / "tail.wav";
    const Planar samples = MakeSamples(2, 88200, 16, 5); // 2 seconds
    const std::vector<double> markers = {0.5, 1.5};
    ASSERT_TRUE(WriteWav(path, 44100, 16, samples, markers, &kTexts));
    const Bytes tagged = rifftest::ReadBytes(path);
    ASSERT_TRUE(WriteWav(path, 44100, 16, samples, {}, nullptr));
    const Bytes bare = rifftest::ReadBytes(path);

    for (const bool withTags : {true, false})
        for (const rifftest::Tail tail : rifftest::AllTails())
            for (const int64_t riffSize : {int64_t{-1}, int64_t{0x7FFFFFFF}, int64_t{0xFFFFFFFF}})
            {
                SCOPED_TRACE(testing::Message()
                             << (withTags ? "markers and texts, " : "") << rifftest::TailName(tail)
                             << ", RIFF size " << (riffSize < 0 ? "as written" : std::to_string(riffSize)));
                // Both copies were read into memory above because path is rewritten each time, and
                // a tail is appended to it.
                const Bytes& song = withTags ? tagged : bare;
                rifftest::WriteBytes(
                    path,
                    riffSize < 0 ? song : rifftest::WithOuterSize(song, static_cast<uint32_t>(riffSize)));
                ASSERT_TRUE(rifftest::AppendTail(path, tail));

                CWavFileRead r;
                ASSERT_EQ(pcmtest::OpenReadingLittle(r, path), kAudioFileOpened);
                EXPECT_EQ(r.GetNumSamples(), 88200);
                // The bare song must show no markers and no title, so nothing in the appended tail
                // may be taken as its cue or LIST chunk.
                ExpectTimes(r.GetMarkerPtr(), withTags ? markers : std::vector<double>{});
                if (withTags)
                    pcmtest::ExpectTexts(r.GetMetaDataPtr(), kTexts);
                else
                    EXPECT_TRUE(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
                EXPECT_EQ(ReadAll(r), samples);
                EXPECT_FALSE(r.AudioDataReadErrorOccured());
            }
}

// sox, ffmpeg and arecord themselves, writing to a pipe, at every sample
// width and channel count they write and this reader takes. arecord records
// from the null device, whatever it gives: the samples are those of the file.
TEST(CWavFile, FilesToolsWroteToAPipeReadWhole)
{
    // The tool tests are skipped rather than failed when sox or ffmpeg is missing, and arecord
    // cases are skipped one by one.
    if (!rifftest::HaveTool("sox") || !rifftest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox and ffmpeg are needed";
    const bool arecord = rifftest::HaveTool("arecord");
    rifftest::TempFolder folder;
    const auto path = folder / "streamed.wav";
    const auto raw = (folder / "in.raw").string();
    struct Case
    {
        const char* writer;
        uint16_t bits;
        const char* command; // %c: channels
    };
    const Case cases[] = {
        {"sox", 16, "sox -D -t raw -r 44100 -e signed -b 16 -c %c - -t wav -"},
        {"sox", 24, "sox -D -t raw -r 44100 -e signed -b 24 -c %c - -t wavpcm -"},
        {"sox", 32, "sox -D -t raw -r 44100 -e floating-point -b 32 -c %c - -t wav -"},
        {"ffmpeg", 16, "ffmpeg -v error -f s16le -ar 44100 -ac %c -i - -f wav pipe:1"},
        {"arecord", 16, "arecord -q -D null -f S16_LE -r 44100 -c %c -t wav -"},
        {"arecord", 24, "arecord -q -D null -f S24_3LE -r 44100 -c %c -t wav -"},
        {"arecord", 32, "arecord -q -D null -f FLOAT_LE -r 44100 -c %c -t wav -"},
    };
    for (const Case& c : cases)
        for (const uint16_t channels : {1, 2})
        {
            std::string writer = c.command;
            // The command templates carry exactly one %c, which is replaced by the channel count.
            writer.replace(writer.find("%c"), 2, std::to_string(channels));
            SCOPED_TRACE(writer);
            const bool recorded = std::string(c.writer) == "arecord";
            if (recorded && !arecord)
                continue;
            const Planar samples = MakeSamples(channels, 3001, c.bits, c.bits + channels);
            const Bytes bytes = Interleave(samples, c.bits);
            rifftest::WriteBytes(raw, bytes);
            // arecord records until its pipe closes, after 3001 frames.
            const std::string command =
                recorded ? "(" + writer + " | head -c " + std::to_string(44 + bytes.size()) + " > " +
                               path.string() + ")"
                         : "(cat " + raw + " | " + writer + " | cat > " + path.string() + ")";
            ASSERT_EQ(RunQuietly(command), 0) << command;
            const Bytes file = rifftest::ReadBytes(path);
            ASSERT_GE(file.size(), 44 + bytes.size());

            CWavFileRead r;
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
            EXPECT_EQ(r.GetNumSamples(), 3001);
            const Planar read = ReadAll(r);
            if (recorded)
            {
                // arecord's samples do not come from the raw input, so the reader is compared
                // against the bytes after the file's 44-byte header.
                EXPECT_EQ(Interleave(read, c.bits), Bytes(file.begin() + 44, file.end()));
            }
            else
            {
                EXPECT_EQ(read, samples);
            }
            EXPECT_FALSE(r.AudioDataReadErrorOccured());
        }
}

// Files written to disk by sox and ffmpeg must open with the expected code. ffmpeg's 24-bit output
// is in the extensible format, which is refused with 3, as in the malformed-file cases.
TEST(CWavFile, ReadsFilesOfOtherTools)
{
    if (!rifftest::HaveTool("sox") || !rifftest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox and ffmpeg are needed";
    rifftest::TempFolder folder;
    const auto raw = (folder / "in.raw").string();
    const auto wav = (folder / "tool.wav").string();
    struct Case
    {
        const char* name;
        uint16_t bits;
        uint16_t channels;
        uint32_t rate;
        uint32_t frames;
        std::string command;
        int result;
    };
    const Case cases[] = {
        {"sox 16-bit stereo", 16, 2, 44100, 2001,
         "sox -D -t raw -r 44100 -e signed -b 16 -c 2 " + raw + " " + wav, 0},
        {"sox float stereo (fmt 18 and fact)", 32, 2, 48000, 2001,
         "sox -D -t raw -r 48000 -e floating-point -b 32 -c 2 " + raw + " " + wav, 0},
        {"sox 24-bit mono", 24, 1, 96000, 2001,
         "sox -D -t raw -r 96000 -e signed -b 24 -c 1 " + raw + " -t wavpcm " + wav, 0},
        {"ffmpeg 16-bit stereo with INFO", 16, 2, 48000, 2001,
         "ffmpeg -v error -y -f s16le -ar 48000 -ac 2 -i " + raw +
             " -metadata title=Me -metadata artist=Odd -metadata genre=Jazz -metadata date=1999 " + wav,
         0},
        {"ffmpeg 24-bit (extensible format)", 24, 1, 44100, 2001,
         "ffmpeg -v error -y -f s24le -ar 44100 -ac 1 -i " + raw + " -c:a pcm_s24le " + wav, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Planar samples = MakeSamples(c.channels, c.frames, c.bits, c.frames + c.bits);
        rifftest::WriteBytes(raw, Interleave(samples, c.bits));
        // Removing the old output first means a command that writes nothing cannot leave an
        // earlier file behind for the reader.
        std::filesystem::remove(wav);
        ASSERT_EQ(RunQuietly(c.command), 0) << c.command;
        CWavFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(wav).c_str()), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(r.GetSampleRate(), c.rate);
        EXPECT_EQ(r.GetBitsPerSample(), c.bits);
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        EXPECT_EQ(ReadAll(r), samples);
        // Only the ffmpeg cases carry texts. The date is expected under the recording date, and
        // the software text has to be present without a fixed value.
        if (c.command.rfind("ffmpeg", 0) == 0)
        {
            CAudioMetaData* meta = r.GetMetaDataPtr();
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kTitle)->GetReadPtrChar(), "Me");
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kArtist)->GetReadPtrChar(), "Odd");
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kGenre)->GetReadPtrChar(), "Jazz");
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kRecDate)->GetReadPtrChar(), "1999");
            EXPECT_FALSE(meta->GetStringPtr(CAudioMetaData::kEncodingSoftware)->IsEmpty());
        }
    }
}

// Files from WriteWav must decode in sox to the same interleaved bytes. ffprobe must report their
// frame count and the LIST/INFO texts as its title, artist, genre, date and encoder tags.
TEST(CWavFile, OtherToolsReadOurFiles)
{
    if (!rifftest::HaveTool("sox") || !rifftest::HaveTool("ffprobe"))
        GTEST_SKIP() << "sox and ffprobe are needed";
    rifftest::TempFolder folder;
    const auto wav = (folder / "ours.wav").string();
    const auto raw = (folder / "out.raw").string();
    struct Case
    {
        uint16_t bits;
        uint16_t channels;
        uint32_t frames;
    };
    for (const Case& c : {Case{24, 1, 3001}, Case{16, 2, 3001}, Case{32, 2, 3001}})
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        const Planar samples = MakeSamples(c.channels, c.frames, c.bits, 11);
        ASSERT_TRUE(WriteWav(wav, 44100, c.bits, samples, {0.01, 0.02}, &kTexts));

        std::filesystem::remove(raw);
        ASSERT_EQ(RunQuietly("sox -D " + wav + " -t raw " + raw), 0);
        EXPECT_EQ(rifftest::ReadBytes(raw), Interleave(samples, c.bits));

        const std::string format = RunCapture("ffprobe -v error -show_format -show_streams " + wav);
        EXPECT_NE(format.find("duration_ts=" + std::to_string(c.frames) + "\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:title=Night Song\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:artist=The Band\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:genre=Ambient\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:date=2024-05-06\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:encoder=Vextal test\n"), std::string::npos) << format;
    }
}
