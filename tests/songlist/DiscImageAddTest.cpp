// Disc images added as songs: their sectors come from the data file their cue
// sheet names.

#include "src/songlist/AddSongAction.h"
#include "src/songlist/TrackInfo.h"

#include "common/file/CSongRead.h"
#include "tests/common/disc/CdTestImages.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace hosttest;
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
