/*
 * Tests the AIFF writer and the AIFF and AIFC readers against byte layouts built here, against
 * their own output and against files made by sox and ffmpeg. The helpers in the anonymous
 * namespace build big-endian IFF chunks: COMM bodies with a 10-byte extended sample rate, SSND
 * bodies with offset and block-size fields, and FORM containers around them. Each test writes such
 * bytes, or the writer's output, to a temporary folder and opens the file with CAiffFileRead or
 * CAifcSowtFileRead. It then checks the open result code, the stated format, the samples read back
 * and the error flag. Checks that need sox, ffmpeg or ffprobe are skipped, with a note or a gtest
 * skip, when the tool is not installed.
 */
#include "common/file/CAiffFileRead.h"
#include "common/file/CAiffFileWrite.h"
#include "common/file/CAiffFormat.h"
#include "common/file/CID3v2_3Create.h"

#include "tests/common/file/PcmTestFiles.h"
#include "tests/common/file/RiffTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using pcmtest::Interleave;
using pcmtest::Planar;
using pcmtest::Pointers;
using pcmtest::ReadAll;
using rifftest::Bytes;
using rifftest::GetBe16;
using rifftest::GetBe32;
using rifftest::PutBe16;
using rifftest::PutBe32;
using rifftest::RunCapture;
using rifftest::RunQuietly;
using rifftest::Wide;

namespace
{
// Returns the four bytes at offset at as a string, for comparing chunk ids. The caller must make
// sure at + 4 lies within b.
std::string IdAt(const Bytes& b, size_t at)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

// The IEEE 754 extended value of a positive integer, computed bit by bit.
Bytes Extended(uint64_t value)
{
    // Finds the highest set bit. value must not be 0, because the loop stops only at a set bit.
    int top = 63;
    while (((value >> top) & 1) == 0)
        --top;
    // Shifts the highest set bit up to bit 63, which is the explicit integer bit of the extended
    // format. For 44100 (0xAC44) top is 15, so the mantissa is 0xAC44 followed by six zero bytes.
    const uint64_t mantissa = value << (63 - top);
    Bytes b;
    // The exponent is biased by 16383. For 44100 it is 16383 + 15 = 16398, so the first two bytes
    // are 0x40 0x0E.
    PutBe16(b, 16383 + top);
    // Appends the eight mantissa bytes from the highest down, which gives the 10-byte big-endian
    // extended value.
    for (int i = 7; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(mantissa >> (8 * i)));
    return b;
}

// A chunk with a big-endian size (the body's length unless given) and the pad
// byte after an odd body unless pad is false.
Bytes IffChunk(const char* id, const Bytes& body, bool pad = true, int64_t size = -1)
{
    return rifftest::Chunk(id, body, pad, size, true);
}

// Wraps the chunks in an outer container with the given id and form type. Tests pass "RIFF",
// "8SVX" or "AIFC" to build files that one of the readers must refuse.
Bytes Form(std::initializer_list<Bytes> chunks, const char* type = "AIFF", const char* form = "FORM")
{
    return rifftest::Container(form, type, chunks, true);
}

// Builds the 18-byte AIFF COMM body: channels (2 bytes), frames (4), bits (2) and the 10 rate
// bytes. The rate bytes are passed raw so that tests can supply malformed extended values.
Bytes CommBody(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes& rate)
{
    Bytes b;
    PutBe16(b, channels);
    PutBe32(b, frames);
    PutBe16(b, bits);
    b.insert(b.end(), rate.begin(), rate.end());
    return b;
}

// The AIFC form: the compression type and its name as a padded Pascal string.
Bytes AifcCommBody(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate, const char* compression,
                   const char* name = "")
{
    // The AIFC body starts like the AIFF one and then adds the four-character compression id.
    Bytes b = CommBody(channels, frames, bits, Extended(rate));
    rifftest::PutID(b, compression);
    const size_t length = std::strlen(name);
    b.push_back(static_cast<uint8_t>(length));
    b.insert(b.end(), name, name + length);
    // A Pascal string takes a length byte plus its characters, and the total must be even. With
    // "x" it is 2 bytes and gets no pad; with "" it is 1 byte and gets a pad byte.
    if ((length & 1) == 0)
        b.push_back(0);
    return b;
}

Bytes SsndBody(const Bytes& samples, uint32_t offset = 0)
{
    Bytes b;
    // The offset field comes first, then the block-size field, here always 0.
    PutBe32(b, offset);
    PutBe32(b, 0);
    // offset filler bytes of 0xEE come before the samples, so a reader that ignores the offset
    // reads the filler as audio.
    b.insert(b.end(), offset, 0xEE);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// Samples come back left-justified in 32 bits; frame 1 of channel 0 is set to the negative
// full-scale value and frame 2 to the positive one.
Planar SamplesWithFullScale(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t seed)
{
    Planar out = pcmtest::MakeSamples(channels, frames, bits, seed);
    // Full scale at both ends.
    if (frames > 2)
    {
        // INT32_MIN is the most negative sample at every width.
        out[0][1] = INT32_MIN;
        // For 16 bits, 0xFFFFFFFF << 16 is 0xFFFF0000, and masking with INT32_MAX gives
        // 0x7FFF0000, the largest positive 16-bit sample left-justified.
        out[0][2] = static_cast<int32_t>(0xFFFFFFFFu << (32 - bits)) & INT32_MAX;
    }
    return out;
}

// The texts an ID3 chunk carries; one outside ASCII, written as UTF-16.
const std::vector<pcmtest::TextField> kAiffTexts = {
    {CAudioMetaData::kAlbum, "Album \xC3\xA9t\xC3\xA9"},
    {CAudioMetaData::kTitle, "Night Song"},
    {CAudioMetaData::kAlbumArtist, "Various"},
    {CAudioMetaData::kArtist, "The Band"},
    {CAudioMetaData::kGenre, "Ambient"},
    {CAudioMetaData::kRecDate, "2024-05-06"},
    {CAudioMetaData::kRecTime, "21:13:00"},
    {CAudioMetaData::kEncodingSoftware, "Vextal test"},
};

// The texts, and a location the tag does not carry.
void SetTexts(CAudioMetaData* meta)
{
    pcmtest::SetTexts(meta, kAiffTexts);
    // The location is set on the writer, and ExpectTexts requires it to come back empty.
    meta->GetStringPtr(CAudioMetaData::kLocation)->SetString("not written", -1, false);
}

void ExpectTexts(CAudioMetaData* meta)
{
    pcmtest::ExpectTexts(meta, kAiffTexts);
    // Checks that the location set by SetTexts does not survive a write and a read.
    EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kLocation)->GetReadPtrChar(), "");
}

// Writes the samples in blocks of uneven length, alternately through the
// integer and the float entry; the caller's float buffers must stay as they
// were.
bool WriteAiff(const std::filesystem::path& path, uint32_t rate, uint16_t bits, const Planar& samples,
               bool withTexts, const std::filesystem::path& picture = {})
{
    CAiffFileWrite w;
    const uint16_t channels = static_cast<uint16_t>(samples.size());
    // A nonzero open result makes the helper return false before any sample is written.
    if (w.OpenFile(Wide(path).c_str(), rate, bits, channels, 0) != 0)
        return false;
    if (withTexts)
        SetTexts(w.GetMetaDataPtr());
    if (!picture.empty())
        w.GetMetaDataPtr()->SetAttachedPicture(Wide(picture).c_str());
    // Alternates between the integer and the float write entry point over blocks of uneven length,
    // so both paths write into one file.
    if (!pcmtest::WriteInBlocks(w, samples, pcmtest::WriteEntry::kAlternate))
        return false;
    // After all blocks, the writer's position must equal the frame count of channel 0.
    EXPECT_EQ(w.GetCurSamplePosition(), static_cast<int64_t>(samples[0].size()));
    return w.CloseFile();
}

// A small picture file: a JPEG start of image and a JFIF segment, or the PNG
// signature, followed by some bytes.
Bytes Picture(bool png, size_t size)
{
    // The JPEG variant starts with a start-of-image marker and the start of a JFIF segment; the
    // PNG variant starts with the eight-byte PNG signature.
    Bytes b = png ? Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A} : Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    // Filler bytes are the running size times 7, truncated to a byte, so the content is not
    // uniform.
    while (b.size() < size)
        b.push_back(static_cast<uint8_t>(b.size() * 7));
    return b;
}

using CAiffFileWriteWithLimit = pcmtest::WriterWithLimit<CAiffFileWrite>;
} // namespace

// Each table rate must encode to exactly the bytes Extended computes, decode back to itself, and
// appear in the writer's list of possible rates in the same order.
TEST(CAiffFile, SampleRateTableIsExact)
{
    const uint32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
    for (const uint32_t rate : rates)
    {
        SCOPED_TRACE(rate);
        // The 10-byte extended value written by RateToExtended.
        uint8_t bytes[10];
        ASSERT_TRUE(CAiffFormat::RateToExtended(rate, bytes));
        EXPECT_EQ(Bytes(bytes, bytes + 10), Extended(rate));
        EXPECT_EQ(CAiffFormat::ExtendedToRate(bytes), rate);
        EXPECT_TRUE(CAiffFormat::IsSupportedSampleRate(rate));
    }
    EXPECT_EQ(CAiffFileWrite::GetPossibleSampleRates(),
              std::vector<uint32_t>(std::begin(rates), std::end(rates)));

    // Rates outside the table are not encoded.
    for (const uint32_t rate : {0u, 22050u, 32000u, 44101u, 384000u})
    {
        SCOPED_TRACE(rate);
        uint8_t bytes[10];
        // The buffer is filled with 0xAA first, so the zero check proves that a refused rate
        // clears all 10 bytes.
        std::memset(bytes, 0xAA, sizeof(bytes));
        EXPECT_FALSE(CAiffFormat::RateToExtended(rate, bytes));
        EXPECT_EQ(Bytes(bytes, bytes + 10), Bytes(10, 0));
        EXPECT_EQ(CAiffFormat::ExtendedToRate(bytes), 0u);
    }

    // Decoding: other rates within range decode to their integer part; values
    // below 2 Hz, from 2^30 Hz on, and negative ones decode to 0.
    struct Case
    {
        Bytes bytes;
        uint32_t rate;
    };
    Bytes fractional = Extended(44100);
    // Sets a bit below the integer part of 44100; decoding keeps only the integer part.
    fractional[5] = 0x80; // 44100.5
    Bytes negative = Extended(44100);
    // Sets the sign bit, which must make the decoded rate 0.
    negative[0] |= 0x80;
    Bytes unnormalized = {0x40, 0x0F, 0x56, 0x22, 0, 0, 0, 0, 0, 0}; // 44100 with a 0 leading bit
    const Case cases[] = {
        {Extended(22050), 22050},       {Extended(8000), 8000},  {Extended(2), 2},    {Extended(1), 0},
        {Extended(1u << 29), 1u << 29}, {Extended(1u << 30), 0}, {fractional, 44100}, {negative, 0},
        {unnormalized, 44100},          {Bytes(10, 0), 0},
    };
    // Decoding accepts rates outside the table; only encoding is limited to it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "expected " << c.rate);
        EXPECT_EQ(CAiffFormat::ExtendedToRate(c.bytes.data()), c.rate);
    }
}

TEST(CAiffFile, RoundTripsBitExactAndSoxReadsTheFiles)
{
    rifftest::TempFolder folder;
    // Without sox the sox checks are skipped, and the rest of each case still runs.
    const bool haveSox = rifftest::HaveTool("sox");
    if (!haveSox)
        std::fprintf(stderr, "sox is missing: the files are not checked with it\n");
    struct Case
    {
        uint32_t rate;
        uint16_t bits;
        uint16_t channels;
        uint32_t frames;
    };
    // Every rate of the table; odd frame counts, some over several buffers.
    const Case cases[] = {{44100, 16, 1, 1001},  {48000, 16, 2, 40001}, {88200, 24, 1, 1001},
                          {96000, 24, 2, 33333}, {176400, 16, 2, 3},    {192000, 24, 1, 17001}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, " << c.bits << " bits, " << c.channels << " channels");
        const auto path = folder / "round.aif";
        // The frame count also serves as the seed, so each case gets different samples.
        const Planar samples = SamplesWithFullScale(c.channels, c.frames, c.bits, c.frames);
        ASSERT_TRUE(WriteAiff(path, c.rate, c.bits, samples, true));

        // Layout: header fields, the samples, the pad byte after odd data and
        // the "ID3 " chunk behind it.
        const Bytes file = rifftest::ReadBytes(path);
        // For example, 88200 Hz with 24 bits, 1 channel and 1001 frames gives 3003 data bytes,
        // which is odd and so needs a pad byte.
        const uint32_t dataSize = c.frames * c.channels * (c.bits / 8);
        // 54 is where the samples start: 12 bytes of FORM header, 26 of COMM chunk and 16 of SSND
        // header with its offset and block-size fields. The 8 extra bytes leave room for the ID3
        // chunk header.
        ASSERT_GT(file.size(), 54u + dataSize + 8);
        EXPECT_EQ(IdAt(file, 0), "FORM");
        // The FORM size counts everything after its own 8-byte header.
        EXPECT_EQ(GetBe32(file, 4), file.size() - 8);
        EXPECT_EQ(IdAt(file, 8), "AIFF");
        EXPECT_EQ(IdAt(file, 12), "COMM");
        // The COMM chunk holds only the 18-byte AIFF body, with no compression fields.
        EXPECT_EQ(GetBe32(file, 16), 18u);
        EXPECT_EQ(GetBe16(file, 20), c.channels);
        EXPECT_EQ(GetBe32(file, 22), c.frames);
        EXPECT_EQ(GetBe16(file, 26), c.bits);
        EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 38), Extended(c.rate));
        EXPECT_EQ(IdAt(file, 38), "SSND");
        // The SSND size is the sample bytes plus the 8 bytes of the offset and block-size fields.
        EXPECT_EQ(GetBe32(file, 42), dataSize + 8);
        EXPECT_EQ(GetBe32(file, 46), 0u);
        EXPECT_EQ(GetBe32(file, 50), 0u);
        EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 54 + dataSize), Interleave(samples, c.bits, false));
        // The ID3 chunk follows the data and its pad byte. With 3003 data bytes it starts at 54 +
        // 3003 + 1 = 3058.
        const size_t id3At = 54 + dataSize + (dataSize & 1);
        if (dataSize & 1)
        {
            EXPECT_EQ(file[54 + dataSize], 0);
        }
        EXPECT_EQ(IdAt(file, id3At), "ID3 ");
        const uint32_t tagSize = GetBe32(file, id3At + 4);
        // The ID3 chunk, with its own pad byte, must end exactly at the end of the file.
        EXPECT_EQ(id3At + 8 + tagSize + (tagSize & 1), file.size());
        // The chunk body begins with an ID3v2 header of major version 3.
        EXPECT_EQ(IdAt(file, id3At + 8), std::string("ID3\x03", 4));

        CAiffFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
        EXPECT_STREQ(r.GetFormatUniqueID(), "AIFF");
        EXPECT_EQ(r.GetSampleRate(), c.rate);
        EXPECT_EQ(r.GetBitsPerSample(), c.bits);
        EXPECT_EQ(r.GetNumChannels(), c.channels);
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        EXPECT_EQ(ReadAll(r), samples);
        EXPECT_EQ(r.GetCurSamplePosition(), c.frames);
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
        ExpectTexts(r.GetMetaDataPtr());
        EXPECT_EQ(r.GetAttachedPictureSize(), 0u);

        // The float entry: the samples scaled by 2^-31, silence behind them.
        r.SetCurSamplePosition(0);
        // Each buffer holds frames + 6 floats set to -9, so writes outside the expected range show
        // up.
        std::vector<std::vector<float>> floats(c.channels, std::vector<float>(c.frames + 6, -9.0f));
        std::vector<float*> fptrs;
        for (auto& f : floats)
            fptrs.push_back(f.data());
        // Asks for 3 frames past the end, writing from index 2 on. Only c.frames frames are
        // counted as read.
        EXPECT_EQ(r.ReadAudioData(fptrs.data(), c.frames + 3, 2), c.frames);
        for (uint16_t ch = 0; ch < c.channels; ++ch)
        {
            // Index 1 comes before the write position and must stay untouched.
            EXPECT_EQ(floats[ch][1], -9.0f);
            for (uint32_t i = 0; i < c.frames; ++i)
                ASSERT_EQ(floats[ch][i + 2], static_cast<float>(samples[ch][i]) / 2147483648.0f)
                    << "frame " << i;
            // The frames asked for past the end read as silence, and the element behind them keeps
            // its -9.
            EXPECT_EQ(floats[ch][c.frames + 4], 0.0f);
            EXPECT_EQ(floats[ch][c.frames + 5], -9.0f);
        }

        CAifcSowtFileRead aifc;
        // The AIFC reader refuses a plain AIFF file with result 4.
        EXPECT_EQ(aifc.OpenFile(Wide(path).c_str()), 4);

        if (haveSox)
        {
            const auto raw = folder / "out.raw";
            std::filesystem::remove(raw);
            // sox -D converts without dither and -L asks for little-endian output, so the raw file
            // must equal the little-endian interleaving of the samples.
            ASSERT_EQ(RunQuietly("sox -D " + path.string() + " -L -t raw " + raw.string()), 0);
            EXPECT_EQ(rifftest::ReadBytes(raw), Interleave(samples, c.bits, true));
            // sox --i -r prints the sample rate it reads from the header.
            const std::string rate = RunCapture("sox --i -r " + path.string());
            EXPECT_EQ(rate, std::to_string(c.rate) + "\n");
        }
    }
}

TEST(CAiffFile, WritesTheBareLayoutWithoutSongInformation)
{
    rifftest::TempFolder folder;
    const auto path = folder / "bare.aif";
    const Planar samples = SamplesWithFullScale(2, 1000, 16, 5);
    ASSERT_TRUE(WriteAiff(path, 44100, 16, samples, false));
    const Bytes file = rifftest::ReadBytes(path);
    // Without texts no ID3 chunk is written: the file is just the 54-byte header and 2 × 1000 × 2
    // data bytes.
    ASSERT_EQ(file.size(), 54u + 4000u);
    // 4046 is the 4054-byte file less the 8-byte FORM header.
    EXPECT_EQ(GetBe32(file, 4), 4046u);
    EXPECT_EQ(GetBe32(file, 22), 1000u);
    // 4008 is the 4000 data bytes plus the 8 bytes of the offset and block-size fields.
    EXPECT_EQ(GetBe32(file, 42), 4008u);

    // Without a recording date in the file the reader takes the file's time.
    CAiffFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    // The test expects a recording date to be available even though the file carries none.
    EXPECT_TRUE(r.GetMetaDataPtr()->IsRecDateAvailable());
    EXPECT_TRUE(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
    EXPECT_EQ(ReadAll(r), samples);
}

TEST(CAiffFile, ReadsAifcAndFilesOfOtherTools)
{
    rifftest::TempFolder folder;
    const bool haveSox = rifftest::HaveTool("sox");
    const bool haveFfmpeg = rifftest::HaveTool("ffmpeg");
    const auto raw = (folder / "in.raw").string();
    const auto out = (folder / "tool.aif").string();
    enum Maker
    {
        kBytes,
        kSox,
        kFfmpeg
    };
    struct Case
    {
        const char* name;
        Maker maker;
        uint16_t bits;
        uint16_t channels;
        uint32_t rate;
        uint32_t frames;
        // Built files: AIFC with this compression type; tools: the command
        // (input and output appended).
        std::string how;
        int aiffResult;
        int aifcResult;
        bool littleEndian;
    };
    // aiffResult and aifcResult give what each reader must return. Every case opens with exactly
    // one of them, and littleEndian selects the byte order of the samples built here.
    const Case cases[] = {
        {"AIFC sowt 24-bit stereo", kBytes, 24, 2, 96000, 2001, "sowt", 4, 0, true},
        {"AIFC sowt 24-bit mono", kBytes, 24, 1, 48000, 2001, "sowt", 4, 0, true},
        {"AIFC sowt 16-bit mono", kBytes, 16, 1, 44100, 3, "sowt", 4, 0, true},
        {"AIFC NONE 16-bit stereo", kBytes, 16, 2, 192000, 2001, "NONE", 4, 0, false},
        {"sox AIFF 16-bit stereo", kSox, 16, 2, 44100, 2001, "-t aiff", 0, 4, false},
        {"sox AIFF 24-bit mono", kSox, 24, 1, 88200, 2001, "-t aiff", 0, 4, false},
        {"sox AIFC NONE 16-bit stereo", kSox, 16, 2, 48000, 2001, "-t aifc", 4, 0, false},
        {"sox AIFC NONE 24-bit mono", kSox, 24, 1, 176400, 2001, "-t aifc", 4, 0, false},
        {"ffmpeg AIFC sowt 16-bit stereo", kFfmpeg, 16, 2, 44100, 2001, "-c:a pcm_s16le", 4, 0, true},
        {"ffmpeg AIFF 24-bit stereo with ID3", kFfmpeg, 24, 2, 48000, 2001,
         "-c:a pcm_s24be -write_id3v2 1 -metadata title=Me -metadata artist=Odd -metadata album=Pile", 0, 4,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A case that needs a missing tool is skipped with a note, not failed.
        if ((c.maker == kSox && !haveSox) || (c.maker == kFfmpeg && !haveFfmpeg))
        {
            std::fprintf(stderr, "skipped (tool missing): %s\n", c.name);
            continue;
        }
        // The seed mixes frames, bits and channels so that cases with equal frame counts still get
        // different samples.
        const Planar samples =
            SamplesWithFullScale(c.channels, c.frames, c.bits, c.frames + c.bits + c.channels);
        std::filesystem::remove(out);
        if (c.maker == kBytes)
        {
            // Builds an AIFC file by hand: an FVER chunk, a COMM chunk with the case's compression
            // id and a one-character name, and the SSND chunk in the byte order that id implies.
            rifftest::WriteBytes(
                out, Form({IffChunk("FVER", {0xA2, 0x80, 0x51, 0x40}),
                           IffChunk("COMM",
                                    AifcCommBody(c.channels, c.frames, c.bits, c.rate, c.how.c_str(), "x")),
                           IffChunk("SSND", SsndBody(Interleave(samples, c.bits, c.littleEndian)))},
                          "AIFC"));
        }
        else
        {
            // The tools read their input as raw little-endian signed samples.
            rifftest::WriteBytes(raw, Interleave(samples, c.bits, true));
            const std::string enc = "-r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels);
            // sox is told the raw input's encoding with -e signed -b bits -L. For ffmpeg, s16le or
            // s24le names the same layout, and -f aiff forces the container while the codec
            // options in c.how choose the sample format.
            const std::string cmd = c.maker == kSox
                                        ? "sox -D -t raw " + enc + " -e signed -b " + std::to_string(c.bits) +
                                              " -L " + raw + " " + c.how + " " + out
                                        : "ffmpeg -v error -y -f s" + std::to_string(c.bits) + "le -ar " +
                                              std::to_string(c.rate) + " -ac " + std::to_string(c.channels) +
                                              " -i " + raw + " " + c.how + " -f aiff " + out;
            ASSERT_EQ(RunQuietly(cmd), 0) << cmd;
        }

        CAiffFileRead aiff;
        CAifcSowtFileRead aifc;
        // Each reader is opened and its result checked; the one that returned 0 is used for the
        // rest of the case.
        EXPECT_EQ(aiff.OpenFile(Wide(out).c_str()), c.aiffResult);
        EXPECT_EQ(aifc.OpenFile(Wide(out).c_str()), c.aifcResult);
        CAiffFileRead& r = c.aiffResult == 0 ? aiff : aifc;
        EXPECT_STREQ(r.GetFormatUniqueID(), "AIFF");
        EXPECT_EQ(r.GetSampleRate(), c.rate);
        EXPECT_EQ(r.GetBitsPerSample(), c.bits);
        EXPECT_EQ(r.GetNumChannels(), c.channels);
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        EXPECT_EQ(ReadAll(r), samples);
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
        // Only the ffmpeg case with ID3 has titles in its command, so only that case checks the
        // tag texts.
        if (c.how.find("title=") != std::string::npos)
        {
            CAudioMetaData* meta = r.GetMetaDataPtr();
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kTitle)->GetReadPtrChar(), "Me");
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kArtist)->GetReadPtrChar(), "Odd");
            EXPECT_STREQ(meta->GetStringPtr(CAudioMetaData::kAlbum)->GetReadPtrChar(), "Pile");
        }

        // The files built here are checked against sox as well.
        if (c.maker == kBytes && haveSox)
        {
            const auto soxRaw = folder / "sox.raw";
            std::filesystem::remove(soxRaw);
            ASSERT_EQ(RunQuietly("sox -D " + out + " -L -t raw " + soxRaw.string()), 0);
            EXPECT_EQ(rifftest::ReadBytes(soxRaw), Interleave(samples, c.bits, true));
        }
    }
}

TEST(CAiffFile, MalformedFiles)
{
    rifftest::TempFolder folder;
    const Bytes rate = Extended(44100);
    const Bytes comm = CommBody(2, 100, 16, rate);
    // PutBe16 truncates 0x10000 - i to 16 bits, so the right channel holds -i, and frame 0 holds 0
    // on both channels.
    Bytes data; // 100 stereo frames: frame i holds i and -i
    for (uint32_t i = 0; i < 100; ++i)
    {
        PutBe16(data, i);
        PutBe16(data, 0x10000 - i);
    }
    // Builds the SSND body with offset 0 around the 400 data bytes.
    const Bytes ssnd = SsndBody(data);
    auto rateBytes = [](std::initializer_list<uint8_t> head)
    {
        // Extends the given leading bytes with zeros to the 10 bytes of an extended value.
        Bytes b(head);
        b.resize(10, 0);
        return b;
    };
    // The first 200 bytes hold 50 stereo 16-bit frames, since each frame takes 4 bytes.
    Bytes halfData(data.begin(), data.begin() + 200);
    // Two extra bytes make half a frame, which the reader must leave out.
    Bytes partialFrame = data;
    partialFrame.push_back(1);
    partialFrame.push_back(2);
    Bytes farOffset = ssnd;
    // Setting the offset's top byte moves the sample start far past the chunk's end.
    farOffset[0] = 0x7F;
    // The file with the FORM size of a stream, whose length was not known.
    auto formOfAStream = [](Bytes file)
    {
        // Sets all four bytes of the FORM size to 0xFF.
        std::fill(file.begin() + 4, file.begin() + 8, 0xFF);
        return file;
    };
    Bytes tagGarbage = rifftest::Text("ID3\x03 garbage that is not a tag");
    // A tag with a title, in a chunk behind the FORM: not the file's.
    CID3v2_3Create titled;
    // The tag lies outside the FORM, and the cases loop requires the title to read back empty.
    titled.SetTitle(L"Outside");
    Bytes behindForm = Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)});
    const Bytes outside =
        IffChunk("ID3 ", Bytes(titled.GetBufferPtr(), titled.GetBufferPtr() + titled.GetBufFilledSize()));
    behindForm.insert(behindForm.end(), outside.begin(), outside.end());
    // A tag whose frame claims far more than the chunk holds.
    Bytes tagHuge = {'I', 'D', '3', 3,    0,    0,    0x7F, 0x7F, 0x7F, 0x7F, 'T',
                     'I', 'T', '2', 0xFF, 0xFF, 0xFF, 0xF0, 0,    0,    0};

    enum
    {
        kAiff,
        kAifc
    };
    struct Case
    {
        const char* name;
        int reader;
        Bytes file;
        int result;
        int64_t frames;
        int32_t firstSample; // left channel of frame 1
    };
    // Frame 1 holds the value 1 on its left channel, which reads back left-justified as 1 << 16.
    const int32_t one = 1 << 16;
    // In these cases, 3 goes with values the reader does not support (rate, bits, channels,
    // compression) and 4 with a missing or broken structure. For sowt the big-endian bytes 0x00
    // 0x01 are read little-endian as 0x0100, giving 1 << 24.
    const Case cases[] = {
        {"plain", kAiff, Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)}), 0, 100, one},
        {"SSND before COMM", kAiff, Form({IffChunk("SSND", ssnd), IffChunk("COMM", comm)}), 0, 100, one},
        {"COMM body of 16 bytes", kAiff,
         Form({IffChunk("COMM", Bytes(comm.begin(), comm.begin() + 16)), IffChunk("SSND", ssnd)}), 4, 0, 0},
        {"COMM size past the end", kAiff,
         Form({IffChunk("SSND", ssnd), IffChunk("COMM", Bytes(comm.begin(), comm.begin() + 12), true, 18)}),
         4, 0, 0},
        {"no COMM", kAiff, Form({IffChunk("SSND", ssnd)}), 4, 0, 0},
        {"rate bytes zero", kAiff,
         Form({IffChunk("COMM", CommBody(2, 100, 16, Bytes(10, 0))), IffChunk("SSND", ssnd)}), 3, 0, 0},
        {"rate below 2 Hz", kAiff,
         Form(
             {IffChunk("COMM", CommBody(2, 100, 16, rateBytes({0x3F, 0xFF, 0x80}))), IffChunk("SSND", ssnd)}),
         3, 0, 0},
        {"rate exponent above 28", kAiff,
         Form({IffChunk("COMM", CommBody(2, 100, 16, rateBytes({0x40, 0x1D, 0xAC, 0x44}))),
               IffChunk("SSND", ssnd)}),
         3, 0, 0},
        {"negative rate", kAiff,
         Form({IffChunk("COMM", CommBody(2, 100, 16, rateBytes({0xC0, 0x0E, 0xAC, 0x44}))),
               IffChunk("SSND", ssnd)}),
         3, 0, 0},
        {"22050 Hz", kAiff,
         Form({IffChunk("COMM", CommBody(2, 100, 16, Extended(22050))), IffChunk("SSND", ssnd)}), 3, 0, 0},
        {"8-bit", kAiff, Form({IffChunk("COMM", CommBody(2, 100, 8, rate)), IffChunk("SSND", ssnd)}), 3, 0,
         0},
        {"32-bit", kAiff, Form({IffChunk("COMM", CommBody(2, 100, 32, rate)), IffChunk("SSND", ssnd)}), 3, 0,
         0},
        {"6 channels", kAiff, Form({IffChunk("COMM", CommBody(6, 100, 16, rate)), IffChunk("SSND", ssnd)}), 3,
         0, 0},
        {"0 channels", kAiff, Form({IffChunk("COMM", CommBody(0, 100, 16, rate)), IffChunk("SSND", ssnd)}), 3,
         0, 0},
        {"no SSND", kAiff, Form({IffChunk("COMM", comm)}), 4, 0, 0},
        {"SSND body of 4 bytes", kAiff, Form({IffChunk("COMM", comm), IffChunk("SSND", Bytes(4, 0))}), 4, 0,
         0},
        {"SSND size past the end", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd, true, 0xFFFFFFF0)}), 0, 100, one},
        {"SSND shorter than COMM, a chunk behind it", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", SsndBody(halfData)),
               IffChunk("APPL", Bytes(400, 0x55))}),
         0, 50, one},
        {"file shorter than COMM", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", SsndBody(halfData), true, 408)}), 0, 50, one},
        {"file shorter than COMM, FORM size of a stream", kAiff,
         formOfAStream(Form({IffChunk("COMM", comm), IffChunk("SSND", SsndBody(halfData), true, 408)})), 0,
         50, one},
        {"SSND longer than COMM", kAiff,
         Form({IffChunk("COMM", CommBody(2, 60, 16, rate)), IffChunk("SSND", ssnd)}), 0, 60, one},
        {"SSND offset 4", kAiff, Form({IffChunk("COMM", comm), IffChunk("SSND", SsndBody(data, 4))}), 0, 100,
         one},
        {"SSND offset past the chunk", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", farOffset), IffChunk("APPL", Bytes(400, 0x55))}), 0,
         0, 0},
        {"partial frame at the end", kAiff,
         Form({IffChunk("COMM", CommBody(2, 101, 16, rate)), IffChunk("SSND", SsndBody(partialFrame))}), 0,
         100, one},
        {"0 frames", kAiff, Form({IffChunk("COMM", CommBody(2, 0, 16, rate)), IffChunk("SSND", ssnd)}), 0, 0,
         0},
        {"0-size chunk before COMM", kAiff,
         Form({IffChunk("NAME", {}), IffChunk("COMM", comm), IffChunk("SSND", ssnd)}), 0, 100, one},
        {"padded odd chunk before COMM", kAiff,
         Form({IffChunk("NAME", rifftest::Text("odd")), IffChunk("COMM", comm), IffChunk("SSND", ssnd)}), 0,
         100, one},
        {"unpadded odd chunk before COMM", kAiff,
         Form({IffChunk("NAME", rifftest::Text("odd"), false), IffChunk("COMM", comm),
               IffChunk("SSND", ssnd)}),
         0, 100, one},
        {"huge chunk before SSND", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("APPL", Bytes(8, 0), true, 0xFFFFFFF0),
               IffChunk("SSND", ssnd)}),
         4, 0, 0},
        {"ID3 chunk that is no tag", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd), IffChunk("ID3 ", tagGarbage)}), 0, 100, one},
        {"ID3 chunk with a huge frame", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd), IffChunk("ID3 ", tagHuge)}), 0, 100, one},
        {"ID3 chunk size past the end", kAiff,
         Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd), IffChunk("ID3 ", tagHuge, true, 0xFFFFFFF0)}),
         0, 100, one},
        {"ID3 chunk behind the FORM", kAiff, behindForm, 0, 100, one},
        {"not FORM", kAiff, Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)}, "AIFF", "RIFF"), 4, 0, 0},
        {"FORM of another type", kAiff, Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)}, "8SVX"), 4, 0,
         0},
        {"AIFC given to the AIFF reader", kAiff,
         Form({IffChunk("COMM", AifcCommBody(2, 100, 16, 44100, "NONE")), IffChunk("SSND", ssnd)}, "AIFC"), 4,
         0, 0},
        {"truncated header", kAiff, Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4}, 4, 0, 0},
        {"empty file", kAiff, Bytes{}, 4, 0, 0},
        {"AIFC NONE", kAifc,
         Form({IffChunk("COMM", AifcCommBody(2, 100, 16, 44100, "NONE", "not compressed")),
               IffChunk("SSND", ssnd)},
              "AIFC"),
         0, 100, one},
        {"AIFC sowt", kAifc,
         Form({IffChunk("COMM", AifcCommBody(2, 100, 16, 44100, "sowt")), IffChunk("SSND", ssnd)}, "AIFC"), 0,
         100, 1 << 24},
        {"AIFC fl32", kAifc,
         Form({IffChunk("COMM", AifcCommBody(2, 100, 16, 44100, "fl32")), IffChunk("SSND", ssnd)}, "AIFC"), 3,
         0, 0},
        {"AIFC ulaw", kAifc,
         Form({IffChunk("COMM", AifcCommBody(2, 100, 16, 44100, "ulaw")), IffChunk("SSND", ssnd)}, "AIFC"), 3,
         0, 0},
        {"AIFC COMM without compression type", kAifc,
         Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)}, "AIFC"), 3, 0, 0},
        {"AIFF given to the AIFC reader", kAifc, Form({IffChunk("COMM", comm), IffChunk("SSND", ssnd)}), 4, 0,
         0},
    };
    // Each case overwrites the same file path, so no file survives from an earlier case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / "bad.aif";
        rifftest::WriteBytes(path, c.file);
        // Both readers are used through the CAiffFileRead base, so one loop drives either one.
        std::unique_ptr<CAiffFileRead> r;
        if (c.reader == kAiff)
            r = std::make_unique<CAiffFileRead>();
        else
            r = std::make_unique<CAifcSowtFileRead>();
        ASSERT_EQ(r->OpenFile(Wide(path).c_str()), c.result);
        // A refused file must report no samples.
        if (c.result != 0)
        {
            EXPECT_EQ(r->GetNumSamples(), 0);
            continue;
        }
        EXPECT_EQ(r->GetNumSamples(), c.frames);
        const Planar got = ReadAll(*r);
        EXPECT_EQ(got[0].size(), static_cast<size_t>(c.frames));
        // Frame 1 exists only when at least two frames are read.
        if (c.frames > 1 && got[0].size() > 1)
        {
            EXPECT_EQ(got[0][1], c.firstSample);
        }
        EXPECT_FALSE(r->AudioDataReadErrorOccured());
        // None of these files may yield a title or a picture, not even through a broken ID3 chunk
        // or one behind the FORM.
        EXPECT_TRUE(r->GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
        EXPECT_EQ(r->GetAttachedPictureSize(), 0u);
    }

    CAiffFileRead r;
    // Result 2 is expected both for a missing file and for a path that names a folder.
    EXPECT_EQ(r.OpenFile(Wide(folder / "missing.aif").c_str()), 2);
    EXPECT_EQ(r.OpenFile(Wide(folder.Path()).c_str()), 2);
}

// An odd-sized chunk may or may not be followed by its pad byte; every chunk
// behind it is found either way, also where a size's first byte (big-endian:
// the highest) is printable.
TEST(CAiffFile, FindsEveryChunkBehindOddChunksWithOrWithoutThePadByte)
{
    rifftest::TempFolder folder;
    const Bytes rate = Extended(48000);
    const Bytes odd = rifftest::Text("odd");
    CID3v2_3Create tag;
    // SetTitle gives a tag whose byte count must be odd, which the assert below checks.
    tag.SetTitle(L"Odd"); // 25 bytes
    const Bytes id3(tag.GetBufferPtr(), tag.GetBufferPtr() + tag.GetBufFilledSize());
    ASSERT_EQ(id3.size() % 2, 1u);

    struct Case
    {
        std::string name;
        Bytes file;
        int64_t frames;
        const char* title;
    };
    std::vector<Case> cases;
    // Each layout is built once with pad bytes after odd chunks and once without.
    for (const bool pad : {true, false})
    {
        const std::string how = pad ? "padded" : "unpadded";
        // 64 bytes of samples hold 16 stereo 16-bit frames. The "odd" text is 3 bytes, so each
        // NAME and ANNO chunk is odd.
        cases.push_back({how + " odd chunk before COMM and SSND",
                         Form({IffChunk("NAME", odd, pad), IffChunk("COMM", CommBody(2, 16, 16, rate)),
                               IffChunk("ANNO", odd, pad), IffChunk("SSND", SsndBody(Bytes(64, 0x22)))}),
                         16, ""});
        // 11 frames of 24-bit mono: an SSND body of 41 bytes.
        cases.push_back({how + " odd SSND before an odd ID3 chunk",
                         Form({IffChunk("COMM", CommBody(1, 11, 24, rate)),
                               IffChunk("SSND", SsndBody(Bytes(33, 0x33)), pad), IffChunk("ID3 ", id3, pad)}),
                         11, "Odd"});
        // Here the odd tag comes before SSND, so finding the audio depends on stepping correctly
        // past an odd chunk with or without its pad byte.
        cases.push_back({how + " odd ID3 chunk before SSND",
                         Form({IffChunk("COMM", CommBody(1, 11, 24, rate)), IffChunk("ID3 ", id3, pad),
                               IffChunk("SSND", SsndBody(Bytes(33, 0x33)))}),
                         11, "Odd"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / "odd.aif";
        rifftest::WriteBytes(path, c.file);
        CAiffFileRead r;
        // The title is empty when no ID3 chunk is present and "Odd" otherwise.
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), kAudioFileOpened);
        EXPECT_EQ(r.GetNumSamples(), c.frames);
        EXPECT_STREQ(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->GetReadPtrChar(), c.title);
        EXPECT_EQ(ReadAll(r)[0].size(), static_cast<size_t>(c.frames));
        EXPECT_FALSE(r.AudioDataReadErrorOccured());
    }
}

// A date the tag carries comes back, also one without a year; only a file
// without any date gives its time stamp.
TEST(CAiffFile, PartialDatesComeBack)
{
    rifftest::TempFolder folder;
    const auto path = folder / "dated.aif";
    // The seconds of a written time come back as 00, and date fields left blank come back as
    // blanks.
    const struct
    {
        const char* date;
        const char* time;
        const char* dateBack;
        const char* timeBack;
    } cases[] = {
        {"2009-03-05", "07:08:09", "2009-03-05", "07:08:00"},
        {"2009-  -  ", "", "2009-  -  ", ""},
        {"    -03-05", "07:08:09", "    -03-05", "07:08:00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.date);
        {
            CAiffFileWrite w;
            // The file is written without any samples, only its texts.
            ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 44100, 16, 1, 0), 0);
            w.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kRecDate)->SetString(c.date, -1, false);
            w.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kRecTime)->SetString(c.time, -1, false);
            ASSERT_TRUE(w.CloseFile());
        }
        CAiffFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), kAudioFileOpened);
        EXPECT_STREQ(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kRecDate)->GetReadPtrChar(),
                     c.dateBack);
        EXPECT_STREQ(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kRecTime)->GetReadPtrChar(),
                     c.timeBack);
    }
}

TEST(CAiffFile, WriterRefusesWhatItCannotWriteAndCreatesNothing)
{
    rifftest::TempFolder folder;
    const auto path = folder / "x.aif";
    struct Case
    {
        uint32_t rate;
        uint16_t bits;
        uint16_t channels;
        int result;
    };
    // Each case has one parameter the writer refuses (rate, bits or channels), and result 3 is
    // expected for each.
    for (const Case& c :
         {Case{22050, 16, 2, 3}, Case{44101, 16, 2, 3}, Case{0, 16, 2, 3}, Case{384000, 24, 2, 3},
          Case{44100, 8, 2, 3}, Case{44100, 32, 2, 3}, Case{44100, 16, 3, 3}, Case{44100, 16, 0, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch");
        CAiffFileWrite w;
        EXPECT_EQ(w.OpenFile(Wide(path).c_str(), c.rate, c.bits, c.channels, 0), c.result);
        // A refused open leaves the position at 0, and CloseFile reports failure.
        EXPECT_EQ(w.GetCurSamplePosition(), 0);
        EXPECT_FALSE(w.CloseFile());
    }
    // None of the refused opens may leave a file in the folder.
    EXPECT_TRUE(rifftest::FolderEntries(folder.Path()).empty());

    CAiffFileWrite w;
    // A target in a folder that does not exist gives result 2.
    EXPECT_EQ(w.OpenFile(Wide(folder / "no-folder" / "x.aif").c_str(), 44100, 16, 2, 0), 2);
    EXPECT_FALSE(w.CloseFile());
    EXPECT_EQ(CAiffFileWrite::GetPossibleBitsPerSamples(), (std::vector<uint16_t>{16, 24}));
    EXPECT_EQ(CAiffFileWrite::GetPossibleNumChannels(), (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(CAiffFileWrite::GetPossibleQualityOptions().empty());
}

TEST(CAiffFile, WriterKeepsTheTargetUntilItSucceedsAndStopsAtItsLimit)
{
    rifftest::TempFolder folder;
    const auto path = folder / "song.aif";
    // The target starts as a text file, which the failure helper expects to remain unchanged.
    const Bytes old = rifftest::Text("the old file");
    rifftest::WriteBytes(path, old);
    Planar samples = SamplesWithFullScale(2, 50000, 16, 7);
    auto ptrs = Pointers(samples);

    pcmtest::ExpectTargetKeptOnFailure<CAiffFileWrite>(
        folder, "song.aif", [](CAiffFileWrite& w) { SetTexts(w.GetMetaDataPtr()); });

    // The size limit: frames beyond it are refused, the file stays readable
    // and carries its tag.
    {
        CAiffFileWriteWithLimit w;
        // A 24-bit mono frame takes 3 bytes, so 1001 bytes hold 333 whole frames.
        w.LimitDataSize(1001);
        ASSERT_EQ(w.OpenFile(Wide(path).c_str(), 48000, 24, 1, 0), 0);
        SetTexts(w.GetMetaDataPtr());
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 200), 200u);
        // After the first 200 frames only 133 more fit under the limit (333 − 200).
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 200), 133u);
        // Once the limit is reached, further writes take no frames.
        EXPECT_EQ(w.WriteAudioData(ptrs.data(), 1), 0u);
        EXPECT_TRUE(w.CloseFile());
    }
    CAiffFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    // The file holds exactly the 333 frames written under the limit.
    EXPECT_EQ(r.GetNumSamples(), 333);
    ExpectTexts(r.GetMetaDataPtr());
}

TEST(CAiffFile, ReadWindowAndShortReads)
{
    rifftest::TempFolder folder;
    const auto path = folder / "window.aif";
    // Each sample equals its frame number, a ramp from 0 to 999.
    Bytes data;
    for (uint32_t i = 0; i < 1000; ++i)
        PutBe16(data, i);
    // An SSND offset of 2 puts two filler bytes before the ramp, which the reader must skip.
    rifftest::WriteBytes(path, Form({IffChunk("COMM", CommBody(1, 1000, 16, Extended(48000))),
                                     IffChunk("SSND", SsndBody(data, 2))}));
    CAiffFileRead r;
    ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
    pcmtest::ExpectWindowsOfRamp(r);

    // A file cut short while it is open, or before it is opened (its header
    // still states the whole length): silence and the error flag until the
    // next seek.
    for (bool opened : {true, false})
    {
        SCOPED_TRACE(opened ? "cut while open" : "cut before opening");
        // The file is rewritten for each pass with 100000 stereo frames and no texts.
        ASSERT_TRUE(WriteAiff(path, 44100, 16, SamplesWithFullScale(2, 100000, 16, 9), false));
        if (opened)
        {
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
        }
        // 54 is the offset where the samples start in a file without texts.
        pcmtest::ExpectShortRead(r, path, 54, 100000, opened);
    }
}

namespace
{
// The header a streaming writer leaves: a COMM chunk and an SSND header
// (at byte 38) with stand-ins for the sizes. Samples follow it.
struct StreamedAiffHeader
{
    const char* name;
    uint16_t channels;
    uint16_t bits;
    uint32_t frames; // stated in COMM
    // The SSND size field as written. In the sox rows it equals frames times bytes per frame plus
    // 8; for example 0x1FC00000 × 4 + 8 = 0x7F000008.
    uint32_t ssndSize;
    // In the sox rows this is ssndSize plus 38: 4 bytes of form type, 26 of COMM chunk and 8 of
    // SSND header. The pad-counting row adds 1 to the odd 0x7F000007, and the ffmpeg rows leave
    // every size 0.
    uint32_t formSize;

    Bytes File(const Bytes& samples) const
    {
        // The SSND chunk is written without a pad byte and with ssndSize in its header, whatever
        // the body's real length.
        const Bytes file = Form({IffChunk("COMM", CommBody(channels, frames, bits, Extended(44100))),
                                 IffChunk("SSND", SsndBody(samples), false, ssndSize)});
        // Puts formSize into the FORM header in place of the size Form computed.
        return rifftest::WithOuterSize(file, formSize, true);
    }
};

// The headers sox (its FORM ends where the SSND chunk it states ends, the
// pad byte of an odd one not counted) and ffmpeg (every size 0) leave
// writing to a pipe, at every sample width and channel count, and that of
// a writer that counts the pad byte.
const StreamedAiffHeader kStreamedHeaders[] = {
    {"sox 16-bit stereo", 2, 16, 0x1FC00000, 0x7F000008, 38 + 0x7F000008},
    {"sox 16-bit mono", 1, 16, 0x3F800000, 0x7F000008, 38 + 0x7F000008},
    {"sox 24-bit stereo", 2, 24, 0x152AAAAA, 0x7F000004, 38 + 0x7F000004},
    {"sox 24-bit mono", 1, 24, 0x2A555555, 0x7F000007, 38 + 0x7F000007},
    {"24-bit mono, the FORM counting the pad byte", 1, 24, 0x2A555555, 0x7F000007, 38 + 0x7F000008},
    {"ffmpeg 16-bit stereo", 2, 16, 0, 0, 0},
    {"ffmpeg 16-bit mono", 1, 16, 0, 0, 0},
    {"ffmpeg 24-bit stereo", 2, 24, 0, 0, 0},
    {"ffmpeg 24-bit mono", 1, 24, 0, 0, 0},
};
} // namespace

// Writers that cannot seek back to mend their header (one writing to a pipe,
// or killed before it closed its file) leave stand-ins for its sizes there.
// Such a file is whole, not cut: it reads to its end without the error flag,
// leaving out the part of a frame a writer killed while it wrote left behind.
TEST(CAiffFile, StreamedFilesReadToTheirEndWithoutTheErrorFlag)
{
    rifftest::TempFolder folder;
    const auto path = folder / "streamed.aif";
    for (const StreamedAiffHeader& c : kStreamedHeaders)
        for (bool killed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (killed ? ", killed while it wrote" : ""));
            const Planar samples = SamplesWithFullScale(c.channels, 3001, c.bits, c.bits + c.channels);
            Bytes body = Interleave(samples, c.bits, false);
            // Appends one byte less than a frame; for 2 channels of 24 bits that is 5 bytes of
            // 0x5A.
            if (killed)
                body.insert(body.end(), c.channels * c.bits / 8 - 1, 0x5A);
            rifftest::WriteBytes(path, c.File(body));

            CAiffFileRead r;
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
            // Only the 3001 whole frames count; the trailing partial frame is left out.
            EXPECT_EQ(r.GetNumSamples(), 3001);
            EXPECT_EQ(ReadAll(r), samples);
            EXPECT_FALSE(r.AudioDataReadErrorOccured());
        }
}

// A streamed recording runs on past its writer's stand-in size and past
// 4 GiB: it opens at once, and its samples run to the end of the file.
TEST(CAiffFile, LongStreamedRecordingsOpenAtOnceAndReadWhole)
{
    rifftest::TempFolder folder;
    const auto path = folder / "long.aif";
    for (const StreamedAiffHeader& c : kStreamedHeaders)
    {
        SCOPED_TRACE(c.name);
        CAiffFileRead r;
        // Passes only the header with no samples; the helper supplies the long audio that follows
        // it.
        pcmtest::ExpectLongRecordingReadsWhole(r, path, c.File({}), c.channels, c.bits, true);
    }
}

// However much follows a file's audio (zeros, junk, a million tiny chunks)
// and whatever the FORM size says of it, the opening reads little of it and
// the file reads as it is: its samples, and its texts when it has them (else
// the search for them looks at what follows).
TEST(CAiffFile, OpensAtOnceWhateverFollowsTheAudio)
{
    rifftest::TempFolder folder;
    const auto path = folder / "tail.aif";
    // 88200 frames at 44100 Hz give the 2 seconds.
    const Planar samples = SamplesWithFullScale(2, 88200, 16, 5); // 2 seconds
    ASSERT_TRUE(WriteAiff(path, 44100, 16, samples, true));
    // A tagged copy and a bare copy of the same samples are kept in memory and written again for
    // each case.
    const Bytes tagged = rifftest::ReadBytes(path);
    ASSERT_TRUE(WriteAiff(path, 44100, 16, samples, false));
    const Bytes bare = rifftest::ReadBytes(path);

    for (const bool withTags : {true, false})
        for (const rifftest::Tail tail : rifftest::AllTails())
            for (const int64_t formSize : {int64_t{-1}, int64_t{0x7FFFFFFF}, int64_t{0xFFFFFFFF}})
            {
                SCOPED_TRACE(testing::Message()
                             << (withTags ? "texts, " : "") << rifftest::TailName(tail) << ", FORM size "
                             << (formSize < 0 ? "as written" : std::to_string(formSize)));
                const Bytes& song = withTags ? tagged : bare;
                rifftest::WriteBytes(path, formSize < 0 ? song
                                                        : rifftest::WithOuterSize(
                                                              song, static_cast<uint32_t>(formSize), true));
                // Appends the tail after the song, and the FORM size is not updated to cover it.
                ASSERT_TRUE(rifftest::AppendTail(path, tail));

                CAiffFileRead r;
                ASSERT_EQ(pcmtest::OpenReadingLittle(r, path), kAudioFileOpened);
                EXPECT_EQ(r.GetNumSamples(), 88200);
                // The tagged file's texts must be found even with the tail behind them; the bare
                // one must show no title.
                if (withTags)
                    ExpectTexts(r.GetMetaDataPtr());
                else
                    EXPECT_TRUE(r.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
                EXPECT_EQ(ReadAll(r), samples);
                EXPECT_FALSE(r.AudioDataReadErrorOccured());
            }
}

// sox and ffmpeg themselves, writing to a pipe, at every sample width and
// channel count, as AIFF and as AIFC.
TEST(CAiffFile, FilesToolsWroteToAPipeReadWhole)
{
    // The test is skipped unless both sox and ffmpeg are installed.
    if (!rifftest::HaveTool("sox") || !rifftest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox and ffmpeg are needed";
    rifftest::TempFolder folder;
    const auto path = folder / "streamed.aif";
    const auto raw = (folder / "in.raw").string();
    struct Case
    {
        uint16_t bits;
        const char* command; // %c: channels
    };
    const Case cases[] = {
        {16, "sox -D -t raw -r 44100 -e signed -b 16 -c %c - -t aiff -"},
        {24, "sox -D -t raw -r 44100 -e signed -b 24 -c %c - -t aiff -"},
        {16, "sox -D -t raw -r 44100 -e signed -b 16 -c %c - -t aifc -"},
        {24, "sox -D -t raw -r 44100 -e signed -b 24 -c %c - -t aifc -"},
        {16, "ffmpeg -v error -f s16le -ar 44100 -ac %c -i - -f aiff pipe:1"},
        {24, "ffmpeg -v error -f s24le -ar 44100 -ac %c -i - -c:a pcm_s24be -f aiff pipe:1"},
        {16, "ffmpeg -v error -f s16le -ar 44100 -ac %c -i - -c:a pcm_s16le -f aiff pipe:1"},
    };
    for (const Case& c : cases)
        for (const uint16_t channels : {1, 2})
        {
            std::string writer = c.command;
            // Puts the channel count in place of %c.
            writer.replace(writer.find("%c"), 2, std::to_string(channels));
            SCOPED_TRACE(writer);
            const Planar samples = SamplesWithFullScale(channels, 3001, c.bits, c.bits + channels);
            rifftest::WriteBytes(raw, Interleave(samples, c.bits));
            // Piping through cat on both sides makes each writer read and write a pipe, so it
            // cannot seek back to fill in its header.
            const std::string command = "(cat " + raw + " | " + writer + " | cat > " + path.string() + ")";
            ASSERT_EQ(RunQuietly(command), 0) << command;
            CAiffFileRead aiff;
            CAifcSowtFileRead aifc;
            // Uses the AIFF reader when it accepts the file and the AIFC reader otherwise. The
            // assert below then opens the chosen reader again and requires success.
            CAiffFileRead& r = aiff.OpenFile(Wide(path).c_str()) == 0 ? aiff : aifc;
            ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
            EXPECT_EQ(r.GetNumSamples(), 3001);
            EXPECT_EQ(ReadAll(r), samples);
            EXPECT_FALSE(r.AudioDataReadErrorOccured());
        }
}

TEST(CAiffFile, Id3ChunkCarriesTextsAndFrontCover)
{
    rifftest::TempFolder folder;
    const Planar samples = SamplesWithFullScale(2, 3001, 24, 4);
    // The picture file is read as the song's picture is shown: by its
    // name's extension and its signature.
    struct Case
    {
        const char* name;
        Bytes picture;
        bool embedded;
    };
    // embedded tells whether the writer must take the file as a cover. A GIF signature under .png,
    // and a PNG signature under .jpg, must be left out.
    const Case cases[] = {
        {"cover.jpg", Picture(false, 3001), true},
        {"cover.png", Picture(true, 20000), true},
        {"cover", Picture(false, 5000), true},
        {"gif.png", rifftest::Text("GIF89a and some more bytes"), false},
        {"png.jpg", Picture(true, 400), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto picture = folder / c.name;
        const auto path = folder / "with-cover.aif";
        rifftest::WriteBytes(picture, c.picture);
        // The picture path is set on the writer's metadata before the samples are written.
        ASSERT_TRUE(WriteAiff(path, 44100, 24, samples, true, picture));

        CAiffFileRead r;
        ASSERT_EQ(r.OpenFile(Wide(path).c_str()), 0);
        ExpectTexts(r.GetMetaDataPtr());
        // A refused picture leaves both the size and the picture path empty.
        if (!c.embedded)
        {
            EXPECT_EQ(r.GetAttachedPictureSize(), 0u);
            EXPECT_STREQ(r.GetMetaDataPtr()->GetAttachedPictureFilePath(), L"");
            continue;
        }
        const uint32_t size = static_cast<uint32_t>(c.picture.size());
        EXPECT_EQ(r.GetAttachedPictureSize(), size);
        // An embedded cover reports the song file itself as the picture's path.
        EXPECT_EQ(std::wstring(r.GetMetaDataPtr()->GetAttachedPictureFilePath()), Wide(path));

        // Reading the picture between audio reads keeps the read position.
        Planar block(2, std::vector<int32_t>(1000));
        auto ptrs = Pointers(block);
        // Reads the first 1000 frames before touching the picture.
        ASSERT_EQ(r.ReadAudioData(ptrs.data(), 1000, 0), 1000u);
        Bytes bytes(size + 10, 0xAA);
        // A buffer larger than the picture gets exactly its bytes, and the picture size is
        // returned.
        EXPECT_EQ(r.ReadAttachedPicture(bytes.data(), size + 10), size);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + size), c.picture);
        // A buffer one byte too small gets nothing and comes back zeroed.
        Bytes small(size - 1, 0xAA);
        EXPECT_EQ(r.ReadAttachedPicture(small.data(), size - 1), 0u);
        EXPECT_EQ(small, Bytes(size - 1, 0));
        ASSERT_EQ(r.ReadAudioData(ptrs.data(), 1000, 0), 1000u);
        // The second audio read continues at frame 1000, which shows that the picture reads did
        // not move the read position.
        EXPECT_EQ(block[1][0], samples[1][1000]);
        EXPECT_EQ(block[0][999], samples[0][1999]);

        // A song whose picture is an AIFF file's own cover passes it on.
        const auto copy = folder / "copy.aif";
        // Passes the tagged AIFF file itself as the picture, with no texts, so the copy may take
        // only its cover.
        ASSERT_TRUE(WriteAiff(copy, 48000, 16, SamplesWithFullScale(1, 11, 16, 1), false, path));
        CAiffFileRead again;
        ASSERT_EQ(again.OpenFile(Wide(copy).c_str()), 0);
        ASSERT_EQ(again.GetAttachedPictureSize(), size);
        EXPECT_EQ(again.ReadAttachedPicture(bytes.data(), size), size);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + size), c.picture);
        // The copy carries the cover but none of the source song's texts.
        EXPECT_TRUE(again.GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
    }

    // Another reader of the tag sees the same texts.
    if (rifftest::HaveTool("ffprobe"))
    {
        // The file from the last case of the loop, whose texts were written without a cover.
        const auto path = folder / "with-cover.aif";
        const std::string format = RunCapture("ffprobe -v error -show_format " + path.string());
        // ffprobe lists each tag as a "TAG:key=value" line, so every text must appear as a whole
        // line.
        EXPECT_NE(format.find("TAG:title=Night Song\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:artist=The Band\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:album=Album \xC3\xA9t\xC3\xA9\n"), std::string::npos) << format;
        EXPECT_NE(format.find("TAG:genre=Ambient\n"), std::string::npos) << format;
    }
}
