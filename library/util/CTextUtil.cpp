/*
 * Converts and checks text between UTF-8, UTF-32 wide text, UTF-16 and Latin-1, fills fixed-width
 * fields and maps full-width forms to ASCII. The fixed-buffer conversions clear the whole
 * destination first and pass the converter an end one unit short of it, so the cleared last unit
 * stays the terminator whatever the converter writes. WellFormedLength is the one UTF-8 decoder
 * behind IsValidUTF8 and ReplaceInvalidUTF8, and UTF8toWString checks a conversion by converting
 * the result back.
 */
#include "library/util/CTextUtil.h"

#include "library/UTF/ConvertUTF.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

const char* const CTextUtil::m_sBlankText = "";

namespace
{
bool IsLatin1Printable(uint32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

bool IsPrintableAscii(uint32_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

size_t WideLength(const wchar_t* s)
{
    return s != nullptr ? std::wcslen(s) : 0;
}
} // namespace

uint32_t CTextUtil::CopyText(char* dst, uint32_t size, const char* src, uint32_t srcLen, bool trim,
                             bool terminate, int fill)
{
    if (dst == nullptr || size == 0)
        return 0;
    // Bytes past the copied length keep fill; only terminate overwrites the last one.
    std::memset(dst, fill, size);
    if (src == nullptr)
        srcLen = 0;

    // Example: size 8, srcLen 10, terminate set: room is 7, so 7 bytes are copied and dst[7]
    // becomes zero.
    const uint32_t room = terminate ? size - 1 : size;
    const uint32_t len = srcLen < room ? srcLen : room;
    uint32_t i = 0;
    for (; i < len && src[i] != '\0'; ++i)
        dst[i] = src[i];
    // A terminator inside src's length zeroes the rest of that length rather than reading past it.
    for (; i < len; ++i)
        dst[i] = '\0';

    if (trim)
    {
        // Walks back from the end of the copied length, zeroing spaces and the zeros just written,
        // and stops at the first other byte.
        for (uint32_t j = len; j > 0 && (dst[j - 1] == ' ' || dst[j - 1] == '\0'); --j)
            dst[j - 1] = '\0';
    }
    if (terminate)
        dst[size - 1] = '\0';

    uint32_t textLen = 0;
    // Counts up to the first zero byte, bounded by size, so bytes of a nonzero fill left after the
    // copied text count toward the length when no zero separates them.
    while (textLen < size && dst[textLen] != '\0')
        ++textLen;
    return textLen;
}

void CTextUtil::SetID(char* dst, const char* src)
{
    std::memcpy(dst, src, 4);
}

bool CTextUtil::CompID(const char* a, const char* b)
{
    return std::memcmp(a, b, 4) == 0;
}

bool CTextUtil::IsNonAsciiIncluded(const char* text)
{
    if (text == nullptr)
        return false;
    for (; *text != '\0'; ++text)
    {
        // Bytes 0x80 and above, the bytes of every multi-byte UTF-8 sequence, count as non-ASCII;
        // so do control characters such as a tab.
        if (!IsPrintableAscii(static_cast<unsigned char>(*text)))
            return true;
    }
    return false;
}

bool CTextUtil::IsNonAsciiIncluded(const wchar_t* text)
{
    if (text == nullptr)
        return false;
    for (; *text != L'\0'; ++text)
    {
        if (!IsPrintableAscii(static_cast<uint32_t>(*text)))
            return true;
    }
    return false;
}

int CTextUtil::Latin1toWChar(const char* src, wchar_t* dst, uint32_t dstLen)
{
    if (dst == nullptr || dstLen == 0)
        return 0;
    // Clearing first leaves dst[dstLen - 1] zero, since the loop stops one short of it.
    std::wmemset(dst, L'\0', dstLen);
    uint32_t n = 0;
    if (src != nullptr)
    {
        for (; n < dstLen - 1 && src[n] != '\0'; ++n)
        {
            const uint32_t c = static_cast<unsigned char>(src[n]);
            // Example: 0xE9 stays U+00E9, while a tab or 0x85 becomes '_'.
            dst[n] = IsLatin1Printable(c) ? static_cast<wchar_t>(c) : L'_';
        }
    }
    return static_cast<int>(n);
}

int CTextUtil::WChartoLatin1(const wchar_t* src, char* dst, uint32_t dstLen)
{
    if (dst == nullptr || dstLen == 0)
        return 0;
    std::memset(dst, 0, dstLen);
    uint32_t n = 0;
    if (src != nullptr)
    {
        for (; n < dstLen - 1 && src[n] != L'\0'; ++n)
        {
            const uint32_t c = static_cast<uint32_t>(src[n]);
            // A wide unit above 0xFF also becomes '_', so a character outside Latin-1 is never cut
            // to its low byte.
            dst[n] = IsLatin1Printable(c) ? static_cast<char>(static_cast<unsigned char>(c)) : '_';
        }
    }
    return static_cast<int>(n);
}

uint32_t CTextUtil::ToLower(const char* src, char* dst)
{
    if (dst == nullptr)
        return 0;
    uint32_t n = 0;
    if (src != nullptr)
    {
        for (; src[n] != '\0'; ++n)
        {
            const char c = src[n];
            // dst must hold strlen(src) + 1 bytes; reading src[n] before writing dst[n] lets dst
            // be src.
            dst[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    dst[n] = '\0';
    return n;
}

uint32_t CTextUtil::ToLower(const wchar_t* src, wchar_t* dst)
{
    if (dst == nullptr)
        return 0;
    uint32_t n = 0;
    if (src != nullptr)
    {
        for (; src[n] != L'\0'; ++n)
            dst[n] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(src[n])));
    }
    dst[n] = L'\0';
    return n;
}

void CTextUtil::UTF16ReverseEndian(const uint16_t* src, uint16_t* dst, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t u = src[i];
        // Example: 0x1234 becomes 0x3412.
        dst[i] = static_cast<uint16_t>((u << 8) | (u >> 8));
    }
}

uint32_t CTextUtil::UTF16toWChar(const uint16_t* src, uint32_t nUnits, wchar_t* dst, uint32_t dstLen)
{
    if (dst == nullptr || dstLen == 0)
        return 0;
    std::wmemset(dst, L'\0', dstLen);
    if (src == nullptr)
        return 0;
    const UTF16* s = src;
    const UTF16* sEnd = src + nUnits;
    wchar_t* t = dst;
    // tEnd stops one unit short of dst's end, keeping the terminator.
    wchar_t* tEnd = dst + dstLen - 1;
    // The source is a complete text, so a high surrogate at its very end has
    // no partner and is replaced like any other unpaired surrogate.
    if (ConvertUTF16toUTF32(&s, sEnd, &t, tEnd, lenientConversion) == sourceExhausted && t < tEnd)
        *t++ = static_cast<wchar_t>(0xFFFD);
    return static_cast<uint32_t>(t - dst);
}

uint32_t CTextUtil::WChartoUTF16(const wchar_t* src, uint16_t* dst, uint32_t dstLen)
{
    if (dst == nullptr || dstLen == 0)
        return 0;
    std::memset(dst, 0, dstLen * sizeof(uint16_t));
    const wchar_t* s = src;
    UTF16* t = dst;
    ConvertUTF32toUTF16(&s, src + WideLength(src), &t, dst + dstLen - 1, lenientConversion);
    return static_cast<uint32_t>(t - dst);
}

uint32_t CTextUtil::WChartoUTF8(const wchar_t* src, uint8_t* dst, uint32_t dstSize)
{
    if (dst == nullptr || dstSize == 0)
        return 0;
    std::memset(dst, 0, dstSize);
    const wchar_t* s = src;
    UTF8* t = dst;
    // A character that does not fit whole is left out, so the text never ends
    // in a partial sequence.
    ConvertUTF32toUTF8(&s, src + WideLength(src), &t, dst + dstSize - 1, lenientConversion);
    return static_cast<uint32_t>(t - dst);
}

uint32_t CTextUtil::WChartoChar(const wchar_t* src, char* dst, uint32_t dstSize)
{
    return WChartoUTF8(src, reinterpret_cast<uint8_t*>(dst), dstSize);
}

uint32_t CTextUtil::UTF8toWChar(const uint8_t* src, uint32_t nBytes, wchar_t* dst, uint32_t dstLen)
{
    if (dst == nullptr || dstLen == 0)
        return 0;
    std::wmemset(dst, L'\0', dstLen);
    if (src == nullptr)
        return 0;
    const UTF8* s = src;
    wchar_t* t = dst;
    ConvertUTF8toUTF32(&s, src + nBytes, &t, dst + dstLen - 1, lenientConversion);
    return static_cast<uint32_t>(t - dst);
}

uint32_t CTextUtil::ChartoWChar(const char* src, wchar_t* dst, uint32_t dstLen)
{
    const size_t n = src != nullptr ? std::strlen(src) : 0;
    // Longer texts are cut; the destination could not hold them anyway.
    const uint32_t nBytes = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
    return UTF8toWChar(reinterpret_cast<const uint8_t*>(src), nBytes, dst, dstLen);
}

std::wstring CTextUtil::UTF8toWString(const std::string& src)
{
    if (src.size() >= 0xFFFFFFFFu)
        return {};
    const uint32_t n = static_cast<uint32_t>(src.size());
    // A UTF-8 text never has more characters than bytes.
    std::wstring wide(n + 1, L'\0');
    wide.resize(UTF8toWChar(reinterpret_cast<const uint8_t*>(src.data()), n, wide.data(), n + 1));
    // The conversion stops at an ill-formed sequence (or a zero byte): such
    // a text gives nothing rather than its beginning, so that a path never
    // turns into a shorter one. A whole text comes back byte for byte.
    std::string back(static_cast<size_t>(n) + 1, '\0');
    back.resize(WChartoUTF8(wide.c_str(), reinterpret_cast<uint8_t*>(back.data()), n + 1));
    // Example: "ab\xFF" converts to L"ab", which gives back "ab"; as that differs from src the
    // result is empty. "a\0b" fails likewise, since WChartoUTF8 stops at the wide zero.
    return back == src ? wide : std::wstring();
}

std::string CTextUtil::WChartoUTF8String(const wchar_t* src)
{
    const size_t n = WideLength(src);
    if (n == 0)
        return {};
    // Four bytes of UTF-8 per character and a terminator always suffice.
    std::string utf8(n * 4 + 1, '\0');
    const wchar_t* s = src;
    UTF8* t = reinterpret_cast<UTF8*>(utf8.data());
    // The end t + n * 4 leaves the buffer's last byte as the terminator slot, and the resize below
    // drops the unused zeros.
    ConvertUTF32toUTF8(&s, src + n, &t, t + n * 4, lenientConversion);
    utf8.resize(static_cast<size_t>(t - reinterpret_cast<UTF8*>(utf8.data())));
    return utf8;
}

namespace
{
// The length of the well-formed sequence at src[0..n), n > 0; 0 when it is
// ill-formed, with *maximal set to the length of its maximal ill-formed part
// (at least 1).
size_t WellFormedLength(const uint8_t* src, size_t n, size_t* maximal)
{
    const uint8_t lead = src[0];
    *maximal = 1;
    // ASCII, and a zero byte, are single well-formed bytes.
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // The range the second byte must fall in; the rest are 0x80..0xBF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // The narrowed second-byte range rejects overlong forms after 0xE0 and encoded surrogates
        // after 0xED.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        // After 0xF0 the second byte starts at 0x90 to reject overlong forms, and after 0xF4 it
        // stops at 0x8F so nothing exceeds U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    // Leads 0x80..0xC1 and 0xF5..0xFF have already returned 0 with maximal 1. Each further byte
    // must be a continuation; the first one out of range or past the end sets maximal to the
    // number of bytes that formed a valid start.
    for (size_t i = 1; i < length; ++i)
    {
        const uint8_t byte = i < n ? src[i] : 0;
        const bool inRange = i == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        // Example: E2 82 41 fails at i = 2, so maximal is 2 and the 41 is read on its own next; E2
        // 82 at the very end fails the same way with i equal to n.
        if (i >= n || !inRange)
        {
            *maximal = i;
            return 0;
        }
    }
    return length;
}
} // namespace

bool CTextUtil::IsValidUTF8(const char* src, size_t nBytes)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    for (size_t i = 0; i < nBytes;)
    {
        size_t maximal = 0;
        const size_t length = WellFormedLength(bytes + i, nBytes - i, &maximal);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string CTextUtil::ReplaceInvalidUTF8(const char* src, size_t nBytes)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    std::string out;
    out.reserve(nBytes);
    for (size_t i = 0; i < nBytes;)
    {
        size_t maximal = 0;
        const size_t length = WellFormedLength(bytes + i, nBytes - i, &maximal);
        if (length > 0)
            out.append(src + i, length);
        else
            out.append(kReplacement);
        // Skipping maximal bytes yields one replacement per maximal part: E2 82 41 gives one
        // replacement then 'A', while two stray 0x80 bytes give two.
        i += length > 0 ? length : maximal;
    }
    return out;
}

namespace
{
// The full-width forms of the letters that may not appear in file names, less
// the reverse solidus.
bool IsFullWidthFileNameLetter(uint32_t c)
{
    switch (c)
    {
    case 0xFF02: // quotation mark
    case 0xFF03: // number sign
    case 0xFF0A: // asterisk
    case 0xFF0C: // comma
    case 0xFF0F: // solidus
    case 0xFF1A: // colon
    case 0xFF1B: // semicolon
    case 0xFF1C: // less-than sign
    case 0xFF1E: // greater-than sign
    case 0xFF1F: // question mark
    case 0xFF20: // commercial at
    case 0xFF3E: // circumflex accent
    case 0xFF5C: // vertical line
        return true;
    default:
        return false;
    }
}

bool IsFullWidthForm(uint32_t c)
{
    // The block U+FF01..U+FF5E mirrors ASCII 0x21..0x7E, so subtracting 0xFEE0 maps one onto the
    // other: U+FF21 becomes 0x41.
    return c >= 0xFF01 && c <= 0xFF5E;
}

bool IsNormalizable(uint32_t c)
{
    return IsPrintableAscii(c) || c == 0x3000 || c == 0x301C || c == 0x2019 || IsFullWidthForm(c);
}
} // namespace

uint32_t CTextUtil::WideLetterToNormal(const wchar_t* src, wchar_t* dst, bool keepFileNameLetters)
{
    if (dst == nullptr)
        return 0;
    const size_t len = WideLength(src);
    bool allNormalizable = true;
    // The first pass decides for the whole text; a single other character, such as a kanji among
    // full-width letters, leaves every character as it is.
    for (size_t i = 0; i < len && allNormalizable; ++i)
        allNormalizable = IsNormalizable(static_cast<uint32_t>(src[i]));

    for (size_t i = 0; i < len; ++i)
    {
        const uint32_t c = static_cast<uint32_t>(src[i]);
        uint32_t out = c;
        // Example with keepFileNameLetters: U+FF1F stays full-width while U+FF21 becomes 'A';
        // U+3000 becomes a space either way.
        if (allNormalizable)
        {
            if (c == 0x3000)
                out = 0x20;
            else if (c == 0x301C)
                out = 0x7E;
            else if (c == 0x2019)
                out = 0x27;
            else if (IsFullWidthForm(c) && !(keepFileNameLetters && IsFullWidthFileNameLetter(c)))
                out = c - 0xFEE0;
        }
        // Each src[i] is read before dst[i] is written, and the first pass has finished reading
        // src, so dst may be src.
        dst[i] = static_cast<wchar_t>(out);
    }
    // dst must have a slot at index len for this terminator.
    dst[len] = L'\0';
    return static_cast<uint32_t>(len);
}
