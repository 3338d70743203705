/*
 * Checks the reading of the user-dirs file, which names the user's folders by type.
 * ParseUserDirectory takes the file's text, a type such as MUSIC and a home folder, and gives the
 * folder of the last well-formed line of that type or an empty File. UserDirectory finds the file
 * under ConfigHome and parses what it reads, resolving $HOME to the HOME the test sets. The second
 * test builds a temporary home and configuration folder and switches XDG_CONFIG_HOME between
 * cases.
 */
#include "library/util/linux/CXdgFolders.h"

#include "tests/common/file/RiffTestFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace
{
// A fixed home folder keeps the expected paths independent of the user who runs the tests.
const juce::File kHome("/home/someone");

juce::String UserDirectoryPath(const std::string& text, const char* type = "MUSIC")
{
    return CXdgFolders::ParseUserDirectory(juce::String::fromUTF8(text.c_str()), type, kHome)
        .getFullPathName();
}
} // namespace

// The user-dirs lines as xdg-user-dirs writes them and the shell reads
// them: the folder under the home folder or absolute, escapes inside the
// quotes, the last line of the type counting; lines of any other form name
// nothing.
TEST(CXdgFolders, ParsesTheLineOfTheType)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* expected;
    };
    // A line that fails to parse is passed over instead of counting as the last line: in the final
    // case the relative b leaves /a in force. $HOMEDIR is not $HOME followed by a slash, so that
    // line names nothing.
    const Case cases[] = {
        {"under the home folder", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/someone/Music"},
        {"absolute", "XDG_MUSIC_DIR=\"/srv/tunes\"", "/srv/tunes"},
        {"the home folder itself", "XDG_MUSIC_DIR=\"$HOME/\"", "/home/someone"},
        {"$HOME alone", "XDG_MUSIC_DIR=\"$HOME\"", "/home/someone"},
        {"blanks around the line and the =", " \tXDG_MUSIC_DIR = \"$HOME/M\" # mine\r\n", "/home/someone/M"},
        {"escapes as the shell reads them", R"(XDG_MUSIC_DIR="$HOME/My \"Best\" \$ongs\\ a\b")",
         R"(/home/someone/My "Best" $ongs\ a\b)"},
        {"the last line counts", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"\n", "/b"},
        {"among the other types",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/someone/Musik"},
        {"no line of the type", "XDG_DOCUMENTS_DIR=\"/docs\"\nXDG_MUSIC_DIRS=\"/x\"\n", ""},
        {"a comment", "# XDG_MUSIC_DIR=\"/x\"", ""},
        {"a relative path", "XDG_MUSIC_DIR=\"Music\"", ""},
        {"an empty value", "XDG_MUSIC_DIR=\"\"", ""},
        {"another variable", "XDG_MUSIC_DIR=\"$HOMEDIR/x\"", ""},
        {"no quotes", "XDG_MUSIC_DIR=/x", ""},
        {"a quote not closed", "XDG_MUSIC_DIR=\"/x", ""},
        {"a broken line leaves the one before", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"b\"", "/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserDirectoryPath(c.text), juce::String::fromUTF8(c.expected));
    }
    // With an empty home folder, even a line under $HOME gives an empty File.
    EXPECT_EQ(CXdgFolders::ParseUserDirectory("XDG_MUSIC_DIR=\"$HOME/M\"", "MUSIC", juce::File()),
              juce::File())
        << "no home folder";
}

// The file is read from $XDG_CONFIG_HOME when that is an absolute path,
// else from ~/.config; only a regular file is read.
TEST(CXdgFolders, ReadsUserDirsFromTheConfigurationHome)
{
    const rifftest::TempFolder folder;
    const std::string home = (folder / "home").string();
    const std::string config = (folder / "config").string();
    juce::File(home + "/.config").createDirectory();
    juce::File(config).createDirectory();
    // The two files name different folders, so the music folder found shows which file was read.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/FromDotConfig\"\n";
    std::ofstream(config + "/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/FromConfigHome\"\n";
    // HOME points into the temporary folder, so both ~/.config and the $HOME inside the files
    // resolve there.
    const uitest::ScopedEnvironment homeVariable("HOME", home);
    struct Case
    {
        const char* configHome;
        std::string expectedConfig;
        const char* music;
    };
    // A value that is not UTF-8 counts as unset (an encoded surrogate, which
    // the framework's own check of UTF-8 lets through).
    const std::string notUtf8 = config + "\xED\xA0\x80";
    const Case cases[] = {
        {"", home + "/.config", "FromDotConfig"},
        {"relative/config", home + "/.config", "FromDotConfig"},
        {notUtf8.c_str(), home + "/.config", "FromDotConfig"},
        {config.c_str(), config, "FromConfigHome"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configHome);
        const uitest::ScopedEnvironment configVariable("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(CXdgFolders::ConfigHome().getFullPathName(), juce::String(c.expectedConfig));
        // Both files name their folder under $HOME, so the expected path is the test's home
        // followed by the folder named in the file that was read.
        EXPECT_EQ(CXdgFolders::UserDirectory("MUSIC").getFullPathName(), juce::String(home + "/" + c.music));
    }

    // From here on, XDG_CONFIG_HOME stays on the temporary configuration folder while the file
    // there is removed, rewritten and replaced.
    const uitest::ScopedEnvironment configVariable("XDG_CONFIG_HOME", config);
    juce::File(config + "/user-dirs.dirs").deleteFile();
    EXPECT_EQ(CXdgFolders::UserDirectory("MUSIC"), juce::File()) << "no file";
    std::ofstream(config + "/user-dirs.dirs") << "XDG_MUSIC_DIR=\"/srv/\xED\xA0\x80\"\n";
    EXPECT_EQ(CXdgFolders::UserDirectory("MUSIC"), juce::File()) << "a file that is not UTF-8";
    juce::File(config + "/user-dirs.dirs").deleteFile();
    // Opening a FIFO for reading blocks until a writer appears, so a read of it would hang the
    // test rather than fail it. mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo((config + "/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(CXdgFolders::UserDirectory("MUSIC"), juce::File()) << "a FIFO, which is not opened";
}
