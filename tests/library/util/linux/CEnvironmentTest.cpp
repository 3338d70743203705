#include "library/util/linux/CEnvironment.h"

#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kEnvTestVariable = "VEXTAL_ENVIRONMENT_TEST";

// The bytes of text, or "(none)".
std::string EnvBytes(const std::optional<juce::String>& text)
{
    return text ? text->toStdString() : "(none)";
}
} // namespace

// A value is text only when it is set, not empty and well-formed UTF-8; its
// bytes then come through as they are, never read as Latin-1 letters.
TEST(CEnvironment, ValuesAreTextOnlyWhenUtf8)
{
    const struct
    {
        const char* name;
        const char* bytes;
        std::string expected;
    } cases[] = {
        {"unset", nullptr, "(none)"},
        {"empty", "", "(none)"},
        {"ASCII", "/home/someone", "/home/someone"},
        {"UTF-8", "/home/jos\xC3\xA9/\xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\x8E\xB5",
         "/home/jos\xC3\xA9/\xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\x8E\xB5"},
        {"Latin-1", "/home/jos\xE9", "(none)"},
        {"code page 1252", "/srv/Don\x92t", "(none)"},
        {"a lead byte at the end", "/home/jos\xC3", "(none)"},
        {"an encoded surrogate", "/home/\xED\xA0\x80", "(none)"},
        {"an overlong slash", "/home\xC0\xAF..", "(none)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uitest::ScopedEnvironment variable(kEnvTestVariable, c.bytes);
        EXPECT_EQ(EnvBytes(CEnvironment::Text(kEnvTestVariable)), c.expected);
        EXPECT_EQ(EnvBytes(CEnvironment::TextOf(c.bytes)), c.expected);
    }
}

// A path is taken only when it is absolute; a list keeps its absolute
// entries in UTF-8, in order, and passes over the others.
TEST(CEnvironment, PathsAreAbsoluteAndUtf8)
{
    {
        const uitest::ScopedEnvironment variable(kEnvTestVariable, "relative/folder");
        EXPECT_FALSE(CEnvironment::AbsolutePath(kEnvTestVariable).has_value());
    }
    {
        const uitest::ScopedEnvironment variable(kEnvTestVariable, "/home/jos\xC3\xA9");
        const std::optional<juce::File> path = CEnvironment::AbsolutePath(kEnvTestVariable);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->getFullPathName().toStdString(), "/home/jos\xC3\xA9");
    }

    const uitest::ScopedEnvironment list(kEnvTestVariable,
                                         "/usr/bin:bin::/home/jos\xC3\xA9/bin:/opt/caf\xE9/bin:/sbin:");
    std::vector<std::string> folders;
    for (const juce::File& folder : CEnvironment::AbsolutePaths(kEnvTestVariable))
        folders.push_back(folder.getFullPathName().toStdString());
    EXPECT_EQ(folders, (std::vector<std::string>{"/usr/bin", "/home/jos\xC3\xA9/bin", "/sbin"}));
    const uitest::ScopedEnvironment unset(kEnvTestVariable, nullptr);
    EXPECT_TRUE(CEnvironment::AbsolutePaths(kEnvTestVariable).isEmpty());
}

// The home folder is $HOME when that is an absolute path in UTF-8, else the
// one of the user's password entry.
TEST(CEnvironment, HomeFolderFallsBackToThePasswordEntry)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::optional<juce::String> entryHome = CEnvironment::TextOf(entry->pw_dir);
    const std::string fallback = entryHome ? entryHome->toStdString() : "";

    const struct
    {
        const char* home;
        std::string expected;
    } cases[] = {
        {"/home/jos\xC3\xA9", "/home/jos\xC3\xA9"},
        {"/home/jos\xE9", fallback},
        {"relative", fallback},
        {"", fallback},
        {nullptr, fallback},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.home != nullptr ? c.home : "(unset)");
        const uitest::ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(CEnvironment::HomeFolder().getFullPathName().toStdString(), c.expected);
    }
}

// The temporary folder is $TMPDIR when that is an absolute path in UTF-8,
// else /tmp. At the start the application unsets the values of HOME and
// TMPDIR that the rule refuses, and leaves the others: the framework's own
// home and temporary folders, which its choosers and browsers start from and
// list, are then ours. (It took those variables whatever their bytes, and
// named other folders, with U+FFFD in place of their stray bytes.)
TEST(CEnvironment, TheFrameworksFoldersFollowTheRule)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::optional<juce::String> entryHome = CEnvironment::TextOf(entry->pw_dir);
    const struct
    {
        const char* name;
        const char* value;
        bool kept;
    } cases[] = {
        {"UTF-8", "/srv/t\xC3\xA9mp", true},
        {"not UTF-8", "/srv/t\xE9mp", false},
        {"relative", "srv/temp", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uitest::ScopedEnvironment tmpdir("TMPDIR", c.value);
        const uitest::ScopedEnvironment home("HOME", c.value);
        const std::string temporary = c.kept ? c.value : "/tmp";
        EXPECT_EQ(CEnvironment::TemporaryFolder().getFullPathName().toStdString(), temporary);

        CEnvironment::UnsetRefusedFrameworkValues();
        for (const char* name : {"TMPDIR", "HOME"})
            EXPECT_EQ(std::getenv(name) != nullptr, c.kept) << name;
        EXPECT_EQ(juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName().toStdString(),
                  temporary);
        if (c.kept || entryHome)
        {
            EXPECT_EQ(juce::File::getSpecialLocation(juce::File::userHomeDirectory),
                      CEnvironment::HomeFolder());
        }
    }
}
