/*
 * Derives the user's language codes from the locale variables and converts between wide text and
 * strings through UTF-8. GetUserLanguages reads each variable through CEnvironment::Text, so a
 * value that is not UTF-8 counts as unset, and LanguageOf cuts each locale name down to its
 * language. GetUserLanguage copies the first code into a C buffer. The wide-text conversions hand
 * the work to CTextUtil's UTF-8 routines.
 */
#include "library/util/linux/CLinuxUtil.h"

#include "library/util/CTextUtil.h"
#include "library/util/linux/CEnvironment.h"

#include <cwchar>
#include <optional>
#include <vector>

namespace
{
// The language part of a locale name: the text before "_", "." or "@".
// The C library's own locales stand for English.
juce::String LanguageOf(const juce::String& locale)
{
    // Each cut works on the previous result. "ja_JP.UTF-8" becomes "ja", "sr@latin" becomes "sr",
    // and "C.UTF-8" becomes "C" and then "en".
    const juce::String code = locale.upToFirstOccurrenceOf("_", false, false)
                                  .upToFirstOccurrenceOf(".", false, false)
                                  .upToFirstOccurrenceOf("@", false, false)
                                  .trim();
    if (code == "C" || code == "POSIX")
        return "en";
    return code;
}

void AddLanguage(juce::StringArray& list, const juce::String& locale)
{
    const juce::String code = LanguageOf(locale);
    // An empty code, as from "_JP", is dropped, and so is a code already listed.
    if (code.isNotEmpty())
        list.addIfNotAlreadyThere(code);
}
} // namespace

void CLinuxUtil::GetUserLanguages(juce::StringArray& out)
{
    juce::StringArray list;
    if (const std::optional<juce::String> languages = CEnvironment::Text("LANGUAGE"))
    {
        // An empty entry gives an empty code, which AddLanguage drops.
        for (const auto& entry : juce::StringArray::fromTokens(*languages, ":", ""))
            AddLanguage(list, entry);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        if (const std::optional<juce::String> locale = CEnvironment::Text(name))
        {
            AddLanguage(list, *locale);
            // Only the first variable that gives text counts, even when its code is empty or
            // already listed. LANGUAGE="fr:de" with LANG="de_DE.UTF-8" gives "fr", "de".
            break;
        }
    }
    if (list.isEmpty())
        list.add("en");
    out.addArray(list);
}

void CLinuxUtil::GetUserLanguage(char* dst, int size)
{
    if (dst == nullptr || size <= 0)
        return;
    juce::StringArray languages;
    GetUserLanguages(languages);
    const juce::String first = languages[0];
    int n = 0;
    // At most size - 1 characters are copied so the terminator fits. A size of 1 gives an empty
    // string.
    for (; n < size - 1 && n < first.length(); ++n)
    {
        const juce::juce_wchar c = first[n];
        dst[n] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    dst[n] = '\0';
}

juce::String CLinuxUtil::WCharToString(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return {};
    // Four bytes per wide character, the longest UTF-8 form of one code point, plus one for the
    // terminator.
    std::vector<char> utf8(std::wcslen(text) * 4 + 1);
    CTextUtil::WChartoChar(text, utf8.data(), static_cast<uint32_t>(utf8.size()));
    return juce::String::fromUTF8(utf8.data());
}

uint32_t CLinuxUtil::StringToWChar(const juce::String& s, wchar_t* dst, uint32_t dstLen)
{
    return CTextUtil::UTF8toWChar(reinterpret_cast<const uint8_t*>(s.toRawUTF8()),
                                  static_cast<uint32_t>(s.getNumBytesAsUTF8()), dst, dstLen);
}
