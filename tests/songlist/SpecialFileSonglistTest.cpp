#include "src/songlist/AddSongAction.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/ScriptedDialogPresenter.h"
#include "src/songlist/SonglistFile.h"

#include "common/file/linux/CFfmpegAudioDecoder.h"
#include "common/file/linux/CMp3StreamScanner.h"
#include "library/vextal_juce/CZJEResource.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/HostTestSupport.h"
#include "tests/support/MemoryWatchdog.h"
#include "tests/support/OpenWatchdog.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace hosttest;
using Vextal::CommandManager;
using Vextal::TrackInfo;
using vxtest::ESpecialFile;
namespace fs = std::filesystem;

namespace
{
// The host as the application opens songlists: its undo stack, scripted
// dialogs and the interface's texts.
class SpecialFileSonglistTest : public SonglistHostTest
{
protected:
    juce::File File(const fs::path& path) const { return juce::File(path.string()); }

    // A record of a WAV song whose file is then given the path of target.
    std::unique_ptr<TrackInfo> SongAt(const fs::path& target, const std::string& name)
    {
        auto song = songlisttest::SongOf(WriteSong("source-" + name + ".wav", 2205), name);
        EXPECT_NE(song, nullptr);
        if (song == nullptr)
            return nullptr;
        juce::Array<CPlaylistFile*> files;
        song->getAllFiles(files);
        for (CPlaylistFile* f : files)
            f->SetFile(Wide(target).c_str(), f->GetAbsStartSample(), f->GetAbsStopSample(), 0);
        return song;
    }
};

// A songlist whose first song is a FIFO without a writer (the song the open
// makes current and loads), whose second is a link to /dev/zero named as an
// MP3, and whose third has a FIFO named as an MP3 for its picture, opens at
// once: the special songs are missing and the picture has no bytes.
TEST_F(SpecialFileSonglistTest, SongsAndPicturesThatAreSpecialFilesAreMissing)
{
    const fs::path fifoSong = m_folder / "fifo.wav";
    const fs::path zeroSong = m_folder / "zero.mp3";
    const fs::path fifoPicture = m_folder / "cover.mp3";
    ASSERT_TRUE(vxtest::MakeSpecialFile(ESpecialFile::kFifo, fifoSong));
    ASSERT_TRUE(vxtest::MakeSpecialFile(ESpecialFile::kLinkToDevZero, zeroSong));
    ASSERT_TRUE(vxtest::MakeSpecialFile(ESpecialFile::kFifo, fifoPicture));
    std::vector<std::unique_ptr<TrackInfo>> songs;
    songs.push_back(SongAt(fifoSong, "fifo"));
    songs.push_back(SongAt(zeroSong, "zero"));
    songs.push_back(songlisttest::SongOf(WriteSong("plain.wav", 2205), "plain"));
    ASSERT_NE(songs.back(), nullptr);
    songs.back()->setAttachedPictureFilePath(File(fifoPicture).getFullPathName(), false);
    const juce::File list = File(m_folder / "special.vxsl");
    ASSERT_TRUE(Vextal::SonglistFile::write({songs[0].get(), songs[1].get(), songs[2].get()}, list));

    vxtest::OpenWatchdog watchdog({fifoSong.string(), fifoPicture.string()});
    ASSERT_TRUE(m_host->OpenProject(list, true));
    ASSERT_EQ(m_host->GetNumSongs(), 3);
    EXPECT_FALSE(m_host->GetSong(0)->isPresent());
    EXPECT_FALSE(m_host->GetSong(1)->isPresent());
    EXPECT_TRUE(m_host->GetSong(2)->isPresent());
    EXPECT_EQ(m_host->GetSong(2)->getAttachedPictureFilePath(), File(fifoPicture).getFullPathName());
    EXPECT_EQ(m_host->GetSong(2)->getAttachedPictureSize(), 0);
    // The host goes on: the third song can be made current and loads.
    m_host->SetCurPlayTrack(2, true, false);
    EXPECT_EQ(m_host->GetCurPlayTrack(0), 2);
    watchdog.Finish();
}

// A songlist that is itself a FIFO, an endless device behind a link or a
// folder is not found, as a missing one is, and the songs stay.
TEST_F(SpecialFileSonglistTest, ASonglistThatIsASpecialFileIsNotFound)
{
    AddSongs(2);
    for (const ESpecialFile kind : vxtest::AllSpecialFiles())
    {
        SCOPED_TRACE(vxtest::SpecialFileName(kind));
        const fs::path path = m_folder / "special.vxsl";
        ASSERT_TRUE(vxtest::MakeSpecialFile(kind, path));
        vxtest::OpenWatchdog watchdog({path.string()});
        const size_t boxes = m_dialogs->getShownBoxes().size();
        EXPECT_FALSE(m_host->OpenProject(File(path), true));
        ASSERT_EQ(m_dialogs->getShownBoxes().size(), boxes + 1);
        EXPECT_EQ(m_dialogs->getShownBoxes().back().message, CZJEResource::GetText("Songlist_FileNotFound"));
        EXPECT_EQ(m_host->GetNumSongs(), 2);
        watchdog.Finish();
        fs::remove(path);
    }
}

// Songs added from files that read as gigabytes are added or refused after
// a bounded part of each was read: an MP3 followed by 8 GiB of zeros (a
// preallocated or partly downloaded file) is added with the length of its
// audio, and zeros alone named as an MP3 and an MP3 name linked to
// /proc/self/pagemap add nothing. The add-songs work read the zeros without
// end, on the message thread.
TEST_F(SpecialFileSonglistTest, SongsOfEndlessFilesAreAddedOrRefusedAfterABoundedRead)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const fs::path audio = m_folder / "audio.mp3";
    if (rifftest::RunQuietly("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1"
                             " -c:a libmp3lame " +
                             audio.string()) != 0)
        GTEST_SKIP() << "ffmpeg is needed to make the test file";
    const fs::path zerosAfter = m_folder / "zeros after.mp3";
    fs::copy_file(audio, zerosAfter);
    ASSERT_TRUE(vxtest::AppendZeros(zerosAfter, 8 * vxtest::kGiB));
    const fs::path zeros = m_folder / "zeros.mp3";
    ASSERT_TRUE(vxtest::AppendZeros(zeros, 8 * vxtest::kGiB));
    const fs::path pagemap = m_folder / "pagemap.mp3";
    ASSERT_TRUE(vxtest::MakeSpecialFile(ESpecialFile::kLinkToProcFile, pagemap));
    // Each reading of the file may search the zeros once: the song is read
    // to be added and again as the current song.
    const int64_t mostRead =
        2 * (CFfmpegAudioDecoder::kStreamSearchReadBytes + CMp3StreamScanner::kMaxSyncSearch) + (1 << 20);
    // A reading that keeps what it searched would hold gigabytes: the
    // watchdog ends it at this bound instead of the test's time-out.
    const int64_t mostHeld = int64_t{768} << 20;
    const struct
    {
        fs::path path;
        int added;
    } cases[] = {{zerosAfter, 1}, {zeros, 0}, {pagemap, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.filename().string());
        const int songs = m_host->GetNumSongs();
        const int64_t before = vxtest::ProcessBytesRead();
        vxtest::MemoryWatchdog watchdog("the adding of " + c.path.filename().string(), mostHeld);
        auto* action = new Vextal::AddSongAction(*m_host, juce::StringArray(File(c.path).getFullPathName()));
        EXPECT_EQ(m_commands->stackActionInUndoList(action, true, "Add"), c.added > 0);
        watchdog.Finish();
        EXPECT_LT(vxtest::ProcessBytesRead() - before, mostRead);
        ASSERT_EQ(m_host->GetNumSongs(), songs + c.added);
        if (c.added > 0)
        {
            EXPECT_EQ(m_host->GetSong(songs)->getNumSamples(), 44100);
        }
    }
}
} // namespace
