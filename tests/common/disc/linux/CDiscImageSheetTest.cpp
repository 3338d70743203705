// A disc image's sectors are read from the data file its cue sheet names.

#include "common/disc/linux/CDiscImageSheet.h"
#include "common/disc/CCdTextBlocks.h"
#include "common/disc/linux/CAudioCDPath.h"
#include "common/disc/linux/CCdioDisc.h"

#include "tests/common/disc/CdTestImages.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using cdtest::TempFolder;
using cdtest::Wide;
using Data = CDiscImageSheet::EData;

namespace
{
// What stands at a name in a test's folder.
enum class EPlaced
{
    kFile,
    kFifo,
    kFolder,
    kLinkToDevZero,
    kUnreadableFile
};

struct Placed
{
    std::string name;
    EPlaced kind = EPlaced::kFile;
};

void MakePlaced(const fs::path& folder, const Placed& placed)
{
    const fs::path path = folder / placed.name;
    fs::create_directories(path.parent_path());
    switch (placed.kind)
    {
    case EPlaced::kFile:
    case EPlaced::kUnreadableFile:
        std::ofstream(path) << "sectors";
        if (placed.kind == EPlaced::kUnreadableFile)
            fs::permissions(path, fs::perms::none);
        return;
    case EPlaced::kFifo:
        ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, path));
        return;
    case EPlaced::kFolder:
        fs::create_directory(path);
        return;
    case EPlaced::kLinkToDevZero:
        ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kLinkToDevZero, path));
        return;
    }
}

const char* DataName(Data status)
{
    switch (status)
    {
    case Data::kFound:
        return "found";
    case Data::kMissing:
        return "missing";
    case Data::kNotRegularFile:
        return "not a regular file";
    case Data::kNotReadable:
        return "not readable";
    case Data::kSeveralFiles:
        return "several files";
    }
    return "";
}

// The names of the entries of a folder.
std::vector<std::string> EntriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}
} // namespace

// The data file is the one the FILE line names, beside the sheet or in a
// folder below it; a name that leaves the sheet's folder (an absolute path,
// "..", a Windows path) is looked for by its last part beside the sheet, and
// a file outside is never taken; a name of ISO 8859-1 letters finds the file
// named in UTF-8; a sheet whose data file is not there under its name reads
// the file of its own name (an image renamed whole). What stands first where
// the file is looked for is told, never passed over; a sheet of several data
// files is refused.
TEST(CDiscImageSheet, TheDataFileIsTheOneTheSheetNamesBesideIt)
{
    const struct
    {
        const char* what;
        std::string fileLines;
        std::vector<Placed> placed;
        Data status;
        std::string name;
    } cases[] = {
        {"another name",
         "FILE \"track.bin\" BINARY",
         {{"track.bin"}, {"disc.bin"}},
         Data::kFound,
         "track.bin"},
        {"a folder below",
         "FILE \"data/track.bin\" BINARY",
         {{"data/track.bin"}},
         Data::kFound,
         "data/track.bin"},
        {"an unquoted name, MOTOROLA", "FILE track.bin MOTOROLA", {{"track.bin"}}, Data::kFound, "track.bin"},
        {"a Windows path", "FILE \"C:\\Rips\\track.bin\" BINARY", {{"track.bin"}}, Data::kFound, "track.bin"},
        {"a path through ..", "FILE \"../outside/track.bin\" BINARY", {}, Data::kMissing, "track.bin"},
        {"a path through .., the file beside",
         "FILE \"../outside/track.bin\" BINARY",
         {{"track.bin"}},
         Data::kFound,
         "track.bin"},
        {"an absolute path", "FILE \"@/outside/track.bin\" BINARY", {}, Data::kMissing, "track.bin"},
        {"ISO 8859-1", "FILE \"Caf\xE9.bin\" BINARY", {{"Caf\xC3\xA9.bin"}}, Data::kFound, "Caf\xC3\xA9.bin"},
        {"bytes that are the name",
         "FILE \"Caf\xE9.bin\" BINARY",
         {{"Caf\xE9.bin"}},
         Data::kFound,
         "Caf\xE9.bin"},
        {"a stale name, the sheet's own",
         "FILE \"old.bin\" BINARY",
         {{"disc.bin"}},
         Data::kFound,
         "disc.bin"},
        {"no FILE line, the sheet's own", "", {{"disc.bin"}}, Data::kFound, "disc.bin"},
        {"missing", "FILE \"album.bin\" BINARY", {}, Data::kMissing, "album.bin"},
        {"a FIFO",
         "FILE \"pipe.bin\" BINARY",
         {{"pipe.bin", EPlaced::kFifo}, {"disc.bin"}},
         Data::kNotRegularFile,
         "pipe.bin"},
        {"a folder",
         "FILE \"dir.bin\" BINARY",
         {{"dir.bin", EPlaced::kFolder}},
         Data::kNotRegularFile,
         "dir.bin"},
        {"a link to a device",
         "FILE \"zero.bin\" BINARY",
         {{"zero.bin", EPlaced::kLinkToDevZero}},
         Data::kNotRegularFile,
         "zero.bin"},
        {"several files",
         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\nFILE \"b.bin\" BINARY",
         {{"a.bin"}, {"b.bin"}},
         Data::kSeveralFiles,
         ""},
        {"one file named twice",
         "FILE \"a.bin\" BINARY\nFILE \"a.bin\" BINARY",
         {{"a.bin"}},
         Data::kFound,
         "a.bin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const fs::path folder = root / "disc";
        fs::create_directories(folder);
        fs::create_directories(root / "outside");
        std::ofstream(root / "outside" / "track.bin") << "elsewhere";
        for (const Placed& placed : c.placed)
            MakePlaced(folder, placed);
        std::string lines = c.fileLines;
        if (lines.find('@') != std::string::npos)
            lines.replace(lines.find('@'), 1, root.Path().string());
        const std::string cue = (folder / "disc.cue").string();

        const CDiscImageSheet::DataFile data =
            CDiscImageSheet::FindDataFile(cue, lines + "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        EXPECT_STREQ(DataName(data.status), DataName(c.status));
        EXPECT_EQ(data.name, c.name);
        EXPECT_EQ(data.path, c.name.empty() ? "" : (folder / c.name).string());
    }
}

// The sheet's own data file is named as the image driver names it.
TEST(CDiscImageSheet, TheOwnDataFileEndsInBin)
{
    EXPECT_EQ(CDiscImageSheet::OwnDataPath("/a/x.cue"), "/a/x.bin");
    EXPECT_EQ(CDiscImageSheet::OwnDataPath("/a/X.CUE"), "/a/X.BIN");
    EXPECT_EQ(CDiscImageSheet::OwnDataPath("/a/x.Cue"), "");
    EXPECT_EQ(CDiscImageSheet::OwnDataPath("cue"), "");
}

// A data file that is there but cannot be opened is told as such.
TEST(CDiscImageSheet, AnUnreadableDataFileIsTold)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempFolder folder;
    MakePlaced(folder.Path(), {"locked.bin", EPlaced::kUnreadableFile});
    const CDiscImageSheet::DataFile data = CDiscImageSheet::FindDataFile(
        (folder / "disc.cue").string(), "FILE \"locked.bin\" BINARY\n  TRACK 01 AUDIO\n");
    EXPECT_STREQ(DataName(data.status), DataName(Data::kNotReadable));
    EXPECT_EQ(data.name, "locked.bin");
}

// An image whose sheet names a data file of another name, in the sheet's
// folder or below it, with a CD-Text file the sheet names beside it, is a
// disc that exists and reads exactly, its CD-Text with it. The image driver
// is shown it in a private folder of the user's, which is gone when the disc
// is closed.
TEST(CCdioDisc, ReadsTheDataFileTheSheetNames)
{
    TempFolder folder;
    const fs::path runtime = folder / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const uitest::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.c_str());
    const cdtest::Bytes packs = cdtest::MakePacks({{0x09, 0x00, false, {"Packed Album", "One"}, {}}}, 1);
    std::ofstream(folder / "text.cdt", std::ios::binary)
        .write(reinterpret_cast<const char*>(packs.data()), static_cast<std::streamsize>(packs.size()));

    for (const char* dataFile : {"track.bin", "data/Track 1 (\xC3\xA9).bin"})
    {
        SCOPED_TRACE(dataFile);
        cdtest::Image image;
        image.tracks = {{"AUDIO", 0}, {"AUDIO", 30}};
        image.sectors = 60;
        image.dataFile = dataFile;
        image.cdTextFile = "text.cdt";
        const std::wstring cue = Wide(cdtest::WriteImage(folder.Path(), "disc", image));
        ASSERT_FALSE(fs::exists(folder / "disc.bin"));

        EXPECT_EQ(CAudioCDPath::GetImageDataPath(cue.c_str()), (folder / dataFile).string());
        EXPECT_TRUE(CAudioCDPath::VolumeExists(cue.c_str()));
        EXPECT_TRUE(CCdioDisc::Exists((cue + L"/Track 02").c_str()));
        CCdioDisc disc;
        ASSERT_TRUE(disc.Open(cue.c_str()));
        EXPECT_EQ(disc.GetNumTracks(), 2);
        EXPECT_EQ(disc.GetTrackStartLsn(2), 30);
        EXPECT_EQ(disc.GetLeadOutLsn(), 60);
        std::vector<uint8_t> sectors(60 * cdtest::kBytesPerSector);
        ASSERT_TRUE(disc.ReadAudioSectors(sectors.data(), 0, 60));
        cdtest::Bytes expected(sectors.size());
        std::ifstream(folder / dataFile, std::ios::binary)
            .read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
        EXPECT_TRUE(sectors == expected) << "the sectors differ from the data file's";
        CCdTextBlocks text;
        ASSERT_TRUE(disc.ReadCdText(text));
        ASSERT_NE(text.GetText(0, CCdTextBlocks::kTitle, 0), nullptr);
        EXPECT_EQ(*text.GetText(0, CCdTextBlocks::kTitle, 0), L"Packed Album");

        const std::vector<std::string> aliases = EntriesOf(runtime);
        ASSERT_EQ(aliases.size(), 1u) << "the image is shown in a folder of its own";
        EXPECT_EQ(fs::status(runtime / aliases[0]).permissions() & fs::perms::all, fs::perms::owner_all);
        disc.Close();
        EXPECT_TRUE(EntriesOf(runtime).empty()) << "the folder is removed";
        fs::remove(folder / dataFile);
    }
}
