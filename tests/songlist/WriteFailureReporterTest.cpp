// Files the application keeps by itself that cannot be written are told to
// the user: each kind once, until a write of it succeeds again.

#include "src/songlist/WriteFailureReporter.h"

#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXPreferences.h"
#include "src/songlist/ScriptedDialogPresenter.h"

#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/SonglistTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

using Vextal::WriteFailureReporter;

// Each kind of file is told at its first failure, not at the next ones, and
// again once a write of it succeeded and a later one failed; the kinds are
// told apart.
TEST(WriteFailureReporterTest, EachKindIsToldOnceUntilAWriteSucceeds)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const uitest::ScopedLanguage english("en");
    CZJEResource resource;
    const ScopedSingletonInstance<CZJEResource> resources(&resource);
    Vextal::ScopedScriptedDialogs dialogs;
    WriteFailureReporter::reset();
    using Kind = WriteFailureReporter::Kind;
    struct Step
    {
        Kind kind;
        bool written;
        size_t boxes;
    };
    const Step steps[] = {
        {Kind::kBackup, true, 0},    {Kind::kBackup, false, 1},   {Kind::kBackup, false, 1},
        {Kind::kSettings, false, 2}, {Kind::kBackup, false, 2},   {Kind::kBackup, true, 2},
        {Kind::kBackup, false, 3},   {Kind::kSettings, false, 3}, {Kind::kSettings, true, 3},
        {Kind::kSettings, false, 4},
    };
    const juce::File folder("/some/folder");
    int i = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(i++);
        WriteFailureReporter::report(step.kind, step.written, folder, "the cause");
        ASSERT_TRUE(uitest::Drain());
        EXPECT_EQ(dialogs->getShownBoxes().size(), step.boxes);
    }
    EXPECT_EQ(dialogs->getShownBoxes()[0].message,
              WriteFailureReporter::messageOf(Kind::kBackup, folder, "the cause"));
    EXPECT_EQ(dialogs->getShownBoxes()[1].message,
              WriteFailureReporter::messageOf(Kind::kSettings, folder, "the cause"));
    for (const auto& box : dialogs->getShownBoxes())
    {
        EXPECT_TRUE(box.message.contains("/some/folder")) << box.message;
        EXPECT_TRUE(box.message.contains("the cause")) << box.message;
    }
    WriteFailureReporter::reset();
}

// The cause of a failed write is told in the interface's language: the
// common causes by name, others by their number; the settings box says that
// the settings wait for the folder, not that they are lost.
TEST(WriteFailureReporterTest, CausesSpeakTheInterfacesLanguage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        const char* language;
        int error;
        const char* expected;
    } cases[] = {
        {"en", EROFS, "The disk is read-only."},
        {"en", ENOSPC, "The disk is full."},
        {"en", EPERM, "Permission was denied."},
        {"en", ENOTDIR, "The folder does not exist."},
        {"en", ENAMETOOLONG, "The path would be longer than the system allows (4,095 bytes)."},
        {"en", 123, "Error 123 ("},
        {"ja", EROFS, "ディスクが読み出し専用です。"},
        {"ja", EACCES, "アクセス権がありません。"},
        {"ja", EDQUOT, "ディスク使用量"},
        {"ja", EIO, "入出力エラー"},
        {"ja", ENOENT, "フォルダが存在しません。"},
        {"ja", ENAMETOOLONG, "パスがシステムの上限"},
        {"ja", 123, "エラー 123"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.language) + " " + juce::String(c.error));
        const uitest::ScopedLanguage language(c.language);
        CZJEResource resource;
        const ScopedSingletonInstance<CZJEResource> resources(&resource);
        const juce::String cause = WriteFailureReporter::causeOf(c.error);
        EXPECT_TRUE(cause.startsWith(juce::CharPointer_UTF8(c.expected))) << cause;
        if (juce::String(c.language) == "ja")
        {
            EXPECT_FALSE(cause.containsIgnoreCase(std::generic_category().message(EROFS))) << cause;
            EXPECT_FALSE(cause.containsIgnoreCase("denied")) << cause;
        }
        const juce::String settings = WriteFailureReporter::messageOf(WriteFailureReporter::Kind::kSettings,
                                                                      juce::File("/some/folder"), cause);
        EXPECT_FALSE(settings.contains("from now on")) << settings;
        EXPECT_TRUE(settings.contains(cause)) << settings;
    }
}

// Settings that cannot be written (a read-only settings folder) are told
// once with the folder, wherever they are synchronized.
TEST(CVXPreferencesWriteFailure, IsToldOnceWithTheFolder)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const uitest::ScopedLanguage english("en");
    CZJEResource resource;
    const ScopedSingletonInstance<CZJEResource> resources(&resource);
    Vextal::ScopedScriptedDialogs dialogs;
    WriteFailureReporter::reset();
    songlisttest::TempFolder scratch;
    const uitest::ScopedEnvironment config("XDG_CONFIG_HOME", juce::String(scratch.Path().string()));
    vxtest::ReadOnlyFolder readOnly(scratch / "Vextal");
    if (!readOnly.IsReady())
        GTEST_SKIP() << readOnly.WhyNot();

    using S = CZfcSingleton<CVXPreferences>;
    CVXPreferences* prefs = S::CreateInstance();
    for (int value = 1; value <= 2; ++value)
    {
        prefs->WriteInteger("PlayerRepeat", value);
        EXPECT_FALSE(prefs->Synchronize());
    }
    ASSERT_TRUE(uitest::Drain());
    ASSERT_EQ(dialogs->getShownBoxes().size(), 1u);
    EXPECT_TRUE(dialogs->getShownBoxes()[0].message.contains(juce::String((scratch / "Vextal").string())))
        << dialogs->getShownBoxes()[0].message;
    S::DestroyInstance();
    WriteFailureReporter::reset();
}
