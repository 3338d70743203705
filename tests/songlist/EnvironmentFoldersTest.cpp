#include "src/songlist/CVXHost.h"
#include "src/songlist/linux/SingleInstanceLinux.h"

#include "tests/support/SonglistTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

// The folders the application keeps its own files in are named by variables
// of the environment. A value in UTF-8 names its folder byte for byte, also
// where it is not ASCII (it was read as Latin-1, each byte a letter, and
// named another folder); a value that is not UTF-8 counts as unset.

namespace
{
// A folder in the test's folder, made with mode 0700; its path's bytes.
std::string MakePrivateFolder(const songlisttest::TempFolder& root, const std::string& name)
{
    const std::string path = (root / name).string();
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    return path;
}
} // namespace

TEST(EnvironmentFolders, TheDataFolderIsNamedByXdgDataHomeInUtf8)
{
    const songlisttest::TempFolder root;
    const std::string home = MakePrivateFolder(root, "jos\xC3\xA9");
    const uitest::ScopedEnvironment homeVariable("HOME", home.c_str());
    const struct
    {
        std::string dataHome;
        std::string expected;
    } cases[] = {
        {home + "/donn\xC3\xA9"
                "es",
         home + "/donn\xC3\xA9"
                "es/Vextal"},
        {home + "/donn\xE9"
                "es",
         home + "/.local/share/Vextal"},
        {"relative", home + "/.local/share/Vextal"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataHome);
        const uitest::ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome.c_str());
        EXPECT_EQ(CVXHost::GetApplicationDataFolder().getFullPathName().toStdString(), c.expected);
    }
}

TEST(EnvironmentFolders, TheSingleInstanceFolderIsNamedInUtf8)
{
    const songlisttest::TempFolder root;
    const std::string runtime = MakePrivateFolder(root, "run-jos\xC3\xA9");
    const std::string latin1Runtime = MakePrivateFolder(root, "run-jos\xE9");
    const std::string temporary = MakePrivateFolder(root, "tmp-jos\xC3\xA9");
    const std::string ownFolder = temporary + "/vextal-" + std::to_string(::getuid());
    const uitest::ScopedEnvironment temporaryVariable("TMPDIR", temporary.c_str());

    {
        const uitest::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(Vextal::SingleInstance::defaultFolder().getFullPathName().toStdString(), runtime);
    }
    {
        const uitest::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", latin1Runtime.c_str());
        EXPECT_EQ(Vextal::SingleInstance::defaultFolder().getFullPathName().toStdString(), ownFolder)
            << "a runtime folder whose name is not UTF-8 is passed over for the temporary folder";
    }
    struct stat st = {};
    ASSERT_EQ(::lstat(ownFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
