/*
 * Tests the UTF conversion functions of ConvertUTF.h through small wrappers that each run one
 * conversion into a buffer of fixed room and report the result code, the output and how many
 * source units were read. Every wrapper widens its output to UTF32 values, so one Outcome type
 * holds results of every target form and the cases compare plain vectors. The tests cover
 * ill-formed UTF-8 in both modes, surrogates in UTF-16 and UTF-32 input, out-of-range UTF-32
 * values, round trips through every form, and where the source pointer stops when the target runs
 * out of room.
 */
#include "library/UTF/ConvertUTF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copies each char of s into one UTF8 unit, so escaped bytes such as \xC3 reach the converter as
// single units in the order written.
std::vector<UTF8> Utf8Bytes(const std::string& s)
{
    return std::vector<UTF8>(s.begin(), s.end());
}

// The outcome of one conversion; out holds target units one per entry, not decoded characters,
// whatever the target form.
struct Outcome
{
    ConversionResult result;
    std::vector<UTF32> out;
    // Source units read, counted in the source's own unit: bytes for UTF-8, 16-bit units for
    // UTF-16, 32-bit values for UTF-32.
    size_t consumed;
};

// room sets the size of the target buffer; 64 is more than any case writes, and the exhaustion
// test passes a smaller room to make the converter run out of space.
Outcome Utf8To32(const std::vector<UTF8>& in, ConversionFlags flags, size_t room = 64)
{
    std::vector<UTF32> out(room);
    const UTF8* s = in.data();
    UTF32* t = out.data();
    // Both pointers are passed by address and the converter advances them past what it converted,
    // so after the call t marks the end of the output and s the first unit it did not take.
    const ConversionResult r = ConvertUTF8toUTF32(&s, in.data() + in.size(), &t, out.data() + room, flags);
    out.resize(static_cast<size_t>(t - out.data()));
    return {r, out, static_cast<size_t>(s - in.data())};
}

Outcome Utf8To16(const std::vector<UTF8>& in, ConversionFlags flags, size_t room = 64)
{
    std::vector<UTF16> out(room);
    const UTF8* s = in.data();
    UTF16* t = out.data();
    const ConversionResult r = ConvertUTF8toUTF16(&s, in.data() + in.size(), &t, out.data() + room, flags);
    // Each UTF-16 unit becomes its own entry, so U+1F600 appears as the two entries 0xD83D, 0xDE00
    // rather than as 0x1F600.
    return {r, std::vector<UTF32>(out.data(), t), static_cast<size_t>(s - in.data())};
}

Outcome Utf16To32(const std::vector<UTF16>& in, ConversionFlags flags, size_t room = 64)
{
    std::vector<UTF32> out(room);
    const UTF16* s = in.data();
    UTF32* t = out.data();
    const ConversionResult r = ConvertUTF16toUTF32(&s, in.data() + in.size(), &t, out.data() + room, flags);
    out.resize(static_cast<size_t>(t - out.data()));
    return {r, out, static_cast<size_t>(s - in.data())};
}

Outcome Utf32To16(const std::vector<UTF32>& in, ConversionFlags flags, size_t room = 64)
{
    std::vector<UTF16> out(room);
    const UTF32* s = in.data();
    UTF16* t = out.data();
    const ConversionResult r = ConvertUTF32toUTF16(&s, in.data() + in.size(), &t, out.data() + room, flags);
    return {r, std::vector<UTF32>(out.data(), t), static_cast<size_t>(s - in.data())};
}

Outcome Utf32To8(const std::vector<UTF32>& in, ConversionFlags flags, size_t room = 64)
{
    std::vector<UTF8> out(room);
    const UTF32* s = in.data();
    UTF8* t = out.data();
    const ConversionResult r = ConvertUTF32toUTF8(&s, in.data() + in.size(), &t, out.data() + room, flags);
    // Each output byte becomes its own entry, so U+FFFD appears as 0xEF, 0xBF, 0xBD, the form
    // fffdIn8 expects.
    return {r, std::vector<UTF32>(out.data(), t), static_cast<size_t>(s - in.data())};
}
} // namespace

// Each case gives the characters decoded before the bad sequence and the count of bytes up to its
// first byte; a sequence cut at the end of input gives sourceExhausted, unless the bytes already
// present are overlong, as in "a\xE0\x80", which gives sourceIllegal.
TEST(ConvertUTF, IllFormedUtf8StopsAtTheSequenceInEitherMode)
{
    struct Case
    {
        const char* what;
        std::string in;
        ConversionResult result;
        std::vector<UTF32> before;
        size_t consumed;
    };
    // For example, "\xC3\xA9\xA9" decodes C3 A9 to 0xE9, consuming 2 bytes, and then stops on the
    // lone A9; the last case puts the lowest 2-byte, highest 3-byte and highest 4-byte code points
    // together in 9 bytes.
    const Case cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         sourceIllegal,
         {'a'},
         1},
        {"continuation after a complete character", "\xC3\xA9\xA9", sourceIllegal, {0xE9}, 2},
        {"overlong 2-byte C0", "a\xC0\xAF", sourceIllegal, {'a'}, 1},
        {"overlong 2-byte C1", "a\xC1\xBF", sourceIllegal, {'a'}, 1},
        {"overlong 3-byte", "a\xE0\x80\xAF", sourceIllegal, {'a'}, 1},
        {"overlong 4-byte", "a\xF0\x80\x80\xAF", sourceIllegal, {'a'}, 1},
        {"encoded high surrogate", "a\xED\xA0\x80", sourceIllegal, {'a'}, 1},
        {"encoded low surrogate",
         "a\xED\xBF\xBF"
         "b",
         sourceIllegal,
         {'a'},
         1},
        {"above U+10FFFF via F4", "a\xF4\x90\x80\x80", sourceIllegal, {'a'}, 1},
        {"above U+10FFFF via F5", "a\xF5\x80\x80\x80", sourceIllegal, {'a'}, 1},
        {"byte FE", "a\xFE", sourceIllegal, {'a'}, 1},
        {"byte FF",
         "a\xFF"
         "b",
         sourceIllegal,
         {'a'},
         1},
        {"missing continuation mid-text",
         "a\xE3\x81"
         "b",
         sourceIllegal,
         {'a'},
         1},
        {"truncated 2-byte at end", "a\xC3", sourceExhausted, {'a'}, 1},
        {"truncated 3-byte at end", "a\xE3\x81", sourceExhausted, {'a'}, 1},
        {"truncated 4-byte at end", "a\xF0\x9F\x98", sourceExhausted, {'a'}, 1},
        {"truncated but already overlong", "a\xE0\x80", sourceIllegal, {'a'}, 1},
        {"limits are well-formed",
         "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         conversionOK,
         {0x80, 0xFFFF, 0x10FFFF},
         9},
    };
    for (const Case& c : cases)
    {
        // Every case expects the same result in strict and lenient mode, since leniency here
        // changes nothing for ill-formed UTF-8.
        for (ConversionFlags flags : {strictConversion, lenientConversion})
        {
            SCOPED_TRACE(std::string(c.what) + (flags == strictConversion ? " strict" : " lenient"));
            const Outcome o32 = Utf8To32(Utf8Bytes(c.in), flags);
            EXPECT_EQ(o32.result, c.result);
            EXPECT_EQ(o32.out, c.before);
            EXPECT_EQ(o32.consumed, c.consumed);

            const Outcome o16 = Utf8To16(Utf8Bytes(c.in), flags);
            EXPECT_EQ(o16.result, c.result);
            EXPECT_EQ(o16.consumed, c.consumed);
            // Output into UTF-16 is compared only on failure: on success U+10FFFF becomes the pair
            // 0xDBFF, 0xDFFF and so differs from the UTF-32 list.
            if (c.result != conversionOK)
            {
                EXPECT_EQ(o16.out, c.before);
            }
        }
    }
}

// Lenient mode writes U+FFFD for an unpaired surrogate and goes on, strict mode stops on it; a
// high surrogate as the last unit gives sourceExhausted in both modes, with consumed before it,
// since more input could still pair it.
TEST(ConvertUTF, Utf16SurrogatesStrictStopsLenientReplaces)
{
    struct Case
    {
        const char* what;
        std::vector<UTF16> in;
        ConversionFlags flags;
        ConversionResult result;
        std::vector<UTF32> out;
        size_t consumed;
    };
    // In "high before a pair", 0xD800 is followed by another high surrogate, so it alone becomes
    // U+FFFD and 0xD83D, 0xDE00 then decode to U+1F600.
    const Case cases[] = {
        {"unpaired high", {'A', 0xD800, 'B'}, lenientConversion, conversionOK, {'A', 0xFFFD, 'B'}, 3},
        {"unpaired high", {'A', 0xD800, 'B'}, strictConversion, sourceIllegal, {'A'}, 1},
        {"high before a pair",
         {0xD800, 0xD83D, 0xDE00},
         lenientConversion,
         conversionOK,
         {0xFFFD, 0x1F600},
         3},
        {"unpaired low", {'A', 0xDC00, 'B'}, lenientConversion, conversionOK, {'A', 0xFFFD, 'B'}, 3},
        {"unpaired low", {'A', 0xDC00, 'B'}, strictConversion, sourceIllegal, {'A'}, 1},
        {"high at end", {'A', 0xD83D}, lenientConversion, sourceExhausted, {'A'}, 1},
        {"high at end", {'A', 0xD83D}, strictConversion, sourceExhausted, {'A'}, 1},
        {"valid pair", {0xD83D, 0xDE00, 'x'}, lenientConversion, conversionOK, {0x1F600, 'x'}, 3},
        {"valid pair", {0xDBFF, 0xDFFF}, strictConversion, conversionOK, {0x10FFFF}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + (c.flags == strictConversion ? " strict" : " lenient"));
        const Outcome o = Utf16To32(c.in, c.flags);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.consumed, c.consumed);
    }
}

TEST(ConvertUTF, Utf32SurrogatesAndOutOfRangeValues)
{
    const std::vector<UTF32> surrogate = {'A', 0xD800, 'B'};
    const std::vector<UTF32> tooLarge = {'A', 0x110000, 'B'};
    const std::vector<UTF32> negative = {'A', 0xFFFFFFFFu, 'B'};
    const std::vector<UTF32> fffdIn16 = {'A', 0xFFFD, 'B'};
    const std::vector<UTF32> fffdIn8 = {'A', 0xEF, 0xBF, 0xBD, 'B'};

    // Into UTF-16, a surrogate value, a value above U+10FFFF and 0xFFFFFFFF behave alike: strict
    // stops after 'A' with 1 consumed, lenient writes U+FFFD and consumes all 3.
    for (const auto* in : {&surrogate, &tooLarge, &negative})
    {
        SCOPED_TRACE(testing::PrintToString((*in)[1]));
        Outcome o = Utf32To16(*in, strictConversion);
        EXPECT_EQ(o.result, sourceIllegal);
        EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
        EXPECT_EQ(o.consumed, 1u);

        o = Utf32To16(*in, lenientConversion);
        EXPECT_EQ(o.result, conversionOK);
        EXPECT_EQ(o.out, fffdIn16);
        EXPECT_EQ(o.consumed, 3u);
    }

    // Into UTF-8 a surrogate stops a strict conversion and becomes U+FFFD in a
    // lenient one.
    Outcome o = Utf32To8(surrogate, strictConversion);
    EXPECT_EQ(o.result, sourceIllegal);
    EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
    EXPECT_EQ(o.consumed, 1u);
    o = Utf32To8(surrogate, lenientConversion);
    EXPECT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, fffdIn8);

    // Values above U+10FFFF are replaced in both modes, and reported.
    for (const auto* in : {&tooLarge, &negative})
    {
        for (ConversionFlags flags : {strictConversion, lenientConversion})
        {
            o = Utf32To8(*in, flags);
            EXPECT_EQ(o.result, sourceIllegal);
            EXPECT_EQ(o.out, fffdIn8);
            // 3 consumed shows the conversion goes on to 'B' even though the result reports the
            // illegal value.
            EXPECT_EQ(o.consumed, 3u);
        }
    }
}

TEST(ConvertUTF, MixedTextRoundTripsThroughEveryForm)
{
    // 1-, 2-, 3- and 4-byte characters, the last code point and a NUL.
    const std::vector<UTF32> text = {'A', 0xE9,  0x65E5, 0x1F600, 'z',    0x10FFFF,
                                     0,   0x7FF, 0x800,  0xFFFF,  0x10000};
    // The NUL is appended as a std::string of its own, because a NUL inside a literal would end
    // the char pointer that the concatenation reads.
    const std::vector<UTF8> utf8 =
        Utf8Bytes("A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z\xF4\x8F\xBF\xBF" + std::string(1, '\0') +
                  "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
    // The 4-byte characters become pairs: U+1F600 is 0xD83D 0xDE00, U+10FFFF is 0xDBFF 0xDFFF and
    // U+10000 is 0xD800 0xDC00.
    const std::vector<UTF16> utf16 = {'A',    0xE9, 0x65E5, 0xD83D, 0xDE00, 'z',    0xDBFF,
                                      0xDFFF, 0,    0x7FF,  0x800,  0xFFFF, 0xD800, 0xDC00};

    Outcome o = Utf32To8(text, strictConversion);
    ASSERT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, std::vector<UTF32>(utf8.begin(), utf8.end()));

    o = Utf8To32(utf8, strictConversion);
    ASSERT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, text);

    o = Utf32To16(text, strictConversion);
    ASSERT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, std::vector<UTF32>(utf16.begin(), utf16.end()));

    o = Utf16To32(utf16, strictConversion);
    ASSERT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, text);

    o = Utf8To16(utf8, strictConversion);
    ASSERT_EQ(o.result, conversionOK);
    EXPECT_EQ(o.out, std::vector<UTF32>(utf16.begin(), utf16.end()));

    // The wide forms behave the same.
    std::wstring wide(text.begin(), text.end());
    std::vector<UTF8> bytes(64);
    const wchar_t* ws = wide.data();
    UTF8* bt = bytes.data();
    // The wide string keeps each code point in one wchar_t, so this call converts the same 11
    // values and must give the same bytes; that needs a wchar_t wide enough for U+10FFFF.
    ASSERT_EQ(ConvertUTF32toUTF8(&ws, wide.data() + wide.size(), &bt, bytes.data() + bytes.size(),
                                 strictConversion),
              conversionOK);
    bytes.resize(static_cast<size_t>(bt - bytes.data()));
    EXPECT_EQ(bytes, utf8);

    // 32 units leave room for the 11 characters; the string is cut back to what was written before
    // the compare.
    std::wstring back(32, L'\0');
    const UTF8* bs = utf8.data();
    wchar_t* wt = &back[0];
    ASSERT_EQ(
        ConvertUTF8toUTF32(&bs, utf8.data() + utf8.size(), &wt, &back[0] + back.size(), strictConversion),
        conversionOK);
    back.resize(static_cast<size_t>(wt - back.data()));
    EXPECT_EQ(back, wide);
}

// In each case the character that does not fit is written not at all, and the source pointer is
// left on its first unit, so a caller can resume there with a larger buffer.
TEST(ConvertUTF, TargetExhaustedLeavesSourceOnTheCharacterThatDidNotFit)
{
    // UTF-32 -> UTF-8: "A" fits, the 3-byte character does not fit in 2 bytes.
    Outcome o = Utf32To8({'A', 0x65E5, 'B'}, lenientConversion, 3);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
    EXPECT_EQ(o.consumed, 1u);

    // UTF-32 -> UTF-16: a pair never goes in half.
    o = Utf32To16({'A', 0x1F600}, lenientConversion, 2);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
    EXPECT_EQ(o.consumed, 1u);

    // UTF-8 -> UTF-16: the same, counted in source bytes.
    o = Utf8To16(Utf8Bytes("A\xF0\x9F\x98\x80"), lenientConversion, 2);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
    EXPECT_EQ(o.consumed, 1u);

    // UTF-8 -> UTF-32: stops before the second character's first byte.
    o = Utf8To32(Utf8Bytes("\xC3\xA9\xC3\xA9"), lenientConversion, 1);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.out, std::vector<UTF32>{0xE9});
    EXPECT_EQ(o.consumed, 2u);

    // UTF-16 -> UTF-32: stops before a whole pair.
    o = Utf16To32({'A', 0xD83D, 0xDE00}, lenientConversion, 1);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.out, std::vector<UTF32>{'A'});
    EXPECT_EQ(o.consumed, 1u);

    // A replacement needs room like any other character.
    o = Utf32To8({'A', 0xD800}, lenientConversion, 3);
    EXPECT_EQ(o.result, targetExhausted);
    EXPECT_EQ(o.consumed, 1u);
}
