#include "src/songlist/Output/ExportParameter/CommonExportParameter.h"

#include "common/file/CAudioDecodeTempFileManager.h"
#include "library/util/linux/CEnvironment.h"
#include "tests/support/ExportParameterTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <string>

#include <sys/stat.h>

using Vextal::CommonExportParameter;

namespace
{
using CommonExportParameterTest = paramtest::ParameterTest;
} // namespace

// "Selected" can be chosen only while songs are selected; asked for without,
// All is stored. The filter is shown Off, Soft, Sharp, with Sharp (value 0)
// the default.
TEST_F(CommonExportParameterTest, SourceFollowsTheSelection)
{
    bool selected = false;
    CommonExportParameter set([&selected] { return selected; });
    EXPECT_TRUE(
        set.setParameterValue(CommonExportParameter::kSource, CommonExportParameter::kSourceSelected, true));
    EXPECT_EQ(set.getParameterValue(CommonExportParameter::kSource), CommonExportParameter::kSourceAll);
    selected = true;
    EXPECT_TRUE(
        set.setParameterValue(CommonExportParameter::kSource, CommonExportParameter::kSourceSelected, true));
    EXPECT_EQ(set.getParameterValue(CommonExportParameter::kSource), CommonExportParameter::kSourceSelected);

    EXPECT_EQ(set.getIntChoices(CommonExportParameter::kDsdFilter), juce::Array<int>({2, 1, 0}));
    EXPECT_EQ(set.getStringChoices(CommonExportParameter::kDsdFilter),
              juce::StringArray({"Off", "Soft", "Sharp"}));
    EXPECT_EQ(set.getParameterIndex(CommonExportParameter::kDsdFilter), 2);
    EXPECT_EQ(set.getParameterValue(CommonExportParameter::kDsdFilter), 0);
}

// A temporary folder that does not exist falls back to the one before it,
// then to the system's; the one written is also where decoding puts its
// temporary files.
TEST_F(CommonExportParameterTest, TemporaryFolderFallsBackAndReachesTheDecoder)
{
    CommonExportParameter set([] { return false; });
    const juce::String system = CEnvironment::TemporaryFolder().getFullPathName();
    EXPECT_EQ(set.getParameterText(CommonExportParameter::kTempDirectory), system);
    const juce::String scratch = Folder("scratch");
    set.setParameterText(CommonExportParameter::kTempDirectory, scratch, true);
    set.setParameterText(CommonExportParameter::kTempDirectory, scratch + "/gone", true);
    EXPECT_EQ(set.getParameterText(CommonExportParameter::kTempDirectory), scratch);

    set.writePreferences(m_store);
    const juce::String next(CAudioDecodeTempFileManager::GetInstance()->GetNextTempFilePath().c_str());
    CAudioDecodeTempFileManager::DestroyInstance();
    EXPECT_TRUE(next.startsWith(scratch + "/")) << next;
}

// The system's temporary folder, where a burn stages its files until another
// is chosen, is $TMPDIR only when that is an absolute path in UTF-8, else
// /tmp. (A TMPDIR that was not UTF-8 was taken with U+FFFD in place of its
// stray bytes, a folder that could not be made, and every burn failed.)
TEST_F(CommonExportParameterTest, TheSystemsTemporaryFolderIsTmpdirOnlyInUtf8)
{
    const std::string utf8 = Folder("t\xC3\xA9").toStdString();
    const std::string latin1 = utf8.substr(0, utf8.size() - 2) + "\xE9";
    ASSERT_EQ(::mkdir(latin1.c_str(), 0700), 0);
    const struct
    {
        const char* name;
        const char* tmpdir;
        std::string expected;
    } cases[] = {
        {"UTF-8", utf8.c_str(), utf8},
        {"not UTF-8", latin1.c_str(), "/tmp"},
        {"relative", "tmp", "/tmp"},
        {"unset", nullptr, "/tmp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uitest::ScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
        CommonExportParameter set([] { return false; });
        EXPECT_EQ(set.getParameterText(CommonExportParameter::kTempDirectory).toStdString(), c.expected);
    }
}
