/*
 * Tests how CAudioCDTempFileCreator stages songs as CD track files in a temporary folder: a
 * track's length and content, file names, track records, disc size, and what happens on a bad
 * folder, a failed create or write, and album removal. The Stager helper opens the disc and an
 * album, then writes each song as part of one continuous ramp through WriteRamp. The tests check
 * each track record, and read each file back, comparing it with RampThenSilence from
 * DiscBurnTestSupport. An OpenDisc, then OpenAlbum, then OpenNewTrack/WriteAudioData/CloseTrack
 * order is needed; calls made out of that order are expected to fail.
 */
#include "common/disc/CAudioCDTempFileCreator.h"

#include "tests/common/disc/DiscBurnTestSupport.h"
#include "tests/support/LongPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

using namespace disctest;
using cdtest::TempFolder;
using cdtest::Wide;

namespace
{
// One song to stage: its frame count, whether its track is closed gaplessly into the next one, and
// the silence blocks passed to OpenNewTrack.
struct StagedSong
{
    int64_t frames;
    bool closeGapless;
    uint32_t silenceBlocks;
};

// A staged file: its length in frames and how many of them are audio (the
// ramp, continuing from the previous file's audio), the rest silence.
struct StagedFile
{
    int64_t frames;
    int64_t audio;
};

// A named scenario: the songs to stage and the track files the stager is expected to produce, in
// order.
struct StagingCase
{
    const char* name;
    std::vector<StagedSong> songs;
    std::vector<StagedFile> files;
};

// Owns a temporary folder and a stager already opened on it with an album, so a test can go
// straight to staging tracks.
class Stager
{
public:
    Stager()
    {
        EXPECT_TRUE(m_stager.OpenDisc(Wide(m_folder.Path()).c_str()));
        EXPECT_TRUE(m_stager.OpenAlbum(L"Album", L"Band"));
    }

    // Stages the songs one after another as one continuous ramp.
    void Stage(const std::vector<StagedSong>& songs)
    {
        // The ramp value of the next song's first frame, so the songs' audio joins into one
        // unbroken sequence.
        int64_t first = 0;
        bool gaplessWithPrevious = false;
        for (const StagedSong& song : songs)
        {
            // Each song closes the track before it, passing that song's closeGapless flag; on the
            // first pass no track is open yet, and this close is still expected to succeed.
            ASSERT_TRUE(m_stager.CloseTrack(gaplessWithPrevious));
            ASSERT_TRUE(m_stager.OpenNewTrack(0, song.silenceBlocks));
            const auto write = [this](int32_t** f, uint32_t n) { return m_stager.WriteAudioData(f, n); };
            // An ASSERT here returns only from Stage; the test carries on and fails on its own
            // later checks.
            ASSERT_EQ(WriteRamp(write, first, song.frames), song.frames);
            first += song.frames;
            gaplessWithPrevious = song.closeGapless;
        }
        // The last song is never carried on gaplessly.
        ASSERT_TRUE(m_stager.CloseTrack(false));
    }

    CAudioCDTempFileCreator& operator*() { return m_stager; }
    CAudioCDTempFileCreator* operator->() { return &m_stager; }
    const TempFolder& Folder() const { return m_folder; }

private:
    TempFolder m_folder;
    CAudioCDTempFileCreator m_stager;
};
} // namespace

// Every track file is whole CD frames, at least four seconds unless carried
// on gaplessly, with the held frames, padding and silence where they belong,
// and the audio never cut at a join.
TEST(CAudioCDTempFileCreator, TrackFilesHoldWholeFramesPaddingSilenceAndEveryFrameOfTheAudio)
{
    // Lengths in 588-frame blocks: 441000 frames is 750 blocks, and 442764 is 753, that is 750
    // plus 2 silence blocks plus one more; 441100 rounds up to 751 blocks, plus one makes 752
    // (442176). In the gapless case the file stops at 750 whole blocks, and the 100 leftover
    // frames lead the next file, giving 1000 + 100 = 1100 frames of audio there.
    const std::vector<StagingCase> cases = {
        {"one second is padded to four", {{44100, false, 0}}, {{176400, 44100}}},
        {"ten seconds with two silence blocks", {{441000, false, 2}}, {{442764, 441000}}},
        {"a partial frame is padded, then one silence block", {{441100, false, 0}}, {{442176, 441100}}},
        {"a gapless join carries the partial frame",
         {{441100, true, 0}, {1000, false, 0}},
         {{441000, 441000}, {176400, 1100}}},
        {"under four seconds the minimum wins over gapless",
         {{171990, true, 0}, {1000, false, 0}},
         {{176400, 171990}, {176400, 1000}}},
        {"exactly four seconds gapless is carried without padding",
         {{176400, true, 0}, {1000, false, 0}},
         {{176400, 176400}, {176400, 1000}}},
    };
    for (const StagingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stager stager;
        stager.Stage(c.songs);
        const AudioCDAlbumTrackList& album = stager->GetAlbumTrackList();
        ASSERT_EQ(album.tracks.size(), c.files.size());
        int64_t audioStart = 0;
        for (size_t i = 0; i < c.files.size(); ++i)
        {
            SCOPED_TRACE(i);
            const StagedFile& want = c.files[i];
            const AudioCDTrackInfo& track = album.tracks[i];
            EXPECT_EQ(track.samples, want.frames);
            EXPECT_EQ(track.samples % kFramesPerBlock, 0);
            const std::vector<Frame> frames = ReadFrames(track.path);
            // FirstDifference gives -1 when every frame matches the expected ramp-then-silence
            // pattern.
            EXPECT_EQ(FirstDifference(frames, RampThenSilence(audioStart, want.audio, want.frames)), -1);
            // The next file's ramp begins where this file's audio ended; padding and silence do
            // not advance it.
            audioStart += want.audio;
        }
    }
}

TEST(CAudioCDTempFileCreator, PreGapAndSilenceSecondsBecomeWholeCdFrames)
{
    const struct
    {
        float seconds;
        uint32_t frames;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 37}, {1.99f, 149}, {2.0f, 150}, {5.0f, 375}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CAudioCDTempFileCreator::SecondsToBlocks(c.seconds), c.frames);
    }
    EXPECT_EQ(CAudioCDTempFileCreator::SecondsToBlocks(std::nanf("")), 0u);
    // NaN gives 0, and a huge value is capped at one hour: 3600 × 75 = 270000 blocks.
    EXPECT_EQ(CAudioCDTempFileCreator::SecondsToBlocks(1e30f), 3600u * 75u);
}

TEST(CAudioCDTempFileCreator, TracksAreNamedByTheirNumberInTwoDigitsAndThreeFromOneHundred)
{
    EXPECT_EQ(CAudioCDTempFileCreator::TrackFileName(1), L"Track 01.aiff");
    EXPECT_EQ(CAudioCDTempFileCreator::TrackFileName(12), L"Track 12.aiff");
    EXPECT_EQ(CAudioCDTempFileCreator::TrackFileName(99), L"Track 99.aiff");
    EXPECT_EQ(CAudioCDTempFileCreator::TrackFileName(100), L"Track 100.aiff");

    Stager stager;
    // Twelve one-block songs cover the change from one leading zero (tracks 1 to 9) to none
    // (tracks 10 to 12).
    stager.Stage(std::vector<StagedSong>(12, StagedSong{588, false, 0}));
    const AudioCDAlbumTrackList& album = stager->GetAlbumTrackList();
    ASSERT_EQ(album.tracks.size(), 12u);
    for (size_t i = 0; i < album.tracks.size(); ++i)
    {
        const std::filesystem::path path =
            stager.Folder() / ("Track " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".aiff");
        EXPECT_EQ(album.tracks[i].path, Wide(path));
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

TEST(CAudioCDTempFileCreator, TrackRecordsTakeTitleAndPerformerFromTheTrackFilesSongInformation)
{
    Stager stager;
    ASSERT_TRUE(stager->OpenNewTrack(150, 0));
    ASSERT_NE(stager->GetMetaDataPtrCurrentTrack(), nullptr);
    stager->GetMetaDataPtrCurrentTrack()
        ->GetStringPtr(CAudioMetaData::kTitle)
        ->SetString(L"Intro", -1, false);
    stager->GetMetaDataPtrCurrentTrack()
        ->GetStringPtr(CAudioMetaData::kArtist)
        ->SetString(L"Band", -1, false);
    ASSERT_TRUE(stager->CloseTrack(false));
    // Closing the track also drops its metadata, so the pointer is only valid while that track is
    // open.
    EXPECT_EQ(stager->GetMetaDataPtrCurrentTrack(), nullptr);
    const AudioCDTrackInfo& track = stager->GetAlbumTrackList().tracks.at(0);
    EXPECT_EQ(track.title, L"Intro");
    EXPECT_EQ(track.performer, L"Band");
    EXPECT_EQ(track.preGap, 150u);
    EXPECT_EQ(stager->GetAlbumTrackList().title, L"Album");
}

TEST(CAudioCDTempFileCreator, NothingIsStagedWithoutAFolderAndAnAlbum)
{
    TempFolder folder;
    CAudioCDTempFileCreator stager;
    EXPECT_FALSE(stager.OpenAlbum(L"Album", L""));
    EXPECT_FALSE(stager.OpenNewTrack(0, 0));
    // Two channel pointers to one zeroed block; with no disc open, the write is expected to take 0
    // frames.
    int32_t zeros[588] = {};
    int32_t* ptrs[2] = {zeros, zeros};
    EXPECT_EQ(stager.WriteAudioData(ptrs, 588), 0u);
    EXPECT_FALSE(stager.OpenDisc(L""));
    ASSERT_TRUE(stager.OpenDisc(Wide(folder.Path()).c_str()));
    EXPECT_FALSE(stager.OpenNewTrack(0, 0)) << "no album open";
    EXPECT_TRUE(stager.GetAlbumTrackList().tracks.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A disc is staged in a folder whose last track file of a full disc (99
// tracks) has the longest path the system allows; a folder one byte deeper
// is refused before any file is made, since its last tracks could only be
// made under other names.
TEST(CAudioCDTempFileCreator, AFolderIsTakenWhenAFullDiscsTrackPathsFit)
{
    TempFolder parent;
    const size_t trackName = CAudioCDTempFileCreator::TrackFileName(99).size();
    const std::filesystem::path fits =
        vxtest::MakeDeepFolder(parent.Path(), vxtest::kMaxPathBytes, trackName);
    // The folder is built so that its path plus the name "Track 99.aiff" reaches exactly
    // kMaxPathBytes.
    ASSERT_EQ(CAudioCDTempFileCreator::LongestTrackPath(Wide(fits)).size(), vxtest::kMaxPathBytes);
    CAudioCDTempFileCreator stager;
    ASSERT_TRUE(stager.OpenDisc(Wide(fits).c_str()));
    ASSERT_TRUE(stager.OpenAlbum(L"Album", L""));
    ASSERT_TRUE(stager.OpenNewTrack(0, 0));
    ASSERT_TRUE(stager.CloseTrack(false));
    EXPECT_TRUE(std::filesystem::is_regular_file(fits / "Track 01.aiff"));

    const std::filesystem::path over =
        vxtest::MakeDeepFolder(parent.Path(), vxtest::kMaxPathBytes + 1, trackName, 'o');
    ASSERT_FALSE(over.empty());
    CAudioCDTempFileCreator refused;
    EXPECT_FALSE(refused.OpenDisc(Wide(over).c_str()));
    EXPECT_FALSE(refused.OpenAlbum(L"Album", L""));
    // The refusal happens before any file exists, so the over-long folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(over));
}

TEST(CAudioCDTempFileCreator, ATrackFileThatCannotBeCreatedLeavesTheAlbumAsItWas)
{
    TempFolder parent;
    const std::filesystem::path folder = parent / "burn";
    std::filesystem::create_directory(folder);
    CAudioCDTempFileCreator stager;
    ASSERT_TRUE(stager.OpenDisc(Wide(folder).c_str()));
    ASSERT_TRUE(stager.OpenAlbum(L"Album", L""));
    ASSERT_TRUE(stager.OpenNewTrack(0, 0));
    ASSERT_TRUE(stager.CloseTrack(false));
    const std::wstring firstPath = stager.GetAlbumTrackList().tracks.at(0).path;

    std::filesystem::rename(folder, parent / "gone");
    // Moving the folder away makes the next track's file impossible to create; the album must
    // still hold only the first record.
    EXPECT_FALSE(stager.OpenNewTrack(0, 0));
    ASSERT_EQ(stager.GetAlbumTrackList().tracks.size(), 1u);
    EXPECT_EQ(stager.GetAlbumTrackList().tracks[0].path, firstPath);
    // The first track was opened and closed without audio, so its record holds the minimum length.
    EXPECT_EQ(stager.GetAlbumTrackList().tracks[0].samples, kMinTrackFrames);
    EXPECT_FALSE(stager.IsTrackOpen());
    // A failed create is not a failed write, so the album is not marked failed.
    EXPECT_FALSE(stager.HasWriteFailed());
}

// A full disk shows as a failed write of the song being staged, and the album
// stays marked failed so it is never burnt; staging goes on with the next
// track.
TEST(CAudioCDTempFileCreator, AFailedTrackWriteFailsTheSongAndMarksTheAlbum)
{
    Stager stager;
    ASSERT_TRUE(stager->OpenNewTrack(0, 0));
    const auto write = [&stager](int32_t** f, uint32_t n) { return stager->WriteAudioData(f, n); };

    struct rlimit old = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the file size limit fails with an error rather than
    // ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The limit is 300 KiB, while 10 s of 16-bit stereo is 441000 × 4 = 1764000 bytes, so the
    // write must stop partway.
    small.rlim_cur = 300 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int64_t took = WriteRamp(write, 0, 10 * 44100);
    const bool closed = stager->CloseTrack(false);
    // The old limit and signal handler are restored before any check runs, so a failing check
    // cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_LT(took, 10 * 44100);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stager->HasWriteFailed());

    ASSERT_TRUE(stager->OpenNewTrack(0, 0));
    EXPECT_EQ(WriteRamp(write, 0, 44100), 44100);
    EXPECT_TRUE(stager->CloseTrack(false));
    EXPECT_TRUE(stager->HasWriteFailed()) << "the album keeps its failed track";
}

TEST(CAudioCDTempFileCreator, RemovingTheAlbumDeletesEveryStagedFile)
{
    Stager stager;
    stager.Stage({{44100, false, 0}, {44100, false, 0}});
    ASSERT_TRUE(stager->OpenNewTrack(0, 0));
    EXPECT_FALSE(std::filesystem::is_empty(stager.Folder().Path()));

    // Opening a new album while a track is still open removes the old album's files, including
    // that open track's file, along with its records.
    ASSERT_TRUE(stager->OpenAlbum(L"Again", L""));
    EXPECT_TRUE(std::filesystem::is_empty(stager.Folder().Path()));
    EXPECT_TRUE(stager->GetAlbumTrackList().tracks.empty());

    stager.Stage({{44100, false, 0}});
    // Closing the disc removes the staged files as well, and leaves no folder for a new album to
    // open in.
    stager->CloseDisc();
    EXPECT_TRUE(std::filesystem::is_empty(stager.Folder().Path()));
    EXPECT_FALSE(stager->OpenAlbum(L"No folder", L""));
}

TEST(CAudioCDTempFileCreator, TheDiscBytesOfAnAlbumCountPreGapsAndWholeFrames)
{
    AudioCDAlbumTrackList album;
    // The fields are path, title and performer, then pre-gap in blocks and length in frames; 588
    // frames is one block and 589 rounds up to two.
    album.tracks.push_back({L"", L"", L"", 0, 588});
    album.tracks.push_back({L"", L"", L"", 75, 589});
    // The first track always has two seconds of pre-gap before it.
    EXPECT_EQ(CAudioCDTempFileCreator::GetAlbumDiscBytes(album), (150 + 1 + 75 + 2) * 2352);
    album.tracks[0].preGap = 300;
    // A first pre-gap longer than two seconds is counted as given: (300 + 1 + 75 + 2) × 2352
    // bytes.
    EXPECT_EQ(CAudioCDTempFileCreator::GetAlbumDiscBytes(album), (300 + 1 + 75 + 2) * 2352);
}
