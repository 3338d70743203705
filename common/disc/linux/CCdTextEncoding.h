#pragma once

#include <string>

// How a text of an album is written as CD-Text. A disc holds a block in
// English and ISO 8859-1 (block 0) and, when some text goes there, one in
// Japanese and MS-JIS (block 1); each text is written in one of them and left
// empty in the other, where a reader takes it from the block that has it.
//
// A text is first put in its composed form (CTextUtil::Composed: a name
// copied from a Mac, カ and U+3099, is ガ, which MS-JIS has). A character a
// block's character set lacks is written there as a stand-in, never dropped
// with the rest of its text: its compatibility form where the set has that
// (ﬁ -> fi, a half-width ｶ -> カ, and with its half-width sound mark ｶﾞ ->
// ガ), else its letters without their accents (é -> e), else "?" (an emoji,
// a kanji in block 0). What only marks the character before it and stays
// alone (an emoji's variation selector U+FE0F, a zero-width joiner, a skin
// tone, a combining mark no character of the set takes) is left out.
//
// The text goes in the block that keeps more of it: fewer characters lost to
// "?", then more characters as they are, block 0 on a tie. So a text that
// ISO 8859-1 holds whole goes in block 0, one only MS-JIS holds whole in
// block 1 (ASCII letters full-width there), and a mixed one where more of it
// stays: "朝の歌 ❤️ Café" is written "朝の歌 ? Cafe" in block 1, "Café ❤️"
// "Café ?" in block 0.
//
// Threads. Any thread: nothing is shared.
class CCdTextEncoding
{
public:
    static constexpr int kBlockEnglish = 0;
    static constexpr int kBlockJapanese = 1;

    // A text as CD-Text writes it: its block and its characters there, as
    // Unicode (ASCII letters not yet in the full-width forms of block 1).
    struct Written
    {
        int block = kBlockEnglish;
        std::wstring text;
    };

    // How text is written (see above).
    static Written Write(const std::wstring& text);
    // The bytes of a written text in its block's character code (ToLatin1,
    // ToMsJis); empty for an empty text.
    static std::string Bytes(const Written& written);

    // A text in ISO 8859-1; false when a character has no form there.
    static bool ToLatin1(const std::wstring& text, std::string* out);
    // A text in MS-JIS (Shift-JIS as Microsoft writes it), every character
    // in two bytes as CD-Text's double-byte blocks take them: ASCII letters
    // and spaces become their full-width forms. False when a character has
    // no double-byte form.
    static bool ToMsJis(const std::wstring& text, std::string* out);
};
