// The files an added path stands for: a folder is walked on its names as
// bytes, whatever they hold and however deep it goes.

#include "src/songlist/DroppedFileList.h"
#include "library/util/CFileUtil.h"

#include "tests/common/disc/CdTestImages.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Vextal::FoundFile;
using Kind = Vextal::FoundFile::Kind;
namespace fs = std::filesystem;

namespace Vextal
{
inline void PrintTo(const FoundFile& file, std::ostream* out)
{
    const char* kinds[] = {"file", "name not readable", "path too long", "folder name not readable"};
    *out << file.path << " (" << kinds[static_cast<int>(file.kind)] << ")";
    for (const juce::String& within : file.within)
        *out << "\n  " << within;
}
} // namespace Vextal

namespace
{
std::vector<FoundFile> WalkOf(const std::string& path, const std::function<bool()>& shouldStop = {})
{
    std::vector<FoundFile> found;
    Vextal::getFileListFromDroppedFile(juce::String::fromUTF8(path.data(), static_cast<int>(path.size())),
                                       found, shouldStop);
    return found;
}

juce::StringArray PathsOfWalk(const std::vector<FoundFile>& found)
{
    juce::StringArray paths;
    for (const FoundFile& file : found)
        paths.add(file.path);
    return paths;
}

// A name as the walk shows it, from UTF-8 text.
juce::String WalkText(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Makes the folders of names one inside the other below the folder open as
// base, each from the one before (so that the path may grow past what the
// system opens by); the last one open, or -1.
int MakeFolderChainAt(int base, const std::vector<std::string>& names)
{
    int fd = ::dup(base);
    for (const std::string& name : names)
    {
        const int next = ::mkdirat(fd, name.c_str(), 0700) == 0
                             ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    return fd;
}

// An empty file of the name in the folder open as fd.
bool MakeEmptyFileAt(int fd, const std::string& name)
{
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return file >= 0 && ::close(file) == 0;
}

// A disc image of one audio track of a second.
cdtest::Image OneTrackImage()
{
    cdtest::Image image;
    image.tracks = {cdtest::Track("AUDIO", 0)};
    image.sectors = 75;
    return image;
}

// What a file of the table is.
enum class EWalkFile
{
    kFile,
    kFifo,
    kBrokenLink,
    // A BIN/CUE disc image: the sheet and its ".bin".
    kDiscImage
};
} // namespace

// A folder yields its files and those of its subfolders sorted by full path
// without regard to case; folders are not listed; anything else is itself,
// whether it exists or not. The list is emptied first.
TEST(DroppedFileList, AFolderYieldsItsFilesSortedWithoutRegardToCase)
{
    vxtest::TempFolder folder;
    const juce::File root(folder.Path().string());
    for (const char* name : {"b.wav", "A.wav", "sub/c.wav", "Sub2/a.wav"})
        ASSERT_TRUE(root.getChildFile(name).create());
    std::vector<FoundFile> files{{"stale"}};
    Vextal::getFileListFromDroppedFile(root.getFullPathName(), files);
    juce::StringArray expected;
    for (const char* name : {"A.wav", "b.wav", "sub/c.wav", "Sub2/a.wav"})
        expected.add(root.getChildFile(name).getFullPathName());
    EXPECT_EQ(PathsOfWalk(files), expected);
    Vextal::getFileListFromDroppedFile(root.getChildFile("b.wav").getFullPathName(), files);
    EXPECT_EQ(files, std::vector<FoundFile>{{root.getChildFile("b.wav").getFullPathName()}});
    Vextal::getFileListFromDroppedFile("/no/such/file.wav", files);
    EXPECT_EQ(files, std::vector<FoundFile>{{"/no/such/file.wav"}});
}

// Adding a folder's songs lists every file in it that is not a folder:
// regular files, links to them, and FIFOs, links to devices and broken
// links, which are listed without being opened (their readers refuse them
// unopened), so that those named as songs can be told.
TEST(DroppedFileList, AFolderWalkListsSpecialFilesUnopened)
{
    vxtest::TempFolder folder;
    const juce::File root(folder.Path().string());
    for (const char* name : {"a.wav", "sub/b.wav"})
        ASSERT_TRUE(root.getChildFile(name).create());
    fs::create_symlink(folder.Path() / "a.wav", folder.Path() / "link.wav");
    ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, folder.Path() / "fifo.wav"));
    ASSERT_TRUE(
        vxtest::MakeSpecialFile(vxtest::ESpecialFile::kLinkToDevZero, folder.Path() / "sub/zero.mp3"));
    ASSERT_TRUE(
        vxtest::MakeSpecialFile(vxtest::ESpecialFile::kLinkToDevUrandom, folder.Path() / "urandom.wav"));
    fs::create_symlink(folder.Path() / "nowhere", folder.Path() / "gone.wav");
    juce::StringArray expected;
    for (const char* name :
         {"a.wav", "fifo.wav", "gone.wav", "link.wav", "sub/b.wav", "sub/zero.mp3", "urandom.wav"})
        expected.add(root.getChildFile(name).getFullPathName());
    EXPECT_EQ(PathsOfWalk(WalkOf(folder.Path().string())), expected);
}

// Every file of a folder is listed by what its name allows: a name that is
// not well-formed UTF-8 as a name that cannot be read, shown with U+FFFD in
// place of each ill-formed part, and never as a file of another name; valid names in any script, and a
// real name that holds U+FFFD itself, as files. Hidden files and folders
// are passed over; a symbolic link to a folder is walked, one back into the
// walk (a cycle) is not. The walk lists cue sheets, disc images, audio of
// any format, FIFOs and broken links alike: the add decides what is told.
TEST(DroppedFileList, AFolderWalkListsEachFileByWhatItsNameAllows)
{
    const struct
    {
        // The name made, as bytes.
        std::string made;
        EWalkFile kind;
        // The path listed (UTF-8 text), when listed.
        std::optional<std::string> listed;
        Kind listedAs;
    } cases[] = {
        {"a\x80"
         "bcdefghijklmnopqrstuvwxyz.wav",
         EWalkFile::kFile,
         "a\xEF\xBF\xBD"
         "bcdefghijklmnopqrstuvwxyz.wav",
         Kind::kNameNotReadable},
        {"Don\xC0t Stop Me Now.wav", EWalkFile::kFile, "Don\xEF\xBF\xBDt Stop Me Now.wav",
         Kind::kNameNotReadable},
        {"Don\x92t Stop.wav", EWalkFile::kFile, "Don\xEF\xBF\xBDt Stop.wav", Kind::kNameNotReadable},
        {"caf\xE9.wav", EWalkFile::kFile, "caf\xEF\xBF\xBD.wav", Kind::kNameNotReadable},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C.wav", EWalkFile::kFile,
         "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C.wav", Kind::kFile},
        {"\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80/02.wav", EWalkFile::kFile,
         "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80/02.wav", Kind::kFile},
        {"real\xEF\xBF\xBD.wav", EWalkFile::kFile, "real\xEF\xBF\xBD.wav", Kind::kFile},
        {".x.wav", EWalkFile::kFile, std::nullopt, Kind::kFile},
        {".AppleDouble/01.wav", EWalkFile::kFile, std::nullopt, Kind::kFile},
        {"sub/.hidden/03.wav", EWalkFile::kFile, std::nullopt, Kind::kFile},
        {"sub/03.wav", EWalkFile::kFile, "sub/03.wav", Kind::kFile},
        {"01.flac", EWalkFile::kFile, "01.flac", Kind::kFile},
        {"02.ogg", EWalkFile::kFile, "02.ogg", Kind::kFile},
        {"03.OPUS", EWalkFile::kFile, "03.OPUS", Kind::kFile},
        {"Album.cue", EWalkFile::kFile, "Album.cue", Kind::kFile},
        {"Disc", EWalkFile::kDiscImage, "Disc.bin", Kind::kFile},
        {"gone.wav", EWalkFile::kBrokenLink, "gone.wav", Kind::kFile},
        {"pipe\x80.wav", EWalkFile::kFifo, "pipe\xEF\xBF\xBD.wav", Kind::kNameNotReadable},
        {"pipe.wav", EWalkFile::kFifo, "pipe.wav", Kind::kFile},
    };
    vxtest::TempFolder scratch;
    const fs::path root = scratch.Path() / "Album";
    std::map<std::string, Kind> expected;
    for (const auto& c : cases)
    {
        const fs::path path = root / c.made;
        fs::create_directories(path.parent_path());
        switch (c.kind)
        {
        case EWalkFile::kFile:
            std::ofstream(path) << "x";
            break;
        case EWalkFile::kFifo:
            ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, path));
            break;
        case EWalkFile::kBrokenLink:
            fs::create_symlink(root / "nowhere", path);
            break;
        case EWalkFile::kDiscImage:
            cdtest::WriteImage(root, c.made, OneTrackImage());
            expected[(root / "Disc.cue").string()] = Kind::kFile;
            break;
        }
        if (c.listed.has_value())
            expected[(root / *c.listed).string()] = c.listedAs;
    }
    // A link back to the folder added (a cycle) and one to a folder beside
    // it, whose files it lists again.
    fs::create_directory_symlink("..", root / "sub/loop");
    fs::create_directories(scratch.Path() / "Other");
    std::ofstream(scratch.Path() / "Other/o.wav") << "x";
    fs::create_directory_symlink(scratch.Path() / "Other", root / "sub/other");
    expected[(root / "sub/other/o.wav").string()] = Kind::kFile;

    std::map<std::string, Kind> listed;
    for (const FoundFile& file : WalkOf(root.string()))
        EXPECT_TRUE(listed.emplace(file.path.toStdString(), file.kind).second)
            << "listed twice: " << file.path;
    EXPECT_EQ(listed, expected);
}

// A folder whose own name is not well-formed UTF-8 is listed once, shown
// with U+FFFD, with every file within it by the walk's rules (in subfolders
// too, whatever their names, FIFOs among them, hidden ones left out, a link
// back into the walk not followed): none of them is listed by itself, so
// that the add names the folder rather than each file in it. A folder that
// holds nothing is listed all the same; a readable folder beside it as
// ever.
TEST(DroppedFileList, AFolderWhoseNameCannotBeReadIsListedOnceWithTheFilesWithin)
{
    vxtest::TempFolder scratch;
    const fs::path root = scratch.Path() / "Music";
    const std::string folder = "Chanson fran\xE7"
                               "aise";
    for (const char* name : {"/01 Matin.wav", "/cover.jpg", "/.hidden.wav", "/Disque 2/02.flac",
                             "/\xC9t\xE9/03.wav", "/caf\xE9.wav", "/.AppleDouble/01 Matin.wav"})
    {
        fs::create_directories((root / (folder + name)).parent_path());
        std::ofstream(root / (folder + name)) << "x";
    }
    ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, root / folder / "pipe.wav"));
    fs::create_directory_symlink("..", root / folder / "Disque 2/loop");
    fs::create_directories(root / "Empty\xE9");
    fs::create_directories(root / "Readable");
    std::ofstream(root / "Readable/ok.wav") << "x";

    const std::string shown = root.string() + "/Chanson fran\xEF\xBF\xBD"
                                              "aise";
    juce::StringArray within;
    for (const char* name : {"/01 Matin.wav", "/caf\xEF\xBF\xBD.wav", "/cover.jpg", "/Disque 2/02.flac",
                             "/pipe.wav", "/\xEF\xBF\xBDt\xEF\xBF\xBD/03.wav"})
        within.add(WalkText(shown + name));
    const std::vector<FoundFile> expected = {
        {WalkText(shown), Kind::kFolderNameNotReadable, within},
        {WalkText(root.string() + "/Empty\xEF\xBF\xBD"), Kind::kFolderNameNotReadable},
        {WalkText(root.string() + "/Readable/ok.wav"), Kind::kFile},
    };
    EXPECT_EQ(WalkOf(root.string()), expected);
}

// Every file whose full path is at most the longest path the system opens
// by is listed as a file, however deep below a folder whose own path is
// long; a file whose path is longer, exactly one byte longer among them,
// is listed as such, never left out.
TEST(DroppedFileList, AWalkListsEveryPathTheSystemOpensAndNamesLongerOnes)
{
    vxtest::TempFolder scratch;
    // The folder added, at a path of about 2,900 bytes.
    std::vector<std::string> names = {"long"};
    std::string added = scratch.Path().string() + "/long";
    while (added.size() < 2900 - 200)
    {
        names.push_back(std::string(199, 'a' + static_cast<char>(names.size() % 26)));
        added += "/" + names.back();
    }
    const int base = ::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    const int addedFd = MakeFolderChainAt(base, names);
    ::close(base);
    ASSERT_GE(addedFd, 0);
    // Below it, folders down to where a file's path is exactly the longest
    // the system opens, then one more.
    ASSERT_TRUE(MakeEmptyFileAt(addedFd, "top.wav"));
    std::vector<std::string> deeper;
    std::string deep = added;
    while (deep.size() + 1 + 200 + 1 + 8 < CFileUtil::kMaxPathBytes)
    {
        deeper.push_back(std::string(200, 'm'));
        deep += "/" + deeper.back();
    }
    const std::string last(CFileUtil::kMaxPathBytes - deep.size() - 1, 'z');
    const int deepFd = MakeFolderChainAt(addedFd, deeper);
    ::close(addedFd);
    ASSERT_GE(deepFd, 0);
    ASSERT_TRUE(MakeEmptyFileAt(deepFd, last));
    ASSERT_TRUE(MakeEmptyFileAt(deepFd, last + "y"));
    const int tooDeepFd = MakeFolderChainAt(deepFd, {std::string(250, 'q')});
    ::close(deepFd);
    ASSERT_GE(tooDeepFd, 0);
    ASSERT_TRUE(MakeEmptyFileAt(tooDeepFd, "beyond.wav"));
    ::close(tooDeepFd);
    ASSERT_EQ((deep + "/" + last).size(), CFileUtil::kMaxPathBytes);

    const std::vector<FoundFile> expected = {
        {WalkText(deep + "/" + std::string(250, 'q') + "/beyond.wav"), Kind::kPathTooLong},
        {WalkText(deep + "/" + last), Kind::kFile},
        {WalkText(deep + "/" + last + "y"), Kind::kPathTooLong},
        {WalkText(added + "/top.wav"), Kind::kFile},
    };
    EXPECT_EQ(WalkOf(added), expected);
}

// A tree far deeper than the process may hold descriptors open is walked
// to its end: the walk holds none per level.
TEST(DroppedFileList, ADeepTreeIsWalkedWithFewDescriptors)
{
    constexpr int kLevels = 300;
    vxtest::TempFolder scratch;
    const int base = ::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    const int bottom = MakeFolderChainAt(base, std::vector<std::string>(kLevels, "d"));
    ::close(base);
    ASSERT_GE(bottom, 0);
    ASSERT_TRUE(MakeEmptyFileAt(bottom, "deep.wav"));
    ::close(bottom);
    std::string expected = scratch.Path().string();
    for (int i = 0; i < kLevels; ++i)
        expected += "/d";

    // Room for a few dozen more descriptors than are open now.
    int openNow = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        openNow += entry.is_symlink() ? 1 : 0;
    rlimit before = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = static_cast<rlim_t>(openNow + 40);
    ASSERT_LT(lowered.rlim_cur, static_cast<rlim_t>(kLevels));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::vector<FoundFile> found = WalkOf(scratch.Path().string() + "/d");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(found, std::vector<FoundFile>{{WalkText(expected + "/deep.wav")}});
}

// The walk ends once it is asked to stop, with the files found until then.
TEST(DroppedFileList, AWalkStopsWhenAsked)
{
    vxtest::TempFolder scratch;
    for (int i = 0; i < 40; ++i)
        std::ofstream(scratch.Path() / ("s" + std::to_string(i) + ".wav")) << "x";
    int asked = 0;
    const std::vector<FoundFile> found = WalkOf(scratch.Path().string(), [&asked] { return ++asked > 3; });
    EXPECT_LE(found.size(), 4u);
    EXPECT_LE(asked, 5) << "asked on after the stop";
}
