#include "library/vextal_juce/CZJELineBreaker.h"

#include <gtest/gtest.h>

namespace
{
// Every character one unit wide, so a width is a number of characters.
float CountCharacters(const juce::String& text)
{
    return static_cast<float>(text.length());
}

juce::String Utf8Text(const char* text)
{
    return juce::String::fromUTF8(text);
}

juce::StringArray Lines(std::initializer_list<const char*> lines)
{
    juce::StringArray result;
    for (const char* line : lines)
        result.add(Utf8Text(line));
    return result;
}

struct LinesCase
{
    const char* name;
    const char* text;
    float width;
    juce::StringArray expected;
};

// Each case's text breaks into the expected lines, which hold every character
// of the text but its line breaks.
void ExpectLines(std::initializer_list<LinesCase> cases)
{
    for (const LinesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::StringArray lines =
            CZJELineBreaker::BreakLines(Utf8Text(c.text), c.width, CountCharacters);
        EXPECT_EQ(lines, c.expected) << lines.joinIntoString("|");
        EXPECT_EQ(lines.joinIntoString(""), Utf8Text(c.text).removeCharacters("\r\n"));
    }
}
} // namespace

// Lines break after spaces, between Japanese characters and after a slash;
// no line starts with a closing mark or ends with an opening bracket, and a
// piece wider than the whole width breaks where it must. The lines hold every
// character of the text but its line breaks.
TEST(CZJELineBreaker, BreaksLinesByTheRule)
{
    ExpectLines({
        {"words, the spaces staying on the line", "the quick  brown fox", 10.0f,
         Lines({"the quick  ", "brown fox"})},
        {"Japanese between any two characters", "あいうえおかきくけこ", 4.0f,
         Lines({"あいうえ", "おかきく", "けこ"})},
        {"no line starts with a closing mark", "あいう。えお", 3.0f, Lines({"あい", "う。え", "お"})},
        {"small kana and the long vowel mark stay behind", "ああキャッチー", 3.0f,
         Lines({"ああ", "キャッ", "チー"})},
        {"no line ends with an opening bracket", "あい「うえ」お", 3.0f, Lines({"あい", "「う", "え」お"})},
        {"Japanese beside Latin letters", "曲名song.wav：開けません", 10.0f,
         Lines({"曲名", "song.wav：開", "けません"})},
        {"a path between its folders", "/home/user/Music/Live.wav", 11.0f,
         Lines({"/home/user/", "Music/", "Live.wav"})},
        {"a word wider than the line where it must", "abcdefghij", 4.0f, Lines({"abcd", "efgh", "ij"})},
        {"a forced break before a closing mark moves back", "abc.wav", 3.0f, Lines({"ab", "c.w", "av"})},
        {"one character a line at the least", "あい", 0.5f, Lines({"あ", "い"})},
        {"the text's own line breaks and empty lines stay", "ab\n\ncd\r\nef", 9.0f,
         Lines({"ab", "", "cd", "ef"})},
        {"an empty text is one empty line", "", 9.0f, Lines({""})},
    });
}

// The pairs a line may break between, and those it must not: never before a
// combining mark, a variation selector or a joiner, nor after a joiner, and
// after a mark as after its character.
TEST(CZJELineBreaker, BreakOpportunities)
{
    struct Case
    {
        const char* pair;
        bool canBreak;
    };
    const Case cases[] = {
        {"あい", true},      {"漢字", true},     {"a漢", true},       {"漢a", true},
        {" a", true},        {"/a", true},       {"ab", false},       {"a ", false},
        {"  ", false},       {"a/", false},      {"あ、", false},     {"あ。", false},
        {"あ」", false},     {"あ）", false},    {"あー", false},     {"あっ", false},
        {"アャ", false},     {"あ．", false},    {"「あ", false},     {"（あ", false},
        {"(a", false},       {"a)", false},      {"a.", false},       {"、あ", true},
        {"カ\u3099", false}, {"e\u0301", false}, {"㊗\uFE0F", false}, {"葛\U000E0100", false},
        {"👨\u200D", false},  {"\u200D👩", false}, {"\u3099キ", true},
    };
    for (const Case& c : cases)
    {
        const juce::String pair = Utf8Text(c.pair);
        EXPECT_EQ(CZJELineBreaker::CanBreakBetween(pair[0], pair[1]), c.canBreak) << c.pair;
    }
}

// A character and the marks that follow it stay on one line: no line starts
// with a combining mark (a decomposed kana's voiced sound mark, an accent), a
// variation selector (an emoji's, a kanji's), a joiner or the character after
// a joiner, neither where the rule breaks the line nor where a piece wider
// than the line must break, unless the line would hold nothing else.
TEST(CZJELineBreaker, MarksStayWithTheirCharacter)
{
    ExpectLines({
        {"a decomposed kana at the line's edge", "あいカ\u3099キ\u3099", 3.0f,
         Lines({"あい", "カ\u3099", "キ\u3099"})},
        {"decomposed kana, one to a line", "カ\u3099キ\u3099ク\u3099", 3.0f,
         Lines({"カ\u3099", "キ\u3099", "ク\u3099"})},
        {"an accent where a word must break", "Cafe\u0301 Noir", 4.0f, Lines({"Caf", "e\u0301 ", "Noir"})},
        {"an emoji's variation selector after Japanese", "おめでとう㊗\uFE0F", 6.0f,
         Lines({"おめでとう", "㊗\uFE0F"})},
        {"an emoji's variation selector where a word must break", "abc❤\uFE0Fdef", 4.0f,
         Lines({"abc", "❤\uFE0Fde", "f"})},
        {"a sequence of joined emoji", "ab👨\u200D👩\u200D👧", 5.0f, Lines({"ab", "👨\u200D👩\u200D👧"})},
        {"an emoji's skin tone", "abc👍\U0001F3FD", 4.0f, Lines({"abc", "👍\U0001F3FD"})},
        {"a kanji's variation selector", "あ葛\U000E0100飾", 2.0f, Lines({"あ", "葛\U000E0100", "飾"})},
        {"a Korean name in the parts of its syllables", "\u1112\u1161\u11AB\u1100\u116E\u11A8", 4.0f,
         Lines({"\u1112\u1161\u11AB", "\u1100\u116E\u11A8"})},
        {"a character with more marks than fit, where the line holds nothing else", "e\u0301\u0302\u0303x",
         2.0f, Lines({"e\u0301", "\u0302\u0303", "x"})},
    });
}
