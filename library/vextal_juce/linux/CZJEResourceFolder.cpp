/*
 * Locates the application's shipped resource files on disk. The default root is chosen from a
 * process-wide override, then the environment variable, then the folder beside the executable.
 * Each instance fixes its root and language search order once at construction. Lookups check each
 * language sub-folder in order, then the root itself, and return File() when no existing regular
 * file matches.
 */
#include "library/vextal_juce/linux/CZJEResourceFolder.h"

#include "library/util/linux/CEnvironment.h"
#include "library/util/linux/CLinuxUtil.h"

#include <optional>

namespace
{
const char* const kEnvironmentVariable = "VEXTAL_RESOURCES";
const char* const kFolderName = "Resources";
const char* const kBaseLanguage = "en";

// Function-local statics are created on first use; this lock guards the override between
// SetDefaultRoot and GetDefaultRoot on any thread.
juce::CriticalSection& DefaultRootLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& DefaultRootOverride()
{
    // File() here means no override is set.
    static juce::File root;
    return root;
}

// A plain file-name part: no separators, no parent or current folder.
bool IsPlainName(const juce::String& part)
{
    return part.isNotEmpty() && part != "." && part != ".." && !part.containsChar('/') &&
           !part.containsChar('\\');
}

juce::File ExistingFile(const juce::File& file)
{
    return file.existsAsFile() ? file : juce::File();
}
} // namespace

CZJEResourceFolder::CZJEResourceFolder()
    : CZJEResourceFolder(GetDefaultRoot(),
                         []
                         {
                             juce::StringArray languages;
                             CLinuxUtil::GetUserLanguages(languages);
                             return languages;
                         }())
{
}

// Languages without a folder under root, and repeats, are dropped: preferred {"ja", "fr", "ja"}
// with only a "ja" folder gives {"ja", "en"}. "en" is appended even when its folder is missing.
CZJEResourceFolder::CZJEResourceFolder(const juce::File& root, const juce::StringArray& preferredLanguages)
    : m_root(root)
{
    for (const auto& language : preferredLanguages)
    {
        if (IsPlainName(language) && m_root.getChildFile(language).isDirectory())
            m_languages.addIfNotAlreadyThere(language);
    }
    // English is the base language every other one falls back to.
    m_languages.addIfNotAlreadyThere(kBaseLanguage);
}

void CZJEResourceFolder::SetDefaultRoot(const juce::File& root)
{
    const juce::ScopedLock sl(DefaultRootLock());
    DefaultRootOverride() = root;
}

juce::File CZJEResourceFolder::GetDefaultRoot()
{
    {
        const juce::ScopedLock sl(DefaultRootLock());
        // Copied out while the lock is held, so a concurrent SetDefaultRoot cannot change it
        // halfway.
        if (DefaultRootOverride() != juce::File())
            return DefaultRootOverride();
    }
    if (const std::optional<juce::String> path = CEnvironment::Text(kEnvironmentVariable))
    {
        if (juce::File::isAbsolutePath(*path))
            return juce::File(*path);
        // Resolved against the working folder at each call, so a later chdir changes the result.
        return juce::File::getCurrentWorkingDirectory().getChildFile(*path);
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile(kFolderName);
}

juce::File CZJEResourceFolder::FindLocalizedResource(const juce::String& language, const juce::String& name,
                                                     const juce::String& type) const
{
    // The checks keep the lookup inside the language folder; an empty type means a file name
    // without an extension.
    if (!IsPlainName(language) || !IsPlainName(name) || (type.isNotEmpty() && !IsPlainName(type)))
        return {};
    const juce::String fileName = type.isEmpty() ? name : name + "." + type;
    return ExistingFile(m_root.getChildFile(language).getChildFile(fileName));
}

juce::File CZJEResourceFolder::FindResource(const juce::String& name, const juce::String& type) const
{
    if (!IsPlainName(name) || (type.isNotEmpty() && !IsPlainName(type)))
        return {};
    for (const auto& language : m_languages)
    {
        const juce::File file = FindLocalizedResource(language, name, type);
        if (file != juce::File())
            return file;
    }
    const juce::String fileName = type.isEmpty() ? name : name + "." + type;
    // Only after every language folder has missed.
    return ExistingFile(m_root.getChildFile(fileName));
}
