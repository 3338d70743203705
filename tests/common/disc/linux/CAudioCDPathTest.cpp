/*
 * Checks the Linux CD layer against disc images written into temporary folders. It covers how a
 * path splits into a volume (a drive device or a cue sheet) and a track, and how a disc opened
 * through libcdio reports its table of contents and reads raw sectors. It also covers how the CDDB
 * identifier follows from track starts and the lead-out, where titles come from (CD-Text or the
 * image's file name), and when a cue sheet counts as a disc image. Each test builds its own folder
 * and images, so the tests share no state and run in any order.
 */
#include "common/disc/linux/CAudioCDPath.h"
#include "common/disc/linux/CCddbReadImpLinux.h"
#include "common/disc/linux/CCdioDisc.h"
#include "common/disc/linux/CDiscUtilLinux.h"

#include "tests/common/disc/CdTestImages.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using cdtest::Image;
using cdtest::TempFolder;
using cdtest::Wide;

TEST(CAudioCDPath, ParsesVolumeAndTrackPaths)
{
    // Track 0 in a case means the path names the whole volume; an accepted path with a nonzero
    // track names one track of it.
    struct Case
    {
        const wchar_t* path;
        bool isCD;
        const wchar_t* volume;
        int track;
    };
    // The refusals mark the limits: the suffix must be ".cue" or ".CUE" but not mixed case, a bare
    // ".cue" has no name, and a track must be two digits from 01 to 99. A "Track" folder under an
    // ordinary directory is no CD path.
    const Case cases[] = {
        {L"/dev/sr0", true, L"/dev/sr0", 0},
        {L"/dev/sr0/", true, L"/dev/sr0", 0},
        {L"/dev/sr0/Track 03", true, L"/dev/sr0", 3},
        {L"/dev/cdrom/Track 99/", true, L"/dev/cdrom", 99},
        {L"/home/me/album.cue", true, L"/home/me/album.cue", 0},
        {L"/home/me/ALBUM.CUE/Track 12", true, L"/home/me/ALBUM.CUE", 12},
        {L"album.cue", true, L"album.cue", 0},
        {L"/home/me/album.Cue", false, L"", 0},
        {L"/home/me/.cue", false, L"", 0},
        {L"/dev/sr0/Track 00", false, L"", 0},
        {L"/dev/sr0/Track 100", false, L"", 0},
        {L"/dev/sr0/Track 3a", false, L"", 0},
        {L"/dev/", false, L"", 0},
        {L"/dev", false, L"", 0},
        {L"/home/me/song.wav", false, L"", 0},
        {L"/home/me/Track 03", false, L"", 0},
        {L"", false, L"", 0},
    };
    // Every case goes through all five parsers, so Parse, IsCDPath, GetRoot, IsTrackPath and
    // IsVolumePath must agree with one another on each path.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        // Volume and track start as junk, so the expectations show Parse overwriting both even
        // when it refuses a path: a refusal leaves an empty volume and track 0.
        std::wstring volume = L"junk";
        int track = -1;
        EXPECT_EQ(CAudioCDPath::Parse(c.path, &volume, &track), c.isCD);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(track, c.track);
        EXPECT_EQ(CAudioCDPath::IsCDPath(c.path), c.isCD);
        EXPECT_EQ(CAudioCDPath::GetRoot(c.path), c.volume);
        EXPECT_EQ(CAudioCDPath::IsTrackPath(c.path), c.isCD && c.track != 0);
        EXPECT_EQ(CAudioCDPath::IsVolumePath(c.path), c.isCD && c.track == 0);
    }
    // A null path is answered as no CD path.
    EXPECT_FALSE(CAudioCDPath::IsCDPath(nullptr));
    EXPECT_TRUE(CAudioCDPath::IsImagePath(L"/a/b.cue/Track 01"));
    EXPECT_FALSE(CAudioCDPath::IsImagePath(L"/dev/sr0"));
}

TEST(CAudioCDPath, MakesPathsAndNames)
{
    // MakeTrackPath drops a trailing slash and pads the number to two digits. It answers an empty
    // string for a number outside 1 to 99, for a path that already names a track, and for a path
    // that is no volume.
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/dev/sr0", 3), L"/dev/sr0/Track 03");
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/a/b.cue/", 12), L"/a/b.cue/Track 12");
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/a/b.cue", 0), L"");
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/a/b.cue", 100), L"");
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/a/b.cue/Track 01", 2), L"");
    EXPECT_EQ(CAudioCDPath::MakeTrackPath(L"/a/b.wav", 2), L"");

    // The volume name is the sheet's file name without folder and suffix; a drive device has
    // neither a volume name nor an image data path.
    EXPECT_EQ(CAudioCDPath::GetVolumeName(L"/a/My Album.cue/Track 02"), L"My Album");
    EXPECT_EQ(CAudioCDPath::GetVolumeName(L"/dev/sr0"), L"");
    EXPECT_EQ(CAudioCDPath::GetImageDataPath(L"/dev/sr0"), "");
}

TEST(CAudioCDPath, ExistsLooksAtTheDisc)
{
    TempFolder folder;
    Image image;
    // The first track is data, so only tracks 2 and 3 can be read as audio; the numbers are start
    // sectors within the 90-sector image.
    image.tracks = {{"MODE1/2352", 0}, {"AUDIO", 30}, {"AUDIO", 60}};
    image.sectors = 90;
    const std::wstring cue = Wide(cdtest::WriteImage(folder.Path(), "disc", image));

    EXPECT_TRUE(CAudioCDPath::VolumeExists(cue.c_str()));
    EXPECT_TRUE(CCdioDisc::Exists(cue.c_str()));
    EXPECT_TRUE(CCdioDisc::Exists((cue + L"/Track 02").c_str()));
    EXPECT_TRUE(CCdioDisc::Exists((cue + L"/Track 03").c_str()));
    // The data track and a track beyond the disc are not there to be read.
    EXPECT_FALSE(CCdioDisc::Exists((cue + L"/Track 01").c_str()));
    EXPECT_FALSE(CCdioDisc::Exists((cue + L"/Track 04").c_str()));
    // A sheet that was never written and a device that isn't there both answer false rather than
    // failing.
    EXPECT_FALSE(CCdioDisc::Exists(Wide(folder / "other.cue").c_str()));
    EXPECT_FALSE(CCdioDisc::Exists(L"/dev/vextal-no-such-drive"));

    // A cue sheet without its ".bin" is no volume.
    std::filesystem::remove(folder / "disc.bin");
    EXPECT_FALSE(CAudioCDPath::VolumeExists(cue.c_str()));
    EXPECT_FALSE(CCdioDisc::Exists(cue.c_str()));
}

TEST(CCdioDisc, ReadsTheTableOfContents)
{
    TempFolder folder;
    Image image;
    // Track 3 also carries a pre-gap from sector 180, so its pre-gap and its start differ.
    image.tracks = {{"AUDIO", 0}, {"AUDIO", 100}, {"AUDIO", 190, 180}};
    image.sectors = 250;
    const std::wstring cue = Wide(cdtest::WriteImage(folder.Path(), "disc", image));

    CCdioDisc disc;
    ASSERT_TRUE(disc.Open((cue + L"/Track 02").c_str()));
    EXPECT_TRUE(disc.IsImage());
    EXPECT_EQ(disc.GetVolumePath(), cue);
    EXPECT_EQ(disc.GetFirstTrackNumber(), 1);
    EXPECT_EQ(disc.GetNumTracks(), 3);
    EXPECT_EQ(disc.GetTrackStartLsn(1), 0);
    EXPECT_EQ(disc.GetTrackStartLsn(2), 100);
    // A track starts at its INDEX 01; the pre-gap belongs to the track before.
    EXPECT_EQ(disc.GetTrackStartLsn(3), 190);
    EXPECT_EQ(disc.GetTrackEndLsn(2), 190);
    EXPECT_EQ(disc.GetLeadOutLsn(), 250);
    // Asking for the track one past the last answers the lead-out; track 0 and anything further
    // answer -1.
    EXPECT_EQ(disc.GetTrackStartLsn(4), 250);
    EXPECT_EQ(disc.GetTrackStartLsn(5), -1);
    EXPECT_EQ(disc.GetTrackStartLsn(0), -1);

    std::vector<uint8_t> sector(2 * cdtest::kBytesPerSector);
    // Sectors 248 and 249 end exactly at the lead-out 250, so this read succeeds; each sector
    // holds 588 ramp frames, hence the frame index 248 * 588.
    ASSERT_TRUE(disc.ReadAudioSectors(sector.data(), 248, 2));
    EXPECT_EQ(sector[0], static_cast<uint8_t>(cdtest::LeftSample(248 * 588)));
    // Past the lead-out nothing is read, and nothing is left in the buffer.
    EXPECT_FALSE(disc.ReadAudioSectors(sector.data(), 249, 2));
    EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(disc.ReadAudioSectors(sector.data(), -1, 1));

    // A failed open leaves the disc closed even though an earlier open had succeeded.
    EXPECT_FALSE(disc.Open(L"/dev/vextal-no-such-drive"));
    EXPECT_FALSE(disc.IsOpen());
}

TEST(CDiscUtilLinux, ComputesTheCddbIdentifier)
{
    struct Case
    {
        std::vector<int32_t> starts;
        int32_t leadOut;
        uint32_t id;
    };
    // Forty tracks: the first at 150 frames, the other 39 at 999 seconds each, so the digit sum
    // grows past 255.
    std::vector<int32_t> many(40, 999 * 75);
    many[0] = 150;
    const Case cases[] = {
        // Seconds 2, 200, 400: digits 2 + 2 + 4 = 8; 600 - 2 = 598 = 0x256 s.
        {{150, 15000, 30000}, 45000, 0x08025603},
        // Seconds 2, 3, 4: digit sum 9; 5 - 2 = 3 s; 3 tracks.
        {{150, 250, 340}, 400, 0x09000303},
        // One track starting within the first second: digit sum 0.
        {{50}, 400, 0},
        // 2 + 39 x 27 = 1055, modulo 255 = 35 = 0x23; 0 s long (lead-out at
        // 2 s); 40 tracks.
        {many, 150, 0x23000028},
        {{}, 400, 0},
    };
    // The first two cases show the layout: digit sum modulo 255 in the top byte, seconds from
    // first start to lead-out in the middle two, track count in the low byte. Seconds are cut
    // down, so 340 frames is 4 s and 400 is 5 s. A first track within the first second and an
    // empty list both answer 0 as a whole.
    for (const Case& c : cases)
        EXPECT_EQ(CDiscUtilLinux::ComputeCDDBID(c.starts, c.leadOut), c.id);
}

TEST(CDiscUtilLinux, IdentifiesAnImage)
{
    TempFolder folder;
    Image image;
    // Starts at LBA 150, 250, 340, lead-out 400: 0x09000303 (see above).
    image.tracks = {{"AUDIO", 0}, {"AUDIO", 100}, {"AUDIO", 190, 180}};
    image.sectors = 250;
    const std::wstring cue = Wide(cdtest::WriteImage(folder.Path(), "disc", image));
    EXPECT_EQ(CDiscUtilLinux::GetCDDBID(cue.c_str()), 0x09000303);
    // A track path identifies its whole disc; a sheet that doesn't exist answers 0.
    EXPECT_EQ(CDiscUtilLinux::GetCDDBID((cue + L"/Track 03").c_str()), 0x09000303);
    EXPECT_EQ(CDiscUtilLinux::GetCDDBID(Wide(folder / "none.cue").c_str()), 0);
}

TEST(CCddbReadImpLinux, TitlesFromCdTextOrTheImageName)
{
    TempFolder folder;
    Image withText;
    withText.tracks = {{"MODE1/2352", 0}, {"AUDIO", 30, -1, "Second", "P2"}, {"AUDIO", 60, -1, "Third"}};
    withText.sectors = 90;
    withText.title = "The Album";
    const std::wstring textCue = Wide(cdtest::WriteImage(folder.Path(), "text", withText));

    Image generic = withText;
    // Tracks titled only "Audio Track" count as untitled, so this image reports no track titles at
    // all.
    generic.tracks[1].title = generic.tracks[2].title = "Audio Track";
    const std::wstring genericCue = Wide(cdtest::WriteImage(folder.Path(), "generic", generic));

    Image plain;
    plain.tracks = {{"AUDIO", 0}, {"AUDIO", 30}};
    plain.sectors = 60;
    const std::wstring plainCue = Wide(cdtest::WriteImage(folder.Path(), "Plain Disc", plain));

    wchar_t buf[64];
    CCddbReadImpLinux reader;
    ASSERT_EQ(reader.OpenDrive((textCue + L"/").c_str()), 0);
    // The answer is the count of characters written.
    EXPECT_EQ(reader.GetAlbumTitle(buf, 64), 9);
    EXPECT_STREQ(buf, L"The Album");
    // Track 0 is the disc's first audio track, its track 2.
    EXPECT_EQ(reader.GetNumTrackTitles(), 2);
    reader.GetTrackTitle(buf, 64, 0);
    EXPECT_STREQ(buf, L"Second");
    reader.GetTrackTitle(buf, 64, 1);
    EXPECT_STREQ(buf, L"Third");
    // An index past the titled tracks answers 0 and leaves an empty string.
    EXPECT_EQ(reader.GetTrackTitle(buf, 64, 2), 0);
    EXPECT_STREQ(buf, L"");
    EXPECT_EQ(reader.GetTrackArtist(buf, 64, 0), 0);
    // A buffer of 4 takes three characters and the terminator, so the album title is cut to "The"
    // and 3 is answered.
    EXPECT_EQ(reader.GetTrackAlbum(buf, 4, 0), 3);
    EXPECT_STREQ(buf, L"The");

    ASSERT_EQ(reader.OpenDrive(genericCue.c_str()), 0);
    EXPECT_EQ(reader.GetNumTrackTitles(), 0);

    ASSERT_EQ(reader.OpenDrive(plainCue.c_str()), 0);
    // Without CD-Text the album title falls back to the sheet's file name.
    reader.GetAlbumTitle(buf, 64);
    EXPECT_STREQ(buf, L"Plain Disc");
    EXPECT_EQ(reader.GetNumTrackTitles(), 0);

    // A missing sheet fails with 1 and leaves the reader closed; an ordinary audio file fails the
    // same way.
    EXPECT_EQ(reader.OpenDrive(Wide(folder / "missing.cue").c_str()), 1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.OpenDrive(L"/home/me/song.wav"), 1);
}

// A sheet is a disc image's when one of its FILE lines is of type BINARY or
// MOTOROLA, whatever the letter case of the words, the quoting of the name
// (which may hold spaces and the type's own word), the line ends and a byte
// order mark; the FILE lines a ripper writes (WAVE, MP3, AIFF), a type in a
// name or in another line, and a line cut before its type are none.
TEST(CCdioDisc, ADiscImageIsASheetWithAFileOfRawSectors)
{
    const struct
    {
        const char* name;
        const char* sheet;
        bool image;
    } cases[] = {
        {"binary", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n", true},
        {"motorola after a ripper's file", "FILE \"a.wav\" WAVE\nFILE \"b.bin\" MOTOROLA\n", true},
        {"any letter case, tabs, CR LF", "REM x\r\n\tfile \"disc.bin\"\tbinary\r\n", true},
        {"an unquoted name", "FILE disc.bin BINARY", true},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "FILE \"disc.bin\" BINARY\n",
         true},
        {"the type's word in a quoted name", "FILE \"My BINARY Song.wav\" WAVE\n", false},
        {"a ripper's sheet",
         "PERFORMER \"Band\"\nFILE \"01 One.wav\" WAVE\n  TRACK 01 AUDIO\nFILE \"02.mp3\" MP3\nFILE "
         "\"03.aiff\" AIFF\n",
         false},
        {"the type elsewhere", "TITLE \"BINARY\"\nREM FILE x BINARY\n", false},
        {"a FILE line cut before its type", "FILE \"disc.bin\"\n", false},
        {"an unclosed quote", "FILE \"disc.bin BINARY\n", false},
        {"a longer keyword", "FILES \"disc.bin\" BINARY\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CCdioDisc::SheetNamesDiscImage(c.sheet), c.image);
    }
}

// A sheet is read from a regular file only, and only when it is small: a
// FIFO is refused without blocking, a sheet above the bound unread.
TEST(CCdioDisc, OnlyASmallRegularFileIsReadAsASheet)
{
    TempFolder folder;
    const std::string line = "FILE \"disc.bin\" BINARY\n";
    std::ofstream(folder / "disc.cue") << line;
    std::ofstream big(folder / "big.cue");
    // The spaces alone fill the bound, so with the line in front the file is larger than
    // kMaxCueBytes by the line's length.
    big << line << std::string(CCdioDisc::kMaxCueBytes, ' ');
    big.close();
    // No writer ever opens this FIFO, so a reader that opened it and waited for data would hang
    // the test.
    ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, folder / "fifo.cue"));
    EXPECT_TRUE(CCdioDisc::IsDiscImageSheet((folder / "disc.cue").string()));
    EXPECT_FALSE(CCdioDisc::IsDiscImageSheet((folder / "big.cue").string()));
    EXPECT_FALSE(CCdioDisc::IsDiscImageSheet((folder / "fifo.cue").string()));
    EXPECT_FALSE(CCdioDisc::IsDiscImageSheet((folder / "missing.cue").string()));
}
