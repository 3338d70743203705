// Songs whose files are missing keep the paths their songlist stated: every
// file its own, whether it states a relative path or not.

#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXSLReader.h"

#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The paths one File element states: its full path, and its relative path
// (none: no relative FilePath element at all).
struct StatedFile
{
    std::string absolute;
    std::optional<std::string> relative;
};

struct MissingFilesCase
{
    const char* name;
    std::vector<StatedFile> files;
};

juce::String FilePathElement(const char* option, const std::string& text)
{
    return juce::String("<FilePath type=\"string\" option=\"") + option + "\">" + juce::String(text) +
           "</FilePath>";
}

// A songlist of one song made of the files, in one track.
juce::String SonglistOf(const std::vector<StatedFile>& files)
{
    juce::String fileElements;
    for (const StatedFile& file : files)
    {
        fileElements << "<File>" << FilePathElement("absolute", file.absolute);
        if (file.relative)
            fileElements << FilePathElement("relative", *file.relative);
        fileElements << "<StartSample type=\"integer\">0</StartSample>"
                     << "<StopSample type=\"integer\">-1</StopSample></File>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VextalProject version=\"1.0.0.0\"><Track>"
           "<Name type=\"string\">song</Name><TextData/><DataSpec/><Control/><FileInfo>" +
           fileElements + "<Picture/></FileInfo></Track></VextalProject>";
}

// The paths the File elements of a written songlist's first section state
// (an empty relative path as the empty text).
std::vector<StatedFile> WrittenFiles(const juce::File& songlist)
{
    std::vector<StatedFile> files;
    const std::unique_ptr<juce::XmlElement> root = CZJEXmlReader::ParseFile(songlist);
    const juce::XmlElement* track = root != nullptr ? root->getChildByName("Track") : nullptr;
    const juce::XmlElement* fileInfo = track != nullptr ? track->getChildByName("FileInfo") : nullptr;
    const juce::XmlElement* section = fileInfo != nullptr ? fileInfo->getChildByName("Section") : nullptr;
    const juce::XmlElement* sectionTrack = section != nullptr ? section->getChildByName("Track") : nullptr;
    if (sectionTrack == nullptr)
        return files;
    for (const juce::XmlElement* file : sectionTrack->getChildWithTagNameIterator("File"))
    {
        StatedFile stated{{}, std::string()};
        for (const juce::XmlElement* path : file->getChildWithTagNameIterator("FilePath"))
            (path->getStringAttribute("option") == "absolute" ? stated.absolute : *stated.relative) =
                path->getAllSubText().toStdString();
        files.push_back(stated);
    }
    return files;
}
} // namespace

// A songlist whose song's files are all missing, opened and saved again in
// its folder, states for every file the paths it read: the full path, and
// the relative path (none reads as empty). Files stated with only a full path
// used to share one key and all come back as the last one's path.
TEST(SonglistMissingFiles, SavingKeepsEveryFilesOwnStatedPaths)
{
    const std::string none = "";
    const MissingFilesCase cases[] = {
        {"one, no relative path", {{"/gone/x/a.wav", std::nullopt}}},
        {"two, no relative path", {{"/gone/x/a.wav", std::nullopt}, {"/gone/y/b.wav", std::nullopt}}},
        {"three, empty relative paths",
         {{"/gone/x/a.wav", none}, {"/gone/y/b.wav", none}, {"/gone/z/c.wav", none}}},
        {"two, relative paths", {{"/gone/x/a.wav", "x/a.wav"}, {"/gone/y/b.wav", "../y/b.wav"}}},
        {"two, one relative path for both", {{"/gone/x/a.wav", "a.wav"}, {"/gone/y/a.wav", "a.wav"}}},
        {"three, mixed",
         {{"/gone/x/a.wav", std::nullopt}, {"/gone/y/b.wav", "sub/b.wav"}, {"/gone/z/c.wav", none}}},
    };
    songlisttest::TempFolder folder;
    const juce::File list((folder / "list.vxsl").string());
    const juce::File saved((folder / "saved.vxsl").string());
    for (const MissingFilesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list.replaceWithText(SonglistOf(c.files)));
        Vextal::VXSLReader reader(list.getFullPathName());
        ASSERT_TRUE(reader.isReady());
        const std::unique_ptr<Vextal::TrackInfo> song = reader.next();
        ASSERT_NE(song, nullptr);
        EXPECT_FALSE(song->isPresent());
        ASSERT_TRUE(Vextal::SonglistFile::write({song.get()}, saved));

        const std::vector<StatedFile> written = WrittenFiles(saved);
        ASSERT_EQ(written.size(), c.files.size());
        for (size_t i = 0; i < written.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(written[i].absolute, c.files[i].absolute);
            EXPECT_EQ(written[i].relative, c.files[i].relative.value_or(""));
        }
    }
}
