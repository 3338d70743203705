/*
 * Reads environment variables as text and folders, and takes a value only when it is non-empty
 * UTF-8 and, for a folder, an absolute path. Text and AbsolutePaths both go through TextOf, which
 * checks the bytes, and AbsoluteFile adds the path check. HomeFolder falls back to the password
 * entry and TemporaryFolder to "/tmp". UnsetRefusedFrameworkValues applies the same AbsolutePath
 * test to HOME and TMPDIR and removes the values it refuses, so it changes what the other lookups
 * read afterwards.
 */
#include "library/util/linux/CEnvironment.h"

#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Text that names an absolute path, as a file.
std::optional<juce::File> AbsoluteFile(const std::optional<juce::String>& text)
{
    if (!text || !juce::File::isAbsolutePath(*text))
        return std::nullopt;
    return juce::File(*text);
}

// The home folder of the user's password entry, under the rule of the
// environment's values.
std::optional<juce::File> PasswordEntryHome()
{
    // getpwuid_r copies the entry's strings into this buffer; when they do not fit, the call
    // returns nonzero and no home folder is found.
    std::vector<char> buffer(16 * 1024);
    passwd entry = {};
    passwd* found = nullptr;
    // A uid without an entry gives a zero return with found left null, hence both checks.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    // pw_dir meets the same UTF-8 and absolute-path rule as $HOME.
    return AbsoluteFile(CEnvironment::TextOf(found->pw_dir));
}
} // namespace

std::optional<juce::String> CEnvironment::Text(const char* name)
{
    return TextOf(std::getenv(name));
}

std::optional<juce::String> CEnvironment::TextOf(const char* value)
{
    if (value == nullptr || value[0] == '\0')
        return std::nullopt;
    const size_t length = std::strlen(value);
    if (!CTextUtil::IsValidUTF8(value, length))
        return std::nullopt;
    return juce::String(juce::CharPointer_UTF8(value), juce::CharPointer_UTF8(value + length));
}

std::optional<juce::File> CEnvironment::AbsolutePath(const char* name)
{
    return AbsoluteFile(Text(name));
}

juce::Array<juce::File> CEnvironment::AbsolutePaths(const char* name)
{
    juce::Array<juce::File> folders;
    const char* value = std::getenv(name);
    if (value == nullptr)
        return folders;
    const std::string list(value);
    // The bound is <= so that a trailing empty entry is visited too. "/usr/bin::/bin" gives
    // "/usr/bin", "" and "/bin"; the empty entry fails TextOf and is passed over.
    for (size_t start = 0; start <= list.size();)
    {
        // With no colon left, find returns npos, which is clamped to the size. The last entry then
        // runs to the end, start becomes size + 1, and the loop stops.
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (const std::optional<juce::File> folder = AbsoluteFile(TextOf(entry.c_str())))
            folders.add(*folder);
        start = end + 1;
    }
    return folders;
}

juce::File CEnvironment::HomeFolder()
{
    if (const std::optional<juce::File> home = AbsolutePath("HOME"))
        return *home;
    return PasswordEntryHome().value_or(juce::File());
}

juce::File CEnvironment::TemporaryFolder()
{
    return AbsolutePath("TMPDIR").value_or(juce::File("/tmp"));
}

void CEnvironment::UnsetRefusedFrameworkValues()
{
    for (const char* name : {"HOME", "TMPDIR"})
        if (std::getenv(name) != nullptr && !AbsolutePath(name))
            ::unsetenv(name);
}
