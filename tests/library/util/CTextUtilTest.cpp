/*
 * Tests for CTextUtil's text conversions, fixed-field copies, chunk-id helpers, UTF-8 checks and
 * Unicode normal forms, run through gtest. The first test drives every bounded conversion through
 * the same three helpers. RunInto lays the destination inside a sentinel-filled buffer, and
 * AllZero and AllSentinel then show what was written and that nothing went past the end. The other
 * tests call the functions directly on small tables of inputs and expected outputs, one row per
 * edge case.
 */
#include "library/util/CTextUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Any byte still equal to this value after a call was never written by it.
constexpr unsigned char kSentinel = 0xAB;

// Runs a conversion into a buffer of `size` units inside a larger buffer filled
// with a sentinel, and returns the result and the raw bytes.
struct Filled
{
    // What the conversion returned: in these tests, the units written before the terminator.
    uint32_t result;
    // The whole buffer after the call, including the four spare units past the destination.
    std::vector<unsigned char> bytes;
};

// Allocates four units more than `size`, so an overrun lands in sentinel bytes instead of foreign
// memory; with unitSize 4 and size 3 that is 28 bytes, of which bytes 12 to 27 must stay
// untouched.
Filled RunInto(size_t unitSize, uint32_t size, const std::function<uint32_t(void*, uint32_t)>& convert)
{
    std::vector<unsigned char> bytes(unitSize * (size + 4), kSentinel);
    const uint32_t r = convert(bytes.data(), size);
    return {r, bytes};
}

// True when every byte from index `from` to the end still holds the sentinel; a `from` equal to
// the size gives true.
bool AllSentinel(const std::vector<unsigned char>& bytes, size_t from)
{
    for (size_t i = from; i < bytes.size(); ++i)
    {
        if (bytes[i] != kSentinel)
            return false;
    }
    return true;
}

// Checks the half-open range [from, to) for zero bytes, so a unit of unitSize bytes counts as a
// zero terminator only if all its bytes are zero.
bool AllZero(const std::vector<unsigned char>& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}
} // namespace

// The three sizes cover no room at all, room for only the terminator, and room for "ab" plus its
// terminator; each case must return the count without the terminator.
TEST(CTextUtil, EveryConversionHandlesDestinationSizesZeroAndOne)
{
    // Both arrays end in a zero, but the cases pass a length of 2, so the conversion must stop by
    // length.
    static const uint16_t utf16[] = {'a', 'b', 0};
    static const uint8_t utf8[] = {'a', 'b', 0};
    struct Case
    {
        const char* what;
        size_t unitSize;
        std::function<uint32_t(void*, uint32_t)> convert;
    };
    // Each lambda adapts one function to a (destination, size) signature so one loop checks them
    // all; unitSize turns unit counts into byte offsets. The two Latin-1 functions return a signed
    // count, hence the cast.
    const Case cases[] = {
        {"CopyText", 1,
         [](void* d, uint32_t n)
         { return CTextUtil::CopyText(static_cast<char*>(d), n, "ab", 2, false, true, 0); }},
        {"Latin1toWChar", sizeof(wchar_t),
         [](void* d, uint32_t n)
         { return uint32_t(CTextUtil::Latin1toWChar("ab", static_cast<wchar_t*>(d), n)); }},
        {"WChartoLatin1", 1,
         [](void* d, uint32_t n)
         { return uint32_t(CTextUtil::WChartoLatin1(L"ab", static_cast<char*>(d), n)); }},
        {"UTF16toWChar", sizeof(wchar_t),
         [](void* d, uint32_t n) { return CTextUtil::UTF16toWChar(utf16, 2, static_cast<wchar_t*>(d), n); }},
        {"WChartoUTF16", 2,
         [](void* d, uint32_t n) { return CTextUtil::WChartoUTF16(L"ab", static_cast<uint16_t*>(d), n); }},
        {"WChartoUTF8", 1,
         [](void* d, uint32_t n) { return CTextUtil::WChartoUTF8(L"ab", static_cast<uint8_t*>(d), n); }},
        {"WChartoChar", 1,
         [](void* d, uint32_t n) { return CTextUtil::WChartoChar(L"ab", static_cast<char*>(d), n); }},
        {"UTF8toWChar", sizeof(wchar_t),
         [](void* d, uint32_t n) { return CTextUtil::UTF8toWChar(utf8, 2, static_cast<wchar_t*>(d), n); }},
        {"ChartoWChar", sizeof(wchar_t),
         [](void* d, uint32_t n) { return CTextUtil::ChartoWChar("ab", static_cast<wchar_t*>(d), n); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Filled r = RunInto(c.unitSize, 0, c.convert);
        EXPECT_EQ(r.result, 0u);
        // Size 0 leaves no room even for a terminator, so the entire buffer must still be
        // sentinel.
        EXPECT_TRUE(AllSentinel(r.bytes, 0)) << "size 0 must write nothing";

        r = RunInto(c.unitSize, 1, c.convert);
        EXPECT_EQ(r.result, 0u);
        EXPECT_TRUE(AllZero(r.bytes, 0, c.unitSize)) << "size 1 holds only the terminator";
        EXPECT_TRUE(AllSentinel(r.bytes, c.unitSize)) << "nothing beyond the destination";

        r = RunInto(c.unitSize, 3, c.convert);
        EXPECT_EQ(r.result, 2u);
        // Units 0 and 1 hold 'a' and 'b', so the terminator is unit 2, at bytes 2*unitSize up to
        // 3*unitSize.
        EXPECT_TRUE(AllZero(r.bytes, 2 * c.unitSize, 3 * c.unitSize));
        EXPECT_TRUE(AllSentinel(r.bytes, 3 * c.unitSize));
    }
}

// 'a' takes one byte and U+65E5 three, so with 2, 3 or 4 bytes only 'a' fits, and every byte after
// it must be zero, never a cut-off lead byte.
TEST(CTextUtil, Utf8DestinationNeverEndsInAPartialCharacter)
{
    // "a日" is 1 + 3 bytes: it needs 5 bytes with the terminator.
    for (uint32_t size : {2u, 3u, 4u})
    {
        std::vector<uint8_t> dst(size, 0xEE);
        EXPECT_EQ(CTextUtil::WChartoUTF8(L"a\u65E5", dst.data(), size), 1u) << size;
        EXPECT_EQ(dst[0], 'a');
        for (uint32_t i = 1; i < size; ++i)
            EXPECT_EQ(dst[i], 0) << "size " << size << " byte " << i;
    }
    uint8_t dst[5];
    // Five bytes hold all four plus the terminator, and the return leaves the terminator out.
    EXPECT_EQ(CTextUtil::WChartoUTF8(L"a\u65E5", dst, 5), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(dst), "a\xE6\x97\xA5");

    // A pair never goes in half into UTF-16 either.
    uint16_t u16[3] = {9, 9, 9};
    // U+1F600 needs two UTF-16 units plus a terminator; with two units the pair is dropped whole
    // and both slots are zeroed.
    EXPECT_EQ(CTextUtil::WChartoUTF16(L"\U0001F600", u16, 2), 0u);
    EXPECT_EQ(u16[0], 0);
    EXPECT_EQ(u16[1], 0);
    EXPECT_EQ(CTextUtil::WChartoUTF16(L"\U0001F600", u16, 3), 2u);
    EXPECT_EQ(u16[0], 0xD83D);
    EXPECT_EQ(u16[1], 0xDE00);
}

TEST(CTextUtil, ConversionsAreLenient)
{
    wchar_t w[8];

    // An ill-formed UTF-8 sequence ends the text; what came before stays.
    static const uint8_t stray[] = {'a', 'b', 0x80, 'c', 'd'};
    // 0x80 cannot start a sequence, so conversion stops there; "cd" after it is dropped and the
    // result is 2.
    EXPECT_EQ(CTextUtil::UTF8toWChar(stray, 5, w, 8), 2u);
    EXPECT_EQ(std::wstring(w), L"ab");
    // ED A0 80 would encode a surrogate, which UTF-8 forbids, so the text ends after "x", U+00E9
    // and "y": 3 characters.
    EXPECT_EQ(CTextUtil::ChartoWChar("x\xC3\xA9y\xED\xA0\x80z", w, 8), 3u);
    EXPECT_EQ(std::wstring(w), L"x\u00E9y");

    // Unpaired surrogates become U+FFFD, also a high one ending the text.
    static const uint16_t u16[] = {'a', 0xDC00, 'b', 0xD800};
    // The low surrogate 0xDC00 has no high one before it, and 0xD800 has nothing after it; each
    // becomes one U+FFFD, so four units give four characters.
    EXPECT_EQ(CTextUtil::UTF16toWChar(u16, 4, w, 8), 4u);
    EXPECT_EQ(std::wstring(w), L"a\uFFFDb\uFFFD");
    // Size 4 leaves room for three characters and the terminator, so the final U+FFFD is dropped
    // instead of being cut.
    EXPECT_EQ(CTextUtil::UTF16toWChar(u16, 4, w, 4), 3u) << "no room left for the replacement";

    const wchar_t bad[] = {'a', 0xD800, 0x110000, 0};
    uint8_t u8[16];
    // The surrogate 0xD800 and 0x110000, above U+10FFFF, each become U+FFFD, three bytes in UTF-8:
    // 1 + 3 + 3 = 7.
    EXPECT_EQ(CTextUtil::WChartoUTF8(bad, u8, 16), 7u);
    EXPECT_STREQ(reinterpret_cast<const char*>(u8), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    uint16_t u16out[8];
    // In UTF-16 each U+FFFD is one unit, so the same input gives 3.
    EXPECT_EQ(CTextUtil::WChartoUTF16(bad, u16out, 8), 3u);
    EXPECT_EQ(u16out[1], 0xFFFD);
    EXPECT_EQ(u16out[2], 0xFFFD);
}

// A whole text converts or nothing does: a path with a stray byte never
// becomes the shorter path before it.
TEST(CTextUtil, WholeUtf8TextsConvertOrGiveNothing)
{
    const struct
    {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"/tmp/Disc 001.bin", L"/tmp/Disc 001.bin"},
        {"/media/\xE6\x9D\xB1\xE4\xBA\xAC/\xF0\x9F\x8E\xB5", L"/media/\u6771\u4eac/\U0001F3B5"},
        {"/tmp/Disc\x80.bin", L""},
        {"/tmp/\xE6\x9D", L""},
        {std::string("/tmp/a\0b", 8), L""},
    };
    // An empty result stands for both an empty input and a failure: a stray byte, a sequence cut
    // short, or an embedded zero byte.
    for (const auto& c : cases)
        EXPECT_EQ(CTextUtil::UTF8toWString(c.utf8), c.wide) << c.utf8;
}

// Names from outside are UTF-8 only when well formed; shown, each maximal
// ill-formed part becomes one U+FFFD and the rest stays as it was.
TEST(CTextUtil, IllFormedUtf8IsToldAndReplacedByMaximalParts)
{
    // The UTF-8 encoding of U+FFFD.
    const std::string r = "\xEF\xBF\xBD";
    const struct
    {
        std::string bytes;
        bool valid;
        std::string shown;
    } cases[] = {
        {"", true, ""},
        {"caf\xC3\xA9 \xE6\x9D\xB1\xF0\x9F\x8E\xB5.wav", true,
         "caf\xC3\xA9 \xE6\x9D\xB1\xF0\x9F\x8E\xB5.wav"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        // Windows code page 1252: the euro sign, the apostrophe; Latin-1 e acute.
        {"a\x80"
         "bc.wav",
         false, "a" + r + "bc.wav"},
        {"Don\x92t Stop.wav", false, "Don" + r + "t Stop.wav"},
        {"caf\xE9.wav", false, "caf" + r + ".wav"},
        {"Don\xC0t Stop Me Now.wav", false, "Don" + r + "t Stop Me Now.wav"},
        // Overlong forms, surrogates, values above U+10FFFF: one per byte.
        {"\xC0\x80", false, r + r},
        {"\xE0\x80\xAF", false, r + r + r},
        {"\xED\xA0\x80", false, r + r + r},
        {"\xF4\x90\x80\x80", false, r + r + r + r},
        {"\xFF\xFE", false, r + r},
        // A sequence cut short is one part, at the end or before other text.
        {"x\xE6\x9D", false, "x" + r},
        {"\xF0\x9F\x8E"
         "a",
         false, r + "a"},
        {"\xE6\x9D\xE6\x9D\xB1", false, r + "\xE6\x9D\xB1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CTextUtil::IsValidUTF8(c.bytes.data(), c.bytes.size()), c.valid);
        const std::string shown = CTextUtil::ReplaceInvalidUTF8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(shown, c.shown);
        // Whatever is shown must itself pass the check, so replacing never yields new ill-formed
        // bytes.
        EXPECT_TRUE(CTextUtil::IsValidUTF8(shown.data(), shown.size()));
    }
}

// In every row the result equals the number of field bytes before the first zero, or the whole
// size when no zero is written.
TEST(CTextUtil, CopyTextFillsFixedFields)
{
    struct Case
    {
        const char* what;
        std::string src;
        uint32_t srcLen;
        uint32_t size;
        bool trim;
        bool terminate;
        int fill;
        std::string expected; // all size bytes
        uint32_t result;
    };
    const Case cases[] = {
        {"trimmed and terminated", "Title   ", 8, 10, true, true, 0, std::string("Title\0\0\0\0\0", 10), 5},
        {"cut to size - 1", "abcdef", 6, 4, false, true, 0, std::string("abc\0", 4), 3},
        {"whole field unterminated", "abcdef", 6, 4, false, false, 0, "abcd", 4},
        {"space-padded field", "ab", 2, 5, false, false, ' ', "ab   ", 5},
        {"terminator inside the source", std::string("ab\0cd", 5), 5, 6, false, false, ' ',
         std::string("ab\0\0\0 ", 6), 2},
        {"trim passes zeros from an early terminator", std::string("ab \0\0", 5), 5, 6, true, false, 0,
         std::string("ab\0\0\0\0", 6), 2},
        {"terminated with a nonzero fill", "ab", 2, 5, false, true, ' ', std::string("ab  \0", 5), 4},
        {"all spaces trimmed", "   ", 3, 4, true, true, 0, std::string("\0\0\0\0", 4), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two spare '#' bytes past the field catch any write beyond `size`.
        std::vector<char> dst(c.size + 2, '#');
        EXPECT_EQ(
            CTextUtil::CopyText(dst.data(), c.size, c.src.data(), c.srcLen, c.trim, c.terminate, c.fill),
            c.result);
        EXPECT_EQ(std::string(dst.data(), c.size), c.expected);
        EXPECT_EQ(dst[c.size], '#');
    }
}

TEST(CTextUtil, ChunkIdsAndAsciiChecks)
{
    // The initializer's fifth byte is the terminator EXPECT_STREQ relies on after SetID writes
    // "RIFF".
    char id[5] = "xxxx";
    CTextUtil::SetID(id, "RIFF");
    EXPECT_STREQ(id, "RIFF");
    // Only the first four characters are compared, so the longer "WAVEfmt " matches "WAVE".
    EXPECT_TRUE(CTextUtil::CompID("WAVEfmt ", "WAVE"));
    EXPECT_FALSE(CTextUtil::CompID("WAVE", "WAVf"));
    EXPECT_STREQ(CTextUtil::m_sBlankText, "");

    // Only printable ASCII passes: space and '~' do, but tab, 0x7F and any byte above 0x7F count
    // as non-ASCII, in the narrow and the wide overloads.
    EXPECT_FALSE(CTextUtil::IsNonAsciiIncluded(""));
    EXPECT_FALSE(CTextUtil::IsNonAsciiIncluded(" ~Az"));
    EXPECT_TRUE(CTextUtil::IsNonAsciiIncluded("a\tb"));
    EXPECT_TRUE(CTextUtil::IsNonAsciiIncluded("caf\xC3\xA9"));
    EXPECT_TRUE(CTextUtil::IsNonAsciiIncluded("\x7F"));
    EXPECT_FALSE(CTextUtil::IsNonAsciiIncluded(L""));
    EXPECT_FALSE(CTextUtil::IsNonAsciiIncluded(L"plain text"));
    EXPECT_TRUE(CTextUtil::IsNonAsciiIncluded(L"caf\u00E9"));
    EXPECT_TRUE(CTextUtil::IsNonAsciiIncluded(L"\n"));
}

TEST(CTextUtil, Latin1ConversionsReplaceControlsWithUnderscore)
{
    wchar_t w[8];
    // 0x85 and 0x1F are control codes and become '_'; 0xE9 and the no-break space 0xA0 are kept.
    EXPECT_EQ(CTextUtil::Latin1toWChar("a\x85\xE9\x1F\xA0", w, 8), 5);
    EXPECT_EQ(std::wstring(w), L"a_\u00E9_\u00A0");
    // Size 4 holds three characters and the terminator, so "def" is cut off.
    EXPECT_EQ(CTextUtil::Latin1toWChar("abcdef", w, 4), 3);
    EXPECT_EQ(std::wstring(w), L"abc");

    char c[8];
    // U+0100 and U+65E5 lie outside Latin-1 and 0x9F is a control code, so each becomes '_'.
    EXPECT_EQ(CTextUtil::WChartoLatin1(L"a\u00E9\u0100\u65E5\x9F", c, 8), 5);
    EXPECT_STREQ(c, "a\xE9___");
    EXPECT_EQ(CTextUtil::WChartoLatin1(L"abcdef", c, 3), 2);
    EXPECT_STREQ(c, "ab");
}

TEST(CTextUtil, ToLowerKeepsUtf8Intact)
{
    char c[16];
    // Only ASCII letters are lowered; the UTF-8 bytes of the capital E acute stay as they are, and
    // the 9 returned is the byte length.
    EXPECT_EQ(CTextUtil::ToLower("WAV \xC3\x89t\xC3\xA9", c), 9u);
    EXPECT_STREQ(c, "wav \xC3\x89t\xC3\xA9");
    char inPlace[] = "AiFc";
    // The same buffer serves as source and destination.
    CTextUtil::ToLower(inPlace, inPlace);
    EXPECT_STREQ(inPlace, "aifc");

    wchar_t w[8];
    EXPECT_EQ(CTextUtil::ToLower(L"MP3 Aac", w), 7u);
    EXPECT_EQ(std::wstring(w), L"mp3 aac");
}

TEST(CTextUtil, UTF16ReverseEndianSwapsInPlace)
{
    uint16_t units[] = {0x0041, 0xFEFF, 0x3042};
    // Each 16-bit unit has its two bytes swapped, in place here.
    CTextUtil::UTF16ReverseEndian(units, units, 3);
    EXPECT_EQ(units[0], 0x4100);
    EXPECT_EQ(units[1], 0xFFFE);
    EXPECT_EQ(units[2], 0x4230);
}

TEST(CTextUtil, WideLetterToNormal)
{
    struct Case
    {
        const wchar_t* src;
        bool keep;
        const wchar_t* expected;
    };
    // One character outside what the function handles, here U+3042 or a tab, leaves the whole text
    // unchanged. With keep set, some full-width symbols such as U+FF1F stay while letters, the
    // backslash and '!' still fold.
    const Case cases[] = {
        {L"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13", false, L"ABC123"},
        {L"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13\u3042", false, L"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13\u3042"},
        {L"\uFF1F\uFF0F\uFF3C\uFF21", true, L"\uFF1F\uFF0F\\A"},
        {L"\uFF1F\uFF0F\uFF3C\uFF21", false, L"?/\\A"},
        {L"one\u3000two", false, L"one two"},
        {L"one\u3000two", true, L"one two"},
        {L"a\u301Cb\u2019c\uFF5E", false, L"a~b'c~"},
        {L"\uFF02\uFF03\uFF0A\uFF0C\uFF1A\uFF1B\uFF1C\uFF1E\uFF20\uFF3E\uFF5C\uFF01", true,
         L"\uFF02\uFF03\uFF0A\uFF0C\uFF1A\uFF1B\uFF1C\uFF1E\uFF20\uFF3E\uFF5C!"},
        {L"tab\there\uFF21", false, L"tab\there\uFF21"},
        {L"", true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.src)));
        wchar_t dst[32];
        // Prefilling with '#' makes the wstring comparison also prove that a terminator was
        // written.
        std::wmemset(dst, L'#', 32);
        EXPECT_EQ(CTextUtil::WideLetterToNormal(c.src, dst, c.keep), std::wcslen(c.expected));
        EXPECT_EQ(std::wstring(dst), c.expected);
    }
    wchar_t inPlace[] = L"\uFF36\uFF38 1";
    CTextUtil::WideLetterToNormal(inPlace, inPlace, false);
    EXPECT_EQ(std::wstring(inPlace), L"VX 1");
}

// The normal forms: the composed form joins a letter and its combining marks
// into the one character Unicode has for both (and leaves marks that no
// character takes); the compatibility form also plains the characters of
// older sets; the base letters drop every mark and what only marks the
// character before it. A text that is not UTF-8 comes back as it is.
TEST(CTextUtil, NormalForms)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* composed;
        const wchar_t* compatible;
        const wchar_t* letters;
    } cases[] = {
        {L"Plain ASCII", L"Plain ASCII", L"Plain ASCII", L"Plain ASCII"},
        {L"\u30ab\u3099\u30e9\u30b9", L"\u30ac\u30e9\u30b9", L"\u30ac\u30e9\u30b9", L"\u30ab\u30e9\u30b9"},
        {L"Cafe\u0301", L"Caf\u00e9", L"Caf\u00e9", L"Cafe"},
        {L"q\u0307", L"q\u0307", L"q\u0307", L"q"},
        {L"\ufb01re \uff21\u2460", L"\ufb01re \uff21\u2460", L"fire A1", L"fire A1"},
        {L"\uff76\uff9e\uff97\uff7d", L"\uff76\uff9e\uff97\uff7d", L"\u30ac\u30e9\u30b9",
         L"\u30ab\u30e9\u30b9"},
        {L"\u2764\ufe0f\U0001F44D\U0001F3FD\U0001F468\u200d\U0001F469",
         L"\u2764\ufe0f\U0001F44D\U0001F3FD\U0001F468\u200d\U0001F469",
         L"\u2764\ufe0f\U0001F44D\U0001F3FD\U0001F468\u200d\U0001F469",
         L"\u2764\U0001F44D\U0001F468\U0001F469"},
        {L"\xD800x", L"\ufffdx", L"\ufffdx", L"\ufffdx"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        // The trace shows the text as UTF-8, since a wide string does not print readably.
        SCOPED_TRACE(testing::PrintToString(CTextUtil::WChartoUTF8String(c.text)));
        EXPECT_EQ(CTextUtil::Composed(std::wstring(c.text)), c.composed);
        // The wide and UTF-8 overloads of Composed must agree on each case.
        EXPECT_EQ(CTextUtil::Composed(CTextUtil::WChartoUTF8String(c.text)),
                  CTextUtil::WChartoUTF8String(c.composed));
        EXPECT_EQ(CTextUtil::CompatibilityComposed(c.text), c.compatible);
        EXPECT_EQ(CTextUtil::BaseLetters(c.text), c.letters);
    }
    // The first string ends in 0xFF, which is not UTF-8, and the second holds a zero byte;
    // Composed returns both byte for byte.
    for (const std::string& bytes : {std::string("Cafe\xCC\x81\xFF"), std::string("e\xCC\x81\0x", 5)})
        EXPECT_EQ(CTextUtil::Composed(bytes), bytes) << "not UTF-8, or holding a zero byte";
}
