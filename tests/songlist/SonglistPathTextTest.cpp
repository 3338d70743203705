// A songlist states its songs' paths as text. A path that text cannot hold
// as it is (bytes that are not UTF-8, a reference to U+0000, a surrogate or
// a value above U+10FFFF) makes the file unreadable as a whole, as any other
// fault of its XML does; it was read as another path (U+0000 dropped, the
// bytes replaced by U+FFFD) or as text that is not UTF-8.

#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXSLReader.h"

#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// A songlist of one song whose one file states path (XML text as it is).
std::string SonglistStating(const std::string& path)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VextalProject version=\"1.0.0.0\"><Track>"
           "<Name type=\"string\">song</Name><TextData/><DataSpec/><Control/><FileInfo><File>"
           "<FilePath type=\"string\" option=\"absolute\">" +
           path +
           "</FilePath><StartSample type=\"integer\">0</StartSample>"
           "<StopSample type=\"integer\">-1</StopSample></File><Picture/></FileInfo></Track></VextalProject>";
}

int SongsRead(const songlisttest::TempFolder& folder, const std::string& path)
{
    const std::string list = (folder / "list.vxsl").string();
    std::ofstream(list, std::ios::binary | std::ios::trunc) << SonglistStating(path);
    Vextal::VXSLReader reader(juce::String::fromUTF8(list.c_str()));
    return reader.getNumSongs();
}
} // namespace

TEST(SonglistPathText, PathsTextCannotHoldMakeTheSonglistUnreadable)
{
    const songlisttest::TempFolder folder;
    const struct
    {
        const char* name;
        std::string path;
        int songs;
    } cases[] = {
        {"UTF-8", "/gone/caf\xC3\xA9 &#x6771;&#20140;.wav", 1},
        {"an encoded surrogate", "/gone/\xED\xA0\x80.wav", 0},
        {"an overlong slash",
         "/gone\xC0\xAF"
         "a.wav",
         0},
        {"a reference to U+0000", "/gone/a&#0;b.wav", 0},
        {"a reference to a surrogate", "/gone/&#xDC00;.wav", 0},
        {"a reference above U+10FFFF", "/gone/&#x110000;.wav", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongsRead(folder, c.path), c.songs);
    }
}
