#pragma once

#include <cstdint>
#include <string>

// Text helpers used by every layer. `char` text is UTF-8 and `wchar_t` text is
// UTF-32, one unit per character.
//
// The conversions into fixed buffers zero-fill the whole destination, keep its
// last unit for the terminator and convert leniently: unpaired surrogates and
// values above U+10FFFF become U+FFFD, and an ill-formed UTF-8 sequence ends
// the conversion, leaving the terminated text converted before it. A UTF-8
// destination never ends in a partial multi-byte sequence. A destination size
// of 0 writes nothing and gives 0.
class CTextUtil
{
public:
    // An empty text, used as the blank format id.
    static const char* const m_sBlankText;

    // Fills a fixed-width text field: all size bytes of dst become fill, then
    // min(srcLen, size - 1) bytes of src (min(srcLen, size) without terminate)
    // are copied, stopping at a terminator in src and zeroing the rest of that
    // length. trim turns trailing spaces of the copied part into zeros;
    // terminate also makes the last byte of dst a zero. Returns the length of
    // the text in dst up to its first zero byte, at most size.
    static uint32_t CopyText(char* dst, uint32_t size, const char* src, uint32_t srcLen, bool trim,
                             bool terminate, int fill);

    // Copies a 4-character chunk identifier (no terminator).
    static void SetID(char* dst, const char* src);
    // True when the first 4 bytes are equal.
    static bool CompID(const char* a, const char* b);

    // True when some unit lies outside 0x20..0x7E; false for an empty text.
    static bool IsNonAsciiIncluded(const char* text);
    static bool IsNonAsciiIncluded(const wchar_t* text);

    // Latin-1 to wide and back: units in 0x20..0x7E and 0xA0..0xFF are kept,
    // all others become "_". At most dstLen - 1 units are converted, dst is
    // terminated. Returns the length.
    static int Latin1toWChar(const char* src, wchar_t* dst, uint32_t dstLen);
    static int WChartoLatin1(const wchar_t* src, char* dst, uint32_t dstLen);

    // Copies src lower-cased unit by unit (dst may be src); returns the length.
    // In `char` text only ASCII letters change, so UTF-8 sequences stay intact.
    static uint32_t ToLower(const char* src, char* dst);
    static uint32_t ToLower(const wchar_t* src, wchar_t* dst);

    // Swaps the bytes of n UTF-16 units; src and dst may be the same.
    static void UTF16ReverseEndian(const uint16_t* src, uint16_t* dst, uint32_t n);

    // Conversions into fixed buffers (see above). Each returns the number of
    // units written before the terminator. Wide and `char` sources are read to
    // their terminator; the others take an explicit length.
    static uint32_t UTF16toWChar(const uint16_t* src, uint32_t nUnits, wchar_t* dst, uint32_t dstLen);
    static uint32_t WChartoUTF16(const wchar_t* src, uint16_t* dst, uint32_t dstLen);
    static uint32_t WChartoUTF8(const wchar_t* src, uint8_t* dst, uint32_t dstSize);
    static uint32_t WChartoChar(const wchar_t* src, char* dst, uint32_t dstSize);
    static uint32_t UTF8toWChar(const uint8_t* src, uint32_t nBytes, wchar_t* dst, uint32_t dstLen);
    static uint32_t ChartoWChar(const char* src, wchar_t* dst, uint32_t dstLen);
    // A whole UTF-8 text as a wide text; the empty text when src is not
    // valid UTF-8 or holds a zero byte.
    static std::wstring UTF8toWString(const std::string& src);
    // A whole wide text (to its terminator; null: empty) as UTF-8, however
    // long: nothing is cut. Converted leniently, as the fixed buffers are.
    static std::string WChartoUTF8String(const wchar_t* src);

    // Bytes from outside (a file name, an argument, a variable of the
    // environment) are UTF-8 only when they are well formed: no stray
    // continuation byte, overlong form, encoded surrogate, value above
    // U+10FFFF or byte 0xC0, 0xC1, 0xF5..0xFF, and no sequence cut at the
    // end. A zero byte is taken as U+0000.
    static bool IsValidUTF8(const char* src, size_t nBytes);
    // The bytes as well-formed UTF-8, for showing: every maximal ill-formed
    // part (the longest start of a sequence that could still have been
    // whole, or one stray byte) becomes U+FFFD, as Unicode recommends, and
    // the well-formed rest is copied as it is.
    static std::string ReplaceInvalidUTF8(const char* src, size_t nBytes);

    // Turns full-width Latin letters, digits and signs (and the ideographic
    // space, wave dash and right single quotation mark) into their ASCII
    // forms, but only when the whole text consists of such characters and
    // printable ASCII; otherwise dst is an exact copy. With keepFileNameLetters
    // the full-width forms of the letters not allowed in file names (except
    // the reverse solidus) stay full-width. dst must hold as many characters
    // as src and may be src. Returns the length.
    static uint32_t WideLetterToNormal(const wchar_t* src, wchar_t* dst, bool keepFileNameLetters);

    // Unicode's normal forms (defined in linux/CTextUtilNormalForms.cpp,
    // from the platform's GLib). Wide units that are no character become
    // U+FFFD; a UTF-8 text that is not well formed, or a text that holds a
    // zero, comes back as it is.
    //
    // The composed form (NFC): a character written as a letter and its
    // combining marks, as a Mac writes names (カ and U+3099, e and U+0301),
    // becomes the one character Unicode has for both (ガ, é); the text says
    // the same, in the spelling keyboards type. A text already composed
    // comes back unchanged.
    static std::string Composed(const std::string& utf8);
    static std::wstring Composed(const std::wstring& text);
    // The compatibility composed form (NFKC): also the plain character
    // behind one kept for older character sets (ﬁ -> fi, a full-width Ａ ->
    // A, a half-width ｶ -> カ, ① -> 1).
    static std::wstring CompatibilityComposed(const std::wstring& text);
    // The letters of a text without what only marks them: its compatibility
    // decomposition (NFKD) less the combining marks, the format characters
    // (the zero-width joiner of a sequence of emoji, tags), the variation
    // selectors (an emoji's U+FE0F) and the emoji's skin tones. é -> e,
    // ﬁ -> fi, ❤ and U+FE0F -> ❤; U+0301 alone -> "".
    static std::wstring BaseLetters(const std::wstring& text);
};
