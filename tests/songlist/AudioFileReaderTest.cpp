#include "src/songlist/AudioFileReader.h"

#include "src/songlist/TrackInfo.h"

#include "tests/support/LongPaths.h"
#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using songlisttest::TempFolder;
using songlisttest::Wide;
using Vextal::TrackInfo;

// A file added from any path the system allows, up to 4,095 bytes and with
// a name of up to 255 bytes, gives its song: named after the file, its file
// named by the whole path, its format data and markers read, and loaded
// again from that path.
TEST(AudioFileReader, ASongIsAddedFromAnyPathTheSystemAllows)
{
    TempFolder folder;
    int n = 0;
    for (const vxtest::PathLength& length : vxtest::PathLengthsToTry())
    {
        SCOPED_TRACE(testing::Message() << length);
        const std::filesystem::path base = folder / std::to_string(n++);
        std::filesystem::create_directory(base);
        const std::filesystem::path path = vxtest::MakeDeepPath(base, length, ".wav");
        ASSERT_EQ(path.string().size(), length.pathBytes);
        ASSERT_TRUE(songtest::WriteRampWav(path, 3000, 44100, 2, 1, {0.01}));

        Vextal::AudioFileReader reader(juce::String(path.string()));
        ASSERT_TRUE(reader.isReady());
        std::unique_ptr<TrackInfo> song = reader.next();
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->getText(TrackInfo::kSongName).toStdString(), path.stem().string());
        juce::Array<CPlaylistFile*> files;
        song->getAllFiles(files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(std::wstring(files[0]->GetFilePath()), Wide(path));
        EXPECT_EQ(song->getNumSamples(), 3000);
        EXPECT_EQ(song->getMarkers()->GetNumMarkers(), 1);
        EXPECT_TRUE(song->reload(false));
        EXPECT_TRUE(song->isPresent());
    }
}
