// The songlist document made song by song: the same bytes as the framework
// writes of the whole tree, each song's part measured exactly, and a
// document past the largest size given up without touching the file.

#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"

#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

using songtest::Part;
using Vextal::SonglistFile;
using Vextal::TrackInfo;

namespace
{
// Songs whose texts need escaping or hold line breaks, and a song of two
// sections of two tracks.
std::vector<std::unique_ptr<TrackInfo>> AwkwardSongs()
{
    std::vector<std::unique_ptr<TrackInfo>> songs;
    for (int i = 0; i < 3; ++i)
        songs.push_back(std::make_unique<TrackInfo>());
    songs[0]->setText(TrackInfo::kSongName, "plain", false);
    songs[0]->setText(TrackInfo::kTitle, "two\nlines & <markup> \"quoted\" 'too'", false);
    songtest::FillSong(songs[0]->getSong(), {{{Part{L"/music/a b.wav"}}}});
    songs[1]->setText(TrackInfo::kSongName, juce::String::fromUTF8("K\xc3\xb6ln \xe6\x9d\xb1\xe4\xba\xac"),
                      false);
    songtest::FillSong(songs[1]->getSong(), {{{Part{L"/m/l1.wav", 0, 10}}, {Part{L"/m/r1.wav", 0, 10}}},
                                             {{Part{L"/m/l2.wav", 5, 9}}, {Part{L"/m/r2.wav", 5, 9}}}});
    songs[1]->addMarker(0.5, false);
    songs[2]->setText(TrackInfo::kSongName, "last", false);
    return songs;
}

std::vector<const TrackInfo*> Records(const std::vector<std::unique_ptr<TrackInfo>>& songs)
{
    std::vector<const TrackInfo*> records;
    for (const auto& song : songs)
        records.push_back(song.get());
    return records;
}
} // namespace

// The document made part by part is, byte for byte, what the framework
// writes of the whole tree with the same properties.
TEST(SonglistDocument, MadeSongBySongAsTheFrameworkWritesTheWholeTree)
{
    const auto songs = AwkwardSongs();
    const juce::File target("/music/lists/list.vxsl");
    const std::string text = SonglistFile::documentText(Records(songs), target);

    const std::unique_ptr<juce::XmlElement> written = CZJEXmlReader::Parse(text.data(), text.size());
    ASSERT_NE(written, nullptr);
    ASSERT_NE(written->getChildByName("ProjectProperties"), nullptr);
    juce::XmlElement tree(SonglistFile::kRootName);
    tree.setAttribute("version", SonglistFile::kVersionText);
    tree.addChildElement(new juce::XmlElement(*written->getChildByName("ProjectProperties")));
    for (const auto& song : songs)
        tree.addChildElement(
            song->serializeToXml(static_cast<int>(SonglistFile::kVersion), target.getParentDirectory())
                .release());
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    format.lineWrapLength = 1 << 20;
    EXPECT_EQ(text, tree.toString(format).toStdString());
}

// The parts measured are the songs' bytes of the file, exactly. A document
// past the largest size leaves the old file as it was, and every song's part
// is measured all the same.
TEST(SonglistDocument, EverySongsPartIsMeasured)
{
    const auto songs = AwkwardSongs();
    songlisttest::TempFolder folder;
    const juce::File target((folder / "list.vxsl").string());
    std::vector<int64_t> parts(songs.size(), -1);
    SonglistFile::WriteOptions options;
    options.measured = [&parts](size_t index, int64_t bytes) { parts[index] = bytes; };
    ASSERT_TRUE(SonglistFile::writeSongs(Records(songs), target, options).written);
    const std::string file = target.loadFileAsString().toStdString();
    const size_t first = file.find("\n  <Track>");
    const size_t end = file.rfind("\n</VextalProject>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), int64_t{0}), static_cast<int64_t>(end - first));

    parts.assign(songs.size(), -1);
    options.maxBytes = static_cast<int64_t>(first + 16);
    const SonglistFile::WriteResult refused = SonglistFile::writeSongs(Records(songs), target, options);
    EXPECT_FALSE(refused.written);
    EXPECT_TRUE(refused.tooLarge);
    EXPECT_EQ(target.loadFileAsString().toStdString(), file);
    EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), int64_t{0}), static_cast<int64_t>(end - first));
}
