#include "src/CVXApp.h"

#include "library/zad/CZadPreferences.h"

#include "tests/support/SonglistTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Expected
{
    juce::String open;
    juce::StringArray add;
};

// A launch's own command line, as the first instance takes it: what it asks
// for decided from all of it.
CVXApp::CommandLineRequest Interpreted(const juce::StringArray& tokens, const juce::String& workingDirectory)
{
    return CVXApp::interpretCommandLine(tokens, workingDirectory, CVXApp::opensSonglist(tokens));
}

CVXApp::CommandLineRequest FromText(const juce::String& commandLine)
{
    return Interpreted(CVXApp::splitCommandLine(commandLine), "/work");
}

// Puts the process back in the working folder it had, when it goes.
class WorkingFolderRestorer
{
public:
    WorkingFolderRestorer() : m_fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~WorkingFolderRestorer()
    {
        EXPECT_EQ(::fchdir(m_fd), 0);
        ::close(m_fd);
    }
    WorkingFolderRestorer(const WorkingFolderRestorer&) = delete;
    WorkingFolderRestorer& operator=(const WorkingFolderRestorer&) = delete;

private:
    const int m_fd;
};

// Goes into a new folder of the given name (bytes) in the working folder.
bool EnterNewFolder(const std::string& name)
{
    return ::mkdir(name.c_str(), 0700) == 0 && ::chdir(name.c_str()) == 0;
}
} // namespace

// The command line as one text: a lone "-psn" token, a quoted upper-case
// ".VXSL" path with spaces (opened), the same path twice (added), one WAV
// (added), nothing; relative paths are taken from the working folder.
TEST(CVXAppCommandLine, TextTable)
{
    struct Case
    {
        const char* line;
        Expected expected;
    };
    const Case cases[] = {
        {"-psn_0_1234567", {}},
        {"", {}},
        {"   ", {}},
        {"\"/My Music/Party List.VXSL\"", {"/My Music/Party List.VXSL", {}}},
        {"-psn_0_1 \"/My Music/Party List.VXSL\"", {"/My Music/Party List.VXSL", {}}},
        {"\"/My Music/Party List.VXSL\" \"/My Music/Party List.VXSL\"",
         {{}, {"/My Music/Party List.VXSL", "/My Music/Party List.VXSL"}}},
        {"/music/one.wav", {{}, {"/music/one.wav"}}},
        {"one.wav  \"sub dir/two.aiff\"", {{}, {"/work/one.wav", "/work/sub dir/two.aiff"}}},
        {"/a.wav -psn_0_1", {{}, {"/a.wav", "/work/-psn_0_1"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CVXApp::CommandLineRequest request = FromText(c.line);
        EXPECT_EQ(request.songlistToOpen, c.expected.open);
        EXPECT_EQ(request.pathsToAdd, c.expected.add);
    }
}

// The command line as a list (the process arguments, a second launch's
// hand-over): never split again, quotes inside names kept.
TEST(CVXAppCommandLine, ListIsTakenAsItIs)
{
    const juce::StringArray tokens{"-psn_0_1", "", "/m/it's \"quoted\".wav", "rel dir/x.wav"};
    const CVXApp::CommandLineRequest request = Interpreted(tokens, "/home/me");
    EXPECT_EQ(request.songlistToOpen, "");
    EXPECT_EQ(request.pathsToAdd, (juce::StringArray{"/m/it's \"quoted\".wav", "/home/me/rel dir/x.wav"}));
    EXPECT_EQ(Interpreted({"/a b.VXSL"}, "/").songlistToOpen, "/a b.VXSL");
}

// What a launch asks for is decided from all its arguments, those the
// hand-over leaves out included (shown with U+FFFD): one songlist opens,
// anything else is added.
TEST(CVXAppCommandLine, OneSonglistOpensAnythingElseIsAdded)
{
    const juce::String notUtf8 = juce::String::fromUTF8("caf\xef\xbf\xbd.wav");
    const struct Case
    {
        juce::StringArray tokens;
        bool opens;
    } cases[] = {
        {{"/a.vxsl"}, true},           {{"-psn_0_1", "", "list.VXSL"}, true},
        {{"/a.vxsl", notUtf8}, false}, {{"/a.vxsl", "/a.vxsl"}, false},
        {{"/a.wav"}, false},           {{}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tokens.joinIntoString("|"));
        EXPECT_EQ(CVXApp::opensSonglist(c.tokens), c.opens);
    }
}

// A hand-over is handled as its launch decided: a songlist that is all that
// is left after the hand-over left a file out is added, never opened in
// place of the current songlist. Relative paths from a working folder that
// cannot be named are told apart, never taken from another folder.
TEST(CVXAppCommandLine, TheLaunchsDecisionAndWorkingFolderAreKept)
{
    const struct Case
    {
        const char* name;
        juce::StringArray tokens;
        juce::String workingDirectory;
        bool opens;
        juce::String open;
        juce::StringArray add;
        juce::StringArray unresolved;
    } cases[] = {
        {"a songlist given with a file left out", {"list.vxsl"}, "/w", false, {}, {"/w/list.vxsl"}, {}},
        {"a songlist given alone", {"list.vxsl"}, "/w", true, "/w/list.vxsl", {}, {}},
        {"a songlist given alone and left out", {}, "/w", true, {}, {}, {}},
        {"no working folder",
         {"a.wav", "/b.wav", "sub/c.wav"},
         "",
         false,
         {},
         {"/b.wav"},
         {"a.wav", "sub/c.wav"}},
        {"a songlist from no working folder", {"list.vxsl"}, "", true, {}, {}, {"list.vxsl"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CVXApp::CommandLineRequest request =
            CVXApp::interpretCommandLine(c.tokens, c.workingDirectory, c.opens);
        EXPECT_EQ(request.songlistToOpen, c.open);
        EXPECT_EQ(request.pathsToAdd, c.add);
        EXPECT_EQ(request.unresolved, c.unresolved);
    }
}

// The working folder is named only when it can be: deleted, deeper than a
// path may be, or not UTF-8, it is told why, with the bytes shown.
// (juce::File::getCurrentWorkingDirectory decodes it unchecked and makes an
// empty path of a folder it cannot name, which resolves names from "/".)
TEST(CVXAppCommandLine, WorkingFolderIsNamedOrToldWhyNot)
{
    songlisttest::TempFolder folder;
    const WorkingFolderRestorer restorer;
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    EXPECT_EQ(CVXApp::currentWorkingFolder().path, juce::String(folder.Path().string()));
    EXPECT_EQ(CVXApp::currentWorkingFolder().fault, "");

    ASSERT_TRUE(EnterNewFolder("m\xfcsica"));
    const CVXApp::WorkingFolder notUtf8 = CVXApp::currentWorkingFolder();
    EXPECT_EQ(notUtf8.path, "");
    EXPECT_TRUE(notUtf8.fault.contains(juce::String::fromUTF8("m\xef\xbf\xbdsica\" is not UTF-8")))
        << notUtf8.fault;

    ASSERT_TRUE(EnterNewFolder("deleted"));
    ASSERT_EQ(::rmdir((folder.Path() / "m\xfcsica" / "deleted").c_str()), 0);
    EXPECT_EQ(CVXApp::currentWorkingFolder().path, "");
    EXPECT_EQ(CVXApp::currentWorkingFolder().fault, "it has been deleted");

    // Folders of 200 bytes, one in the other, past 4,096 bytes.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    const std::string name(200, 'd');
    int depth = 0;
    for (; depth < 4096 / 200 + 1; ++depth)
        ASSERT_TRUE(EnterNewFolder(name)) << std::strerror(errno);
    const CVXApp::WorkingFolder deep = CVXApp::currentWorkingFolder();
    EXPECT_EQ(deep.path, "");
    EXPECT_EQ(deep.fault, "its path is longer than 4095 bytes");
    // The folder's own removal cannot name paths this long.
    for (; depth > 0; --depth)
        ASSERT_TRUE(::chdir("..") == 0 && ::rmdir(name.c_str()) == 0) << std::strerror(errno);
}

// The crash flag: missing or 1 is a clean end, written 0 at once; 0 is a
// crash and stays 0 until the shutdown writes 1.
TEST(CVXAppCrashCheck, FlagTable)
{
    songlisttest::TempFolder folder;
    CZadPreferences preferences;
    ASSERT_TRUE(preferences.OpenFile(juce::File((folder / "p.settings").string())));
    EXPECT_FALSE(CVXApp::checkPreviousRunCrashed(preferences)) << "missing";
    EXPECT_EQ(preferences.ReadInteger(CVXApp::kNormallyQuitKey, -1), 0);
    EXPECT_TRUE(CVXApp::checkPreviousRunCrashed(preferences));
    EXPECT_EQ(preferences.ReadInteger(CVXApp::kNormallyQuitKey, -1), 0);
    preferences.WriteInteger(CVXApp::kNormallyQuitKey, 1);
    EXPECT_FALSE(CVXApp::checkPreviousRunCrashed(preferences));

    // Written to the file at once: a kill now still finds 0.
    CZadPreferences again;
    ASSERT_TRUE(again.OpenFile(juce::File((folder / "p.settings").string())));
    EXPECT_EQ(again.ReadInteger(CVXApp::kNormallyQuitKey, -1), 0);
}
