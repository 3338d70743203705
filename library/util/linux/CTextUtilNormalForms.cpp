// CTextUtil's normal forms, which this platform takes from GLib: a file of
// their own, so that the programs built from the other helpers alone need no
// GLib.

#include "library/util/CTextUtil.h"

#include <glib.h>

#include <algorithm>

namespace
{
// Every character below U+0300 is composed already and composes with
// nothing before it: a text of such characters alone is its own NFC.
constexpr uint32_t kFirstCombiningMark = 0x0300;
// UTF-8 writes every character from U+0300 up with a lead byte from 0xCC up
// and every one below it with smaller bytes.
constexpr unsigned char kFirstLeadByteOfMarks = 0xCC;

constexpr gunichar kFirstSkinTone = 0x1F3FB;
constexpr gunichar kLastSkinTone = 0x1F3FF;

bool NeedsComposing(const std::string& utf8)
{
    return std::any_of(utf8.begin(), utf8.end(),
                       [](char b) { return static_cast<unsigned char>(b) >= kFirstLeadByteOfMarks; });
}

bool NeedsComposing(const std::wstring& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return static_cast<uint32_t>(c) >= kFirstCombiningMark; });
}

// utf8 in a normal form of GLib's; utf8 itself when it is not well formed or
// holds a zero byte, which GLib would take as its end.
std::string Normalized(const std::string& utf8, GNormalizeMode mode)
{
    if (utf8.find('\0') != std::string::npos || !CTextUtil::IsValidUTF8(utf8.data(), utf8.size()))
        return utf8;
    gchar* normal = g_utf8_normalize(utf8.data(), static_cast<gssize>(utf8.size()), mode);
    if (normal == nullptr)
        return utf8;
    std::string result(normal);
    g_free(normal);
    return result;
}

std::wstring Normalized(const std::wstring& text, GNormalizeMode mode)
{
    if (text.find(L'\0') != std::wstring::npos)
        return text;
    return CTextUtil::UTF8toWString(Normalized(CTextUtil::WChartoUTF8String(text.c_str()), mode));
}

// A character that only marks the one before it, or joins it to the next.
bool OnlyMarks(wchar_t c)
{
    const auto u = static_cast<gunichar>(c);
    return g_unichar_ismark(u) || g_unichar_type(u) == G_UNICODE_FORMAT ||
           (u >= kFirstSkinTone && u <= kLastSkinTone);
}
} // namespace

std::string CTextUtil::Composed(const std::string& utf8)
{
    return NeedsComposing(utf8) ? Normalized(utf8, G_NORMALIZE_NFC) : utf8;
}

std::wstring CTextUtil::Composed(const std::wstring& text)
{
    return NeedsComposing(text) ? Normalized(text, G_NORMALIZE_NFC) : text;
}

std::wstring CTextUtil::CompatibilityComposed(const std::wstring& text)
{
    return Normalized(text, G_NORMALIZE_NFKC);
}

std::wstring CTextUtil::BaseLetters(const std::wstring& text)
{
    std::wstring letters = Normalized(text, G_NORMALIZE_NFKD);
    letters.erase(std::remove_if(letters.begin(), letters.end(), OnlyMarks), letters.end());
    return letters;
}
