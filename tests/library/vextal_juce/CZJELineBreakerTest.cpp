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
} // namespace

// Lines break after spaces, between Japanese characters and after a slash;
// no line starts with a closing mark or ends with an opening bracket, and a
// piece wider than the whole width breaks where it must. The lines hold every
// character of the text but its line breaks.
TEST(CZJELineBreaker, BreaksLinesByTheRule)
{
    struct Case
    {
        const char* name;
        const char* text;
        float width;
        juce::StringArray expected;
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::StringArray lines =
            CZJELineBreaker::BreakLines(Utf8Text(c.text), c.width, CountCharacters);
        EXPECT_EQ(lines, c.expected) << lines.joinIntoString("|");
        EXPECT_EQ(lines.joinIntoString(""), Utf8Text(c.text).removeCharacters("\r\n"));
    }
}

// The pairs a line may break between, and those it must not.
TEST(CZJELineBreaker, BreakOpportunities)
{
    struct Case
    {
        const char* pair;
        bool canBreak;
    };
    const Case cases[] = {
        {"あい", true},  {"漢字", true},  {"a漢", true},   {"漢a", true},   {" a", true},    {"/a", true},
        {"ab", false},   {"a ", false},   {"  ", false},   {"a/", false},   {"あ、", false}, {"あ。", false},
        {"あ」", false}, {"あ）", false}, {"あー", false}, {"あっ", false}, {"アャ", false}, {"あ．", false},
        {"「あ", false}, {"（あ", false}, {"(a", false},   {"a)", false},   {"a.", false},   {"、あ", true},
    };
    for (const Case& c : cases)
    {
        const juce::String pair = Utf8Text(c.pair);
        EXPECT_EQ(CZJELineBreaker::CanBreakBetween(pair[0], pair[1]), c.canBreak) << c.pair;
    }
}
