/*
 * Finds the XDG configuration folder and looks up one user directory in its user-dirs file.
 * UserDirectory resolves ConfigHome and HomeFolder, reads user-dirs.dirs up to a size cap, refuses
 * bytes that are not UTF-8 and hands the text to ParseUserDirectory. That function passes each
 * line to FolderOfLine, which strips the key, the "=" and the opening quote with After, expands a
 * leading $HOME and decodes escapes with Unquoted.
 */
#include "library/util/linux/CXdgFolders.h"

#include "library/util/CRegularFile.h"
#include "library/util/CTextUtil.h"
#include "library/util/linux/CEnvironment.h"

#include <optional>
#include <string>

namespace
{
constexpr char kBlanks[] = " \t";

// rest with prefix taken off its start, and the blanks after that; nothing
// when rest does not start with prefix.
std::optional<juce::String> After(const juce::String& rest, const juce::String& prefix)
{
    if (!rest.startsWith(prefix))
        return std::nullopt;
    // After removes a matching key even when more name follows. "XDG_MUSIC_DIRX=" leaves "X=",
    // which the later "=" check refuses.
    return rest.substring(prefix.length()).trimCharactersAtStart(kBlanks);
}

// The characters of a double-quoted value up to its closing quote, as the
// shell reads them; nothing when the quote is not closed.
std::optional<juce::String> Unquoted(const juce::String& value)
{
    juce::String text;
    for (auto p = value.getCharPointer(); !p.isEmpty(); ++p)
    {
        juce::juce_wchar c = *p;
        // Anything after the closing quote is ignored.
        if (c == '"')
            return text;
        // A backslash before any other character stays, so "\n" stays two characters.
        if (c == '\\' && juce::String("$`\"\\").containsChar(p[1]))
            c = *++p;
        text += juce::String::charToString(c);
    }
    return std::nullopt;
}

// The folder one line names, when it is the type's line.
std::optional<juce::String> FolderOfLine(const juce::String& line, const juce::String& key,
                                         const juce::String& home)
{
    std::optional<juce::String> rest = After(line.trimCharactersAtStart(kBlanks), key);
    if (rest)
        rest = After(*rest, "=");
    if (!rest || !rest->startsWithChar('"'))
        return std::nullopt;
    const juce::String quoted = rest->substring(1);
    // "$HOME\"" names the home folder itself. "$HOMEX/a" is not under home and, since it does not
    // start with '/', is refused.
    const bool underHome = quoted.startsWith("$HOME/") || quoted.startsWith("$HOME\"");
    // With no home folder the home path is empty, so every $HOME line is refused.
    if (underHome ? !home.startsWithChar('/') : !quoted.startsWithChar('/'))
        return std::nullopt;
    // substring(5) drops "$HOME" and leaves "/Music\"". With home "/home/a" the result is
    // "/home/a/Music".
    const std::optional<juce::String> path = Unquoted(underHome ? quoted.substring(5) : quoted);
    if (!path)
        return std::nullopt;
    return underHome ? home + *path : *path;
}
} // namespace

juce::File CXdgFolders::ConfigHome()
{
    if (const std::optional<juce::File> config = CEnvironment::AbsolutePath("XDG_CONFIG_HOME"))
        return *config;
    const juce::File home = CEnvironment::HomeFolder();
    // Without a home folder there is no configuration folder either.
    return home == juce::File() ? juce::File() : home.getChildFile(".config");
}

juce::File CXdgFolders::UserDirectory(const juce::String& type)
{
    const juce::File config = ConfigHome();
    const juce::File home = CEnvironment::HomeFolder();
    std::string bytes;
    if (config == juce::File() ||
        !CRegularFile::ReadAll(config.getChildFile("user-dirs.dirs").getFullPathName().toStdString(),
                               kMaxUserDirsBytes, bytes) ||
        !CTextUtil::IsValidUTF8(bytes.data(), bytes.size()))
        return {};
    return ParseUserDirectory(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())), type,
                              home);
}

juce::File CXdgFolders::ParseUserDirectory(const juce::String& text, const juce::String& type,
                                           const juce::File& home)
{
    const juce::String key = "XDG_" + type + "_DIR";
    std::optional<juce::String> found;
    for (const juce::String& line : juce::StringArray::fromLines(text))
        if (const std::optional<juce::String> folder = FolderOfLine(line, key, home.getFullPathName()))
            found = folder;
    return found ? juce::File(*found) : juce::File();
}
