// Disc images added as songs: their sectors come from the data file their cue
// sheet names, and a data file that cannot be read is told by its name.

#include "src/songlist/AddSongAction.h"
#include "src/songlist/AddSongWorker.h"
#include "src/songlist/TrackInfo.h"

#include "common/file/CSongRead.h"
#include "library/vextal_juce/CZJEResource.h"
#include "tests/common/disc/CdTestImages.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace hosttest;
using Reason = Vextal::AddSongWorker::FailReason;
namespace fs = std::filesystem;

namespace
{
class DiscImageAddTest : public SonglistHostTest
{
protected:
    juce::String Path(const std::string& name) const { return juce::String((m_folder / name).string()); }

    // Adds the paths and lets the add tell its failures; whether it added
    // any song.
    bool Add(const juce::StringArray& paths)
    {
        const bool added =
            m_commands->stackActionInUndoList(new Vextal::AddSongAction(*m_host, paths), true, "Add");
        EXPECT_TRUE(uitest::Drain());
        return added;
    }

    // Whether count songs from first read as the frames of the disc from
    // its start, song after song.
    ::testing::AssertionResult SongsReadAsTheDisc(int first, int count)
    {
        int64_t discFrame = 0;
        for (int i = first; i < first + count; ++i)
        {
            CSongRead reader;
            bool replaced = false;
            if (!m_host->GetSong(i)->loadSong(&reader, false, &replaced))
                return ::testing::AssertionFailure() << "song " << i << " does not open";
            const int64_t frames = reader.GetNumSamples();
            std::vector<int32_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
            int32_t* bufs[2] = {left.data(), right.data()};
            if (reader.ReadAudioData(bufs, static_cast<uint32_t>(frames), 0) != static_cast<uint32_t>(frames))
                return ::testing::AssertionFailure() << "song " << i << " reads short";
            for (int64_t f = 0; f < frames; ++f, ++discFrame)
            {
                if (left[static_cast<size_t>(f)] != cdtest::Left32(discFrame) ||
                    right[static_cast<size_t>(f)] != cdtest::Right32(discFrame))
                    return ::testing::AssertionFailure() << "song " << i << " differs at frame " << f;
            }
        }
        return ::testing::AssertionSuccess();
    }
};
} // namespace

// A disc image whose cue sheet names a data file of another name gives its
// tracks as songs, given itself or found in an added folder; they read as the
// disc, and a songlist saved with them opens again with them present.
TEST_F(DiscImageAddTest, AnImageWhoseSheetNamesAnotherDataFileGivesItsSongs)
{
    cdtest::Image image;
    image.tracks = {{"AUDIO", 0}, {"AUDIO", 40}};
    image.sectors = 100;
    image.dataFile = "track.bin";
    fs::create_directories(m_folder / "Album");
    const fs::path cue = cdtest::WriteImage(m_folder / "Album", "disc", image);
    const fs::path other = m_folder / "Other";
    fs::create_directories(other);
    fs::copy_file(cue, other / "disc.cue");
    fs::copy_file(m_folder / "Album" / "track.bin", other / "track.bin");

    ASSERT_TRUE(Add({juce::String(cue.string())}));
    ASSERT_EQ(m_host->GetNumSongs(), 2) << "given itself";
    EXPECT_TRUE(SongsReadAsTheDisc(0, 2));
    ASSERT_TRUE(Add({juce::String(other.string())}));
    ASSERT_EQ(m_host->GetNumSongs(), 4) << "found in a folder";
    EXPECT_TRUE(SongsReadAsTheDisc(2, 2));
    EXPECT_TRUE(m_dialogs->getShownBoxes().empty());

    const juce::File list(Path("discs.vxsl"));
    m_dialogs->chooseNext({list});
    ASSERT_TRUE(m_host->SaveProject(false));
    DropCommands();
    MakeHost();
    MakeCommands();
    ASSERT_TRUE(m_host->OpenProject(list, true));
    ASSERT_EQ(m_host->GetNumSongs(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(m_host->GetSong(i)->isPresent()) << i;
    EXPECT_TRUE(SongsReadAsTheDisc(0, 2));
    EXPECT_TRUE(SongsReadAsTheDisc(2, 2));
}

// A disc image's cue sheet whose data file is missing, is no regular file or
// is one of several is told so, naming the data file, given itself or found
// in an added folder; it is never called a file that is not audio.
TEST_F(DiscImageAddTest, AnImageWhoseDataFileCannotBeReadIsToldByIt)
{
    fs::create_directories(m_folder / "Found");
    const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    std::ofstream(m_folder / "Lost Disc.cue") << "FILE \"album.bin\" BINARY\n" << track;
    std::ofstream(m_folder / "Found" / "disc.cue") << "FILE \"pipe.bin\" BINARY\n" << track;
    ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, m_folder / "Found" / "pipe.bin"));
    std::ofstream(m_folder / "Found" / "split.cue")
        << "FILE \"one.bin\" BINARY\n"
        << track << "FILE \"two.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    for (const char* name : {"one.bin", "two.bin"})
        std::ofstream(m_folder / "Found" / name) << std::string(cdtest::kBytesPerSector * 10, '\0');

    EXPECT_FALSE(Add({Path("Lost Disc.cue"), Path("Found")}));
    EXPECT_EQ(m_host->GetNumSongs(), 0);
    ASSERT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    EXPECT_EQ(m_dialogs->getShownBoxes()[0].detail,
              "disc.cue: its disc image's data file \"pipe.bin\" is not a regular file\n"
              "split.cue: its disc image's tracks lie in several data files; only an image in one data file "
              "is read\n"
              "Lost Disc.cue: its disc image's data file \"album.bin\" is missing");
}

// The reasons of a disc image's data file name it, in both languages, its
// bytes that are not UTF-8 as "?".
TEST(DiscImageAddText, TheDataFileIsNamedWithItsCause)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const std::vector<Vextal::AddSongWorker::FailedPath> failed = {
        {"/x/a.cue", Reason::kImageDataMissing, {}, "album.bin"},
        {"/x/b.cue", Reason::kImageDataNotRegularFile, {}, "data/pipe.bin"},
        {"/x/c.cue", Reason::kImageDataNotReadable, {}, juce::String::fromUTF8("caf\xEF\xBF\xBD.bin")},
        {"/x/d.cue", Reason::kImageInSeveralFiles},
    };
    const struct
    {
        const char* language;
        const char* detail;
    } cases[] = {
        {"en",
         "a.cue: its disc image's data file \"album.bin\" is missing\n"
         "b.cue: its disc image's data file \"data/pipe.bin\" is not a regular file\n"
         "c.cue: its disc image's data file \"caf?.bin\" cannot be opened\n"
         "d.cue: its disc image's tracks lie in several data files; only an image in one data file is read"},
        {"ja", "a.cue：ディスクイメージのデータファイル「album.bin」がありません\n"
               "b.cue：ディスクイメージのデータファイル「data/pipe.bin」が通常のファイルではありません\n"
               "c.cue：ディスクイメージのデータファイル「caf?.bin」を開けません\n"
               "d.cue：ディスクイメージのトラックが複数のデータファイルに分かれています。データファイルが 1 "
               "つのイメージだけを読み込めます"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        const uitest::ScopedLanguage language(c.language);
        CZJEResource resource;
        const ScopedSingletonInstance<CZJEResource> resources(&resource);
        EXPECT_EQ(Vextal::AddSongAction::describeFailures(failed),
                  juce::String(juce::CharPointer_UTF8(c.detail)));
    }
}
