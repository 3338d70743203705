/*
 * Checks how VextalFileUtil's factory functions choose a reader or writer class for a path or
 * format id, and what its lookup tables offer. Small helpers build WAV and AIFC files in memory,
 * and the fixture writes them into a fresh folder. Each test then asks a factory for an object and
 * checks the result: its dynamic type through typeid, its format id, its length and metadata, or
 * null when the input is refused. The compressed-file cases need ffmpeg and the decoder libraries
 * and skip themselves without them. The table tests open no files.
 */
#include "common/file/VextalFileUtil.h"

#include "common/file/CAiffFileRead.h"
#include "common/file/CAudioCDRead.h"
#include "common/file/CCdaFileRead.h"
#include "common/file/CID3v2Read.h"
#include "common/file/CQuickTimeFileRead.h"
#include "common/file/CWavFileRead.h"

#include "tests/common/disc/CdTestImages.h"
#include "tests/common/file/RiffTestFiles.h"

#include "tests/support/FfmpegFixtures.h"
#include "tests/support/LongPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using rifftest::Bytes;
using rifftest::PutBE;
using rifftest::TempFolder;
using rifftest::Wide;

namespace
{
using vxtest::RunFfmpeg;

// One second of a stereo tone at rate, as the ffmpeg command's input.
std::string Tone(uint32_t rate)
{
    // Builds ffmpeg input arguments for a one-second 440 Hz sine at the given rate, turned into
    // two channels, so Tone(44100) yields 44100 stereo frames.
    return "-f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1' -ac 2";
}

// A 16-bit stereo PCM WAV file of 100 silent frames.
Bytes Wav(uint32_t rate)
{
    // The fmt body stands for PCM, two channels, the given rate and 16 bits. The 400 data bytes
    // divided by 2 channels × 2 bytes give the 100 frames that the tests expect back from
    // GetNumSamples.
    return rifftest::Riff(
        {rifftest::Chunk("fmt ", rifftest::FmtBody(1, 2, rate, 16)), rifftest::Chunk("data", Bytes(400, 0))});
}

// The 80-bit extended float of an integer rate.
void PutExtended(Bytes& b, uint32_t rate)
{
    // Normalises the rate so that its top bit is set, lowering the exponent once per shift. For
    // 44100 the highest set bit is bit 15, so there are 16 shifts, the exponent is 15, and the
    // stored field is 16383 + 15 = 16398. The 64-bit mantissa has an explicit leading bit, and the
    // shifted rate fills its upper 32 bits.
    int exponent = 31;
    while ((rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        --exponent;
    }
    PutBE(b, 16383 + exponent, 2);
    PutBE(b, static_cast<uint64_t>(rate) << 32, 8);
}

// A FORM/AIFC file with "sowt" (little-endian) 16-bit stereo samples, 100
// silent frames.
Bytes AifcSowt(uint32_t rate)
{
    // The COMM payload holds channels (2 bytes), frame count (4), sample size (2), the 10-byte
    // extended rate, and the compression type followed by two bytes. That makes 24 bytes in all,
    // and comm.size() writes this value into the chunk header.
    Bytes comm;
    PutBE(comm, 2, 2);
    PutBE(comm, 100, 4);
    PutBE(comm, 16, 2);
    PutExtended(comm, rate);
    comm.insert(comm.end(), {'s', 'o', 'w', 't', 0, 0});
    // The body opens with the AIFC form type and an FVER chunk with a four-byte payload, before
    // COMM and SSND.
    Bytes body = {'A', 'I', 'F', 'C', 'F', 'V', 'E', 'R', 0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40};
    body.insert(body.end(), {'C', 'O', 'M', 'M'});
    PutBE(body, comm.size(), 4);
    body.insert(body.end(), comm.begin(), comm.end());
    body.insert(body.end(), {'S', 'S', 'N', 'D'});
    // The SSND size counts its two leading 4-byte fields, left zero, plus 400 sample bytes: 100
    // frames × 2 channels × 2 bytes.
    PutBE(body, 8 + 400, 4);
    body.resize(body.size() + 8 + 400, 0);
    Bytes file = {'F', 'O', 'R', 'M'};
    // The FORM size is the body length only, without the 8 bytes of the FORM header itself.
    PutBE(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Dereferences the reader, its metadata and the field's string with no null checks, so the reader
// must carry metadata for that field.
std::wstring ReaderMetaText(CAudioFileReadBase* reader, int field)
{
    return reader->GetMetaDataPtr()->GetStringPtr(field)->GetReadPtrWChar();
}

// Write and m_folder, used below, come from rifftest::FolderTest; this subclass adds nothing of
// its own.
class VextalFileUtilTest : public rifftest::FolderTest
{
};
} // namespace

// Which class opens a file, by extension and then by content.
TEST_F(VextalFileUtilTest, ReaderByExtension)
{
    // A null reader means the factory must return null; otherwise the object's dynamic type must
    // equal *reader and its format id must equal formatId.
    struct Case
    {
        const char* name;
        Bytes content;
        const std::type_info* reader; // null: no reader
        const char* formatId;
    };
    const Case cases[] = {
        {"Song.wav", Wav(44100), &typeid(CWavFileRead), "WAV"},
        // The extension is compared in lower case.
        {"Song.WAV", Wav(44100), &typeid(CWavFileRead), "WAV"},
        // No extension: every reader is tried in turn.
        {"Song", Wav(44100), &typeid(CWavFileRead), "WAV"},
        {"SowtNoExtension", AifcSowt(44100), &typeid(CAifcSowtFileRead), "AIFF"},
        // The plain AIFF reader refuses an AIFC file; the second one opens it.
        {"Sowt.aif", AifcSowt(48000), &typeid(CAifcSowtFileRead), "AIFF"},
        {"Sowt.AIFF", AifcSowt(48000), &typeid(CAifcSowtFileRead), "AIFF"},
        // Only the extension's readers are asked.
        {"Song.ogg", Wav(44100), nullptr, nullptr},
        {"WavContent.aif", Wav(44100), nullptr, nullptr},
        {"SowtContent.wav", AifcSowt(44100), nullptr, nullptr},
        {"Empty.wav", Bytes(), nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The true passed to the factory is the noCdText flag shown in AudioCdPaths; it makes no
        // difference for these plain files.
        const std::wstring path = Write(c.name, c.content);
        std::unique_ptr<CAudioFileReadBase> reader(
            VextalFileUtil::CreateAudioFileReadObjectNoLimit(path.c_str(), true));
        if (c.reader == nullptr)
        {
            EXPECT_EQ(reader, nullptr);
            continue;
        }
        ASSERT_NE(reader, nullptr);
        // Binding to a reference first lets typeid see the polymorphic object and give its dynamic
        // type, not CAudioFileReadBase.
        const auto& readerObject = *reader;
        EXPECT_EQ(typeid(readerObject), *c.reader);
        EXPECT_STREQ(reader->GetFormatUniqueID(), c.formatId);
        EXPECT_EQ(reader->GetNumSamples(), 100);
    }

    // A null path, an empty path, and a path to a file that does not exist all give null, the last
    // one through the limited variant.
    EXPECT_EQ(VextalFileUtil::CreateAudioFileReadObjectNoLimit(nullptr, true), nullptr);
    EXPECT_EQ(VextalFileUtil::CreateAudioFileReadObjectNoLimit(L"", true), nullptr);
    EXPECT_EQ(VextalFileUtil::CreateAudioFileReadObject(Wide(m_folder / "missing.wav").c_str(), true),
              nullptr);
}

// Rates above 96000 Hz are refused by the limited variant only.
TEST_F(VextalFileUtilTest, LimitedVariantRefusesHighRates)
{
    // 96000 sits on the limit and opens; 176400 is the first rate above it, so the cases bracket
    // the boundary for both WAV and AIFC.
    const struct
    {
        const char* name;
        Bytes content;
        bool limitedOpens;
    } cases[] = {
        {"r96.wav", Wav(96000), true},      {"r176.wav", Wav(176400), false},
        {"r192.wav", Wav(192000), false},   {"r192.aif", AifcSowt(192000), false},
        {"r44.aif", AifcSowt(44100), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring path = Write(c.name, c.content);
        std::unique_ptr<CAudioFileReadBase> any(
            VextalFileUtil::CreateAudioFileReadObjectNoLimit(path.c_str(), true));
        // The unlimited variant opens every case, so a refusal by the limited variant comes from
        // the rate alone.
        EXPECT_NE(any, nullptr);
        std::unique_ptr<CAudioFileReadBase> limited(
            VextalFileUtil::CreateAudioFileReadObject(path.c_str(), true));
        EXPECT_EQ(limited != nullptr, c.limitedOpens);
    }
}

// Compressed files through the decoder; lossless ones are refused by the
// limited variant.
TEST_F(VextalFileUtilTest, CompressedFiles)
{
    if (!rifftest::HaveTool("ffmpeg") || !CQuickTimeFileRead::IsQuickTimeInstalled())
        GTEST_SKIP() << "ffmpeg and the decoder libraries are needed";
    // ffmpeg writes each output file into the test folder under the case's name; the trailing
    // slash joins folder and name.
    const std::string dir = m_folder.Path().string() + "/";
    const struct
    {
        const char* name;
        std::string codec;
        const char* formatId;
        bool limitedOpens;
    } cases[] = {
        {"aac.m4a", "-c:a aac -b:a 128k", "AAC", true},
        {"AAC.M4A", "-c:a aac -b:a 128k", "AAC", true},
        {"song.mp3", "-c:a libmp3lame -b:a 128k", "MP3", true},
        {"alac.m4a", "-c:a alac", "ALAC", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunFfmpeg(Tone(44100) + " " + c.codec + " '" + dir + c.name + "'"));
        const std::wstring path = Wide(m_folder / c.name);
        std::unique_ptr<CAudioFileReadBase> any(
            VextalFileUtil::CreateAudioFileReadObjectNoLimit(path.c_str(), true));
        ASSERT_NE(any, nullptr);
        const auto& anyObject = *any;
        // Lossy and lossless compressed files alike come back as CQuickTimeFileRead; only the
        // format id tells AAC, MP3 and ALAC apart.
        EXPECT_EQ(typeid(anyObject), typeid(CQuickTimeFileRead));
        EXPECT_STREQ(any->GetFormatUniqueID(), c.formatId);
        std::unique_ptr<CAudioFileReadBase> limited(
            VextalFileUtil::CreateAudioFileReadObject(path.c_str(), true));
        // ALAC is the lossless case and the only one the limited variant refuses.
        EXPECT_EQ(limited != nullptr, c.limitedOpens);
    }

    // A compressed file without an extension is found by content.
    std::filesystem::copy_file(m_folder / "song.mp3", m_folder / "song");
    // "song" has no extension, so every reader is tried in turn and the MP3 bytes are recognised
    // by content.
    std::unique_ptr<CAudioFileReadBase> bare(
        VextalFileUtil::CreateAudioFileReadObject(Wide(m_folder / "song").c_str(), true));
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->GetFormatUniqueID(), "MP3");
    // The extension of a decodable file decides: a ".wav" holding MP3 is not
    // handed to the decoder.
    std::filesystem::copy_file(m_folder / "song.mp3", m_folder / "mp3.wav");
    EXPECT_EQ(VextalFileUtil::CreateAudioFileReadObject(Wide(m_folder / "mp3.wav").c_str(), true), nullptr);
}

// Disc images named by their cue sheet, their tracks, and ".cda" pointers.
TEST_F(VextalFileUtilTest, AudioCdPaths)
{
    cdtest::Image image;
    // Track 2 starts at sector 100 of 150, so it spans 150 − 100 = 50 sectors, and the whole disc
    // spans 150.
    image.tracks = {{"AUDIO", 0, -1, "First"}, {"AUDIO", 100, -1, "Second"}};
    image.sectors = 150;
    image.title = "Album";
    // WriteImage writes disc.cue and its disc.bin image and returns the cue path; later steps
    // remove and rewrite the .bin.
    const std::filesystem::path cue = cdtest::WriteImage(m_folder.Path(), "disc", image);

    // The volume path ends in ".cue" yet is a CD.
    std::unique_ptr<CAudioFileReadBase> disc(
        VextalFileUtil::CreateAudioFileReadObject(Wide(cue).c_str(), false));
    ASSERT_NE(disc, nullptr);
    const auto& discObject = *disc;
    EXPECT_EQ(typeid(discObject), typeid(CAudioCDRead));
    EXPECT_STREQ(disc->GetFormatUniqueID(), "CD");
    EXPECT_EQ(disc->GetNumSamples(), 150 * cdtest::kFramesPerSector);
    EXPECT_EQ(ReaderMetaText(disc.get(), CAudioMetaData::kAlbum), L"Album");

    // noCdText leaves the song information empty.
    std::unique_ptr<CAudioFileReadBase> plain(
        VextalFileUtil::CreateAudioFileReadObject(Wide(cue).c_str(), true));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(ReaderMetaText(plain.get(), CAudioMetaData::kAlbum), L"");

    // A track path has no extension.
    const std::wstring track = Wide(cue) + L"/Track 02";
    std::unique_ptr<CAudioFileReadBase> second(
        VextalFileUtil::CreateAudioFileReadObject(track.c_str(), true));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetNumSamples(), 50 * cdtest::kFramesPerSector);

    // A cue sheet whose image is missing opens nothing.
    std::filesystem::remove(m_folder / "disc.bin");
    EXPECT_EQ(VextalFileUtil::CreateAudioFileReadObject(Wide(cue).c_str(), true), nullptr);
    // Restores disc.bin so the .cda pointers below find their disc.
    cdtest::WriteImage(m_folder.Path(), "disc", image);

    // A ".cda" pointer to track 2 (sector 100), with and without its
    // extension: without, every other reader refuses it first. It always
    // reads CD-Text.
    Bytes fmt(24, 0);
    // Byte 2 holds the track number 2 and byte 8 the starting sector 100, as the comment above
    // states; the RIFF form type is "CDDA".
    fmt[0] = 1;
    fmt[2] = 2;
    fmt[8] = 100;
    const Bytes cda = rifftest::Riff({rifftest::Chunk("fmt ", fmt)}, "CDDA");
    for (const char* name : {"Track02.cda", "Track02"})
    {
        SCOPED_TRACE(name);
        const std::wstring path = Write(name, cda);
        std::unique_ptr<CAudioFileReadBase> reader(
            VextalFileUtil::CreateAudioFileReadObject(path.c_str(), true));
        ASSERT_NE(reader, nullptr);
        const auto& readerObject = *reader;
        EXPECT_EQ(typeid(readerObject), typeid(CCdaFileRead));
        // The pointer covers track 2 alone: 50 sectors. Its title "Second" shows CD-Text was read
        // even though noCdText is true.
        EXPECT_EQ(reader->GetNumSamples(), 50 * cdtest::kFramesPerSector);
        EXPECT_EQ(ReaderMetaText(reader.get(), CAudioMetaData::kTitle), L"Second");
    }
}

// Writers by id: each returned writer is open and its file reads back.
TEST_F(VextalFileUtilTest, WriterById)
{
    // The AAC writer needs the decoder libraries; without them its cases are skipped, not failed.
    const bool haveAac = CQuickTimeFileRead::IsQuickTimeInstalled();
    const struct
    {
        const char* id;
        const char* formatId; // null: no writer
        uint16_t bits;
    } cases[] = {
        {"wav", "WAV", 16},   {"WAVE", "WAV", 24}, {"aif", "AIFF", 16},   {"AIFF", "AIFF", 24},
        {"aac", "AAC", 24},   {"AAC", "AAC", 24},  {"mp3", nullptr, 16},  {"alac", nullptr, 16},
        {"ogg", nullptr, 16}, {"", nullptr, 16},   {"wav ", nullptr, 16},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        if (c.formatId != nullptr && std::string(c.formatId) == "AAC" && !haveAac)
            continue;
        // Ids that have an extension give names such as out0.wav. Ids without one, such as "ogg",
        // "" and "wav ", give out8.x and so on, so every target still has an extension.
        const std::wstring ext = VextalFileUtil::FormatUniqueIDToFileExtension(c.id);
        const std::filesystem::path path =
            m_folder / ("out" + std::to_string(n++) + (ext.empty() ? ".x" : ""));
        const std::wstring target = Wide(path) + ext;
        std::unique_ptr<CAudioFileWriteBase> writer(
            VextalFileUtil::CreateAudioFileWriteObject(target.c_str(), c.id, 44100, c.bits, 2, 0));
        if (c.formatId == nullptr)
        {
            EXPECT_EQ(writer, nullptr);
            // The folder must still be empty: a refused id creates no file. This holds only
            // because each accepted case deletes its file at the end of the loop.
            EXPECT_TRUE(rifftest::FolderEntries(m_folder.Path()).empty());
            continue;
        }
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(writer->IsFileOpen());
        EXPECT_STREQ(writer->GetFormatUniqueID(), c.formatId);
        // 4410 frames is 0.1 s at 44100 Hz. The 0.5 amplitude keeps the planar float sine well
        // inside full scale.
        std::vector<float> left(4410), right(4410);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0627f);
        float* bufs[2] = {left.data(), right.data()};
        EXPECT_EQ(writer->WriteAudioData(bufs, 4410), 4410u);
        EXPECT_TRUE(writer->CloseFile());
        // Destroying the writer before the reader opens makes sure nothing still holds the file.
        writer.reset();

        std::unique_ptr<CAudioFileReadBase> reader(
            VextalFileUtil::CreateAudioFileReadObject(target.c_str(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_STREQ(reader->GetFormatUniqueID(), c.formatId);
        EXPECT_EQ(reader->GetSampleRate(), 44100u);
        EXPECT_EQ(reader->GetNumChannels(), 2u);
        EXPECT_EQ(reader->GetNumSamples(), 4410);
        reader.reset();
        std::filesystem::remove(target);
    }

    // A writer that cannot open is destroyed and creates nothing.
    const std::wstring missing = Wide(m_folder / "no folder" / "out.wav");
    EXPECT_EQ(VextalFileUtil::CreateAudioFileWriteObject(missing.c_str(), "wav", 44100, 16, 2, 0), nullptr);
    const std::wstring aiff = Wide(m_folder / "rate.aif");
    // 22050 Hz is absent from the AIFF rates that WriterOptions expects, so the writer is refused.
    EXPECT_EQ(VextalFileUtil::CreateAudioFileWriteObject(aiff.c_str(), "aiff", 22050, 16, 2, 0), nullptr);
    EXPECT_EQ(VextalFileUtil::CreateAudioFileWriteObject(L"", "wav", 44100, 16, 2, 0), nullptr);
    EXPECT_EQ(VextalFileUtil::CreateAudioFileWriteObject(aiff.c_str(), nullptr, 44100, 16, 2, 0), nullptr);
    // None of the refused writers, including the one whose folder is missing, left a file behind.
    EXPECT_TRUE(rifftest::FolderEntries(m_folder.Path()).empty());
}

// A file at any path the system allows, up to 4,095 bytes long, with a
// folder name of 255 bytes at each step and a file name of 255 bytes, is
// written and read whole: its samples exactly, its song information, its
// markers (WAV) and the picture it embeds from a file at such a path, and the
// reader names the file by its whole path (which the song keeps).
TEST_F(VextalFileUtilTest, EveryPathTheSystemAllowsIsWrittenAndReadWhole)
{
    // These 18 bytes are written as the cover file and must come back unchanged from the embedded
    // picture.
    const Bytes picture = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5, 6, 7};
    int n = 0;
    for (const vxtest::PathLength& length : vxtest::PathLengthsToTry())
    {
        for (const char* format : {"wav", "aiff"})
        {
            SCOPED_TRACE(testing::Message() << format << ", " << length);
            const std::string ext = format == std::string("wav") ? ".wav" : ".aif";
            // Each length and format gets its own numbered base folder, so the deep paths built
            // below never collide.
            const std::filesystem::path base = m_folder / std::to_string(n++);
            std::filesystem::create_directory(base);
            const std::filesystem::path song = vxtest::MakeDeepPath(base, length, ext);
            // MakeDeepPath must produce a path of exactly the requested byte length; otherwise the
            // case tests some other length.
            ASSERT_EQ(song.string().size(), length.pathBytes);
            const std::filesystem::path cover =
                song.parent_path() / vxtest::NameOfBytes(length.nameBytes, ".jpg");
            rifftest::WriteBytes(cover, picture);

            // The product is computed in size_t and shifted by 16, and the cast keeps the low 32
            // bits. Each sample is therefore the product's low 16 bits in the upper half with
            // zeros below: a value a 16-bit file holds exactly, so the read-back can be compared
            // for equality. The second channel uses another multiplier and an offset of 5 so the
            // channels differ.
            std::vector<std::vector<int32_t>> samples(2, std::vector<int32_t>(3000));
            for (size_t i = 0; i < samples[0].size(); ++i)
            {
                samples[0][i] = static_cast<int32_t>((i * 7919u) << 16);
                samples[1][i] = static_cast<int32_t>((i * 104729u + 5) << 16);
            }
            std::vector<int32_t*> in = {samples[0].data(), samples[1].data()};
            std::unique_ptr<CAudioFileWriteBase> writer(
                VextalFileUtil::CreateAudioFileWriteObject(Wide(song).c_str(), format, 44100, 16, 2, 0));
            ASSERT_NE(writer, nullptr);
            writer->GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kTitle)->SetString("Deep Song", -1, false);
            writer->GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kArtist)->SetString("Far Down", -1, false);
            writer->GetMetaDataPtr()->SetAttachedPicture(Wide(cover).c_str());
            // The marker lies at frame 1000, given in seconds: 1000 / 44100 ≈ 0.0227 s.
            writer->GetMarkerPtr()->Add(1000.0 / 44100);
            ASSERT_EQ(writer->WriteAudioData(in.data(), 3000), 3000u);
            ASSERT_TRUE(writer->CloseFile());
            writer.reset();

            std::unique_ptr<CAudioFileReadBase> reader(
                VextalFileUtil::CreateAudioFileReadObject(Wide(song).c_str(), true));
            ASSERT_NE(reader, nullptr);
            // The reader reports the whole long path unchanged, not a shortened form.
            EXPECT_EQ(reader->GetFileName(), Wide(song));
            ASSERT_EQ(reader->GetNumSamples(), 3000);
            std::vector<std::vector<int32_t>> out(2, std::vector<int32_t>(3000));
            std::vector<int32_t*> outPtrs = {out[0].data(), out[1].data()};
            EXPECT_EQ(reader->ReadAudioData(outPtrs.data(), 3000, 0), 3000u);
            EXPECT_EQ(out, samples);
            EXPECT_EQ(ReaderMetaText(reader.get(), CAudioMetaData::kTitle), L"Deep Song");
            EXPECT_EQ(ReaderMetaText(reader.get(), CAudioMetaData::kArtist), L"Far Down");
            // AIFF files carry no markers.
            if (ext == ".wav")
            {
                ASSERT_EQ(reader->GetMarkerPtr()->GetNumMarkers(), 1);
                // The 1e-3 s tolerance is about 44 frames at 44100 Hz.
                EXPECT_NEAR(reader->GetMarkerPtr()->GetMarkerTimeSecond(0), 1000.0 / 44100, 1e-3);
            }
            // Of the two formats tried here, only AIFF ids pass CanEmbedPicture, as its table test
            // shows, so the WAV song's picture is not checked.
            if (VextalFileUtil::CanEmbedPicture(format))
            {
                // Once embedded, the picture is reported as coming from the song file itself, not
                // from the cover file it was copied from.
                EXPECT_EQ(reader->GetMetaDataPtr()->GetAttachedPictureFilePath(), Wide(song));
                ASSERT_EQ(reader->GetAttachedPictureSize(), picture.size());
                Bytes embedded(picture.size());
                EXPECT_EQ(
                    reader->ReadAttachedPicture(embedded.data(), static_cast<uint32_t>(embedded.size())),
                    picture.size());
                EXPECT_EQ(embedded, picture);
            }
        }
    }
}

// Ids match regardless of case, and several ids share one extension. Ids with no file extension,
// such as CD, unknown ids, empty ids and null all give an empty string.
TEST(VextalFileUtilTables, FormatIdToExtension)
{
    const struct
    {
        const char* id;
        const wchar_t* ext;
    } cases[] = {
        {"WAV", L".wav"},    {"wave", L".wav"},  {"BWF", L".wav"},   {"aif", L".aif"}, {"AIFF", L".aif"},
        {"dsdiff", L".dff"}, {"DFF", L".dff"},   {"dsf", L".dsf"},   {"wsd", L".wsd"}, {"FLAC", L".flac"},
        {"wma", L".wma"},    {"WMA-L", L".wma"}, {"wma-p", L".wma"}, {"MP3", L".mp3"}, {"aac", L".m4a"},
        {"ALAC", L".m4a"},   {"CD", L""},        {"ogg", L""},       {"", L""},        {nullptr, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id != nullptr ? c.id : "(null)");
        wchar_t out[8];
        // Filling the buffer with '#' shows any missing terminator. The call must also return the
        // same buffer pointer it was given.
        std::fill(std::begin(out), std::end(out), L'#');
        EXPECT_EQ(VextalFileUtil::FormatUniqueIDToFileExtension(c.id, out, 8), out);
        EXPECT_STREQ(out, c.ext);
        EXPECT_EQ(VextalFileUtil::FormatUniqueIDToFileExtension(c.id), c.ext);
    }

    // A short buffer keeps the terminator; a size of 0 writes nothing.
    wchar_t small[4] = {L'#', L'#', L'#', L'#'};
    // A four-character buffer holds three characters and the terminator, so ".flac" comes out as
    // ".fl".
    VextalFileUtil::FormatUniqueIDToFileExtension("flac", small, 4);
    EXPECT_STREQ(small, L".fl");
    wchar_t none[1] = {L'#'};
    VextalFileUtil::FormatUniqueIDToFileExtension("wav", none, 0);
    EXPECT_EQ(none[0], L'#');
}

TEST(VextalFileUtilTables, CanEmbedPicture)
{
    EXPECT_TRUE(VextalFileUtil::CanEmbedPicture("AIFF"));
    EXPECT_TRUE(VextalFileUtil::CanEmbedPicture("aif"));
    // "aiffx" shows that the id must match exactly, not merely begin with "aiff".
    for (const char* id : {"wav", "WAVE", "aac", "mp3", "alac", "", "aiffx"})
        EXPECT_FALSE(VextalFileUtil::CanEmbedPicture(id)) << id;
    EXPECT_FALSE(VextalFileUtil::CanEmbedPicture(nullptr));
}

TEST(VextalFileUtilTables, WriterOptions)
{
    using R = std::vector<uint32_t>;
    using U = std::vector<uint16_t>;
    using Q = std::vector<int>;
    const R pcmRates = {44100, 48000, 88200, 96000, 176400, 192000};
    // Stereo AAC offers bit rates from 64000 to 320000. Mono starts lower, at 32000, and stops at
    // 256000.
    const Q stereoAac = {64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000};
    const Q monoAac = {32000,  40000,  48000,  56000,  64000,  80000, 96000,
                       112000, 128000, 160000, 192000, 224000, 256000};
    const struct
    {
        const char* id;
        uint16_t channels;
        U numChannels;
        U bits;
        R rates;
        Q quality;
    } cases[] = {
        {"wav", 2, {1, 2}, {16, 24, 32}, pcmRates, {}},
        {"WAVE", 1, {1, 2}, {16, 24, 32}, pcmRates, {}},
        {"aiff", 2, {1, 2}, {16, 24}, pcmRates, {}},
        {"AIF", 1, {1, 2}, {16, 24}, pcmRates, {}},
        {"aac", 2, {1, 2}, {24}, {44100, 48000}, stereoAac},
        {"AAC", 1, {1, 2}, {24}, {44100, 48000}, monoAac},
        {"aac", 6, {1, 2}, {24}, {44100, 48000}, stereoAac},
        // Formats without a writer are offered nothing.
        {"mp3", 2, {}, {}, {}, {}},
        {"alac", 2, {}, {}, {}, {}},
        {"ogg", 2, {}, {}, {}, {}},
        {"", 2, {}, {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.channels));
        // WAV offers 32 bits but AIFF only 16 and 24, and AAC only 24 bits at 44100 or 48000 Hz.
        EXPECT_EQ(VextalFileUtil::GetPossibleNumChannels(c.id), c.numChannels);
        EXPECT_EQ(VextalFileUtil::GetPossibleBitsPerSamples(c.id, c.channels, 44100), c.bits);
        EXPECT_EQ(VextalFileUtil::GetPossibleSampleRates(c.id, c.channels), c.rates);
        EXPECT_EQ(VextalFileUtil::GetPossibleQualityOptions(c.id, c.channels, 44100, 24), c.quality);
    }
    EXPECT_TRUE(VextalFileUtil::GetPossibleNumChannels(nullptr).empty());
}

// The reader matches the tag's version.
TEST_F(VextalFileUtilTest, ID3v2ReaderByVersion)
{
    // The header is "ID3", the major version, a zero revision and zero flags, then a four-byte
    // size. The frame is under 128 bytes, so its size fits in the last byte whether the size is
    // read as syncsafe or not.
    const auto tag = [](uint8_t major)
    {
        // A tag of one title frame behind 4 bytes of something else.
        Bytes b = {'x', 'x', 'x', 'x', 'I', 'D', '3', major, 0, 0};
        Bytes frame;
        // Version 2.2 frames have a three-character id and a three-byte size. The payload is 3
        // bytes: text encoding 0 followed by "Hi".
        if (major == 2)
            frame = {'T', 'T', '2', 0, 0, 3, 0, 'H', 'i'};
        else
            frame = {'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0, 'H', 'i'};
        b.insert(b.end(), {0, 0, 0, static_cast<uint8_t>(frame.size())});
        b.insert(b.end(), frame.begin(), frame.end());
        return b;
    };
    const struct
    {
        uint8_t major;
        const std::type_info* reader;
    } cases[] = {{2, &typeid(CID3v2Read)}, {3, &typeid(CID3v2_3Read)}, {4, &typeid(CID3v2_4Read)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.major));
        const std::wstring path = Write("tag" + std::to_string(c.major), tag(c.major));
        // An offset of 4, the count of bytes before the tag, finds it; offset 0 lands on "xxxx"
        // and gives null.
        std::unique_ptr<CID3v2Read> reader(VextalFileUtil::CreateID3v2ReadObject(path.c_str(), 4));
        ASSERT_NE(reader, nullptr);
        const auto& readerObject = *reader;
        EXPECT_EQ(typeid(readerObject), *c.reader);
        // The version packs the major number in its high byte, so shifting by 8 recovers 2, 3 or
        // 4.
        EXPECT_EQ(reader->GetID3v2Version() >> 8, c.major);
        EXPECT_EQ(VextalFileUtil::CreateID3v2ReadObject(path.c_str(), 0), nullptr);
    }
    EXPECT_EQ(VextalFileUtil::CreateID3v2ReadObject(Wide(m_folder / "missing").c_str(), 0), nullptr);
}
