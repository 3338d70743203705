#include "library/vextal_juce/CZJELineBreaker.h"

#include "library/vextal_juce/CZJEText.h"

#include <string_view>
#include <utility>
#include <vector>

namespace
{
using Chars = std::vector<juce::juce_wchar>;

// Marks no line starts with: closing punctuation and brackets, the long vowel
// mark and iteration marks, the small kana (full and half width), and their
// ASCII kin.
constexpr std::u32string_view kClosingMarks = U"、。，．・：；？！ー～‥…゛゜ゝゞヽヾ々〻"
                                              U"」』）】〕〉》〙〗｝］〟｠”’"
                                              U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                              U"ㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
                                              U"｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ"
                                              U")]},.:;!?%";
// Brackets no line ends with.
constexpr std::u32string_view kOpeningMarks = U"「『（【〔〈《〘〖｛［〝｟“‘｢([{";

constexpr juce::juce_wchar kZeroWidthJoiner = 0x200D;

// The characters that belong with the one before them, and so never start a
// line, in ranges in order: the combining marks (general categories Mn, Mc
// and Me) of the scripts in common use, the zero-width joiner, the variation
// selectors, the emoji's skin tones and tags, and the vowels and final
// consonants of a Hangul syllable written in its parts (as a Mac writes
// names). The framework has no table of the characters' categories.
constexpr std::pair<char32_t, char32_t> kJoiningThePrevious[] = {
    {0x0300, 0x036F},   // Latin, Greek and Cyrillic accents
    {0x0483, 0x0489},   // Cyrillic
    {0x0591, 0x05BD},   // Hebrew
    {0x05BF, 0x05BF},   // Hebrew
    {0x05C1, 0x05C2},   // Hebrew
    {0x05C4, 0x05C5},   // Hebrew
    {0x05C7, 0x05C7},   // Hebrew
    {0x0610, 0x061A},   // Arabic
    {0x064B, 0x065F},   // Arabic
    {0x0670, 0x0670},   // Arabic
    {0x06D6, 0x06DC},   // Arabic
    {0x06DF, 0x06E4},   // Arabic
    {0x06E7, 0x06E8},   // Arabic
    {0x06EA, 0x06ED},   // Arabic
    {0x0900, 0x0903},   // Devanagari
    {0x093A, 0x093C},   // Devanagari
    {0x093E, 0x094F},   // Devanagari
    {0x0951, 0x0957},   // Devanagari
    {0x0962, 0x0963},   // Devanagari
    {0x0E31, 0x0E31},   // Thai
    {0x0E34, 0x0E3A},   // Thai
    {0x0E47, 0x0E4E},   // Thai
    {0x1160, 0x11FF},   // Hangul vowels and final consonants
    {0x1AB0, 0x1AFF},   // accents, extended
    {0x1DC0, 0x1DFF},   // accents, supplement
    {0x200D, 0x200D},   // the zero-width joiner
    {0x20D0, 0x20FF},   // marks for symbols (the keycap, the enclosing circle)
    {0x302A, 0x302F},   // ideographic and Hangul tone marks
    {0x3099, 0x309A},   // the combining voiced and semi-voiced sound marks of kana
    {0xD7B0, 0xD7FF},   // Hangul vowels and final consonants, extended
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFE20, 0xFE2F},   // half marks
    {0x1F3FB, 0x1F3FF}, // the emoji's skin tones
    {0xE0020, 0xE007F}, // tags (the flags of regions)
    {0xE0100, 0xE01EF}, // variation selectors, supplement (a kanji's variants)
};

bool JoinsThePrevious(juce::juce_wchar c)
{
    for (const auto& [first, last] : kJoiningThePrevious)
    {
        if (static_cast<char32_t>(c) < first)
            return false;
        if (static_cast<char32_t>(c) <= last)
            return true;
    }
    return false;
}

bool IsIn(std::u32string_view set, juce::juce_wchar c)
{
    return set.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

bool IsBreakingSpace(juce::juce_wchar c)
{
    return c == ' ' || c == '\t';
}

bool InRange(juce::juce_wchar c, juce::juce_wchar first, juce::juce_wchar last)
{
    return c >= first && c <= last;
}

// The characters of the scripts written without spaces between words.
bool IsCjk(juce::juce_wchar c)
{
    return InRange(c, 0x2E80, 0x2FDF)       // radicals
           || InRange(c, 0x3000, 0x30FF)    // CJK punctuation, hiragana, katakana
           || InRange(c, 0x3100, 0x33FF)    // small katakana, enclosed and compatibility forms
           || InRange(c, 0x3400, 0x4DBF)    // ideographs, extension A
           || InRange(c, 0x4E00, 0x9FFF)    // ideographs
           || InRange(c, 0xF900, 0xFAFF)    // compatibility ideographs
           || InRange(c, 0xFE30, 0xFE4F)    // vertical compatibility forms
           || InRange(c, 0xFF00, 0xFFEF)    // full-width and half-width forms
           || InRange(c, 0x20000, 0x3FFFF); // ideographs, extensions B and later
}

juce::String Piece(const Chars& chars, size_t begin, size_t end)
{
    return end > begin ? juce::String(juce::CharPointer_UTF32(chars.data() + begin), end - begin)
                       : juce::String();
}

// The width of chars[begin, end) without its trailing spaces.
float WidthOf(const Chars& chars, size_t begin, size_t end, const CZJELineBreaker::Measure& measure)
{
    while (end > begin && IsBreakingSpace(chars[end - 1]))
        --end;
    return end > begin ? measure(Piece(chars, begin, end)) : 0.0f;
}

// Whether a line that must break where the rule allows none may end before
// chars[end]: not before a closing mark or a character that joins the one
// before it, nor after a joiner.
bool MayEndBefore(const Chars& chars, size_t end)
{
    return !IsIn(kClosingMarks, chars[end]) && !JoinsThePrevious(chars[end]) &&
           chars[end - 1] != kZeroWidthJoiner;
}

// Where a line starting at begin ends when no break before limit fits: after
// the most characters that fit, at least one, and where MayEndBefore forbids
// only when the line would hold nothing else.
size_t ForcedEnd(const Chars& chars, size_t begin, size_t limit, float width,
                 const CZJELineBreaker::Measure& measure)
{
    size_t fits = begin + 1;
    size_t tooWide = limit;
    while (tooWide - fits > 1)
    {
        const size_t middle = fits + (tooWide - fits) / 2;
        if (WidthOf(chars, begin, middle, measure) <= width)
            fits = middle;
        else
            tooWide = middle;
    }
    if (fits == limit)
        return fits;
    size_t end = fits;
    while (end > begin + 1 && !MayEndBefore(chars, end))
        --end;
    return MayEndBefore(chars, end) ? end : fits;
}

// Where the rule lets the paragraph's lines break, and its end. A character
// followed by marks breaks after them as it would break alone.
std::vector<size_t> Breaks(const Chars& chars)
{
    std::vector<size_t> breaks;
    juce::juce_wchar base = chars[0];
    for (size_t i = 1; i < chars.size(); ++i)
    {
        if (chars[i - 1] != kZeroWidthJoiner && CZJELineBreaker::CanBreakBetween(base, chars[i]))
            breaks.push_back(i);
        if (!JoinsThePrevious(chars[i]))
            base = chars[i];
    }
    breaks.push_back(chars.size());
    return breaks;
}

// The lines of one paragraph (a text without line breaks), appended to lines.
void BreakParagraph(const Chars& chars, float width, const CZJELineBreaker::Measure& measure,
                    juce::StringArray& lines)
{
    const std::vector<size_t> breaks = Breaks(chars);

    size_t begin = 0;
    auto next = breaks.begin();
    do
    {
        // The last break that fits; the first one when none does.
        size_t end = *next;
        while (next + 1 != breaks.end() && WidthOf(chars, begin, *(next + 1), measure) <= width)
            end = *++next;
        if (WidthOf(chars, begin, end, measure) > width)
            end = ForcedEnd(chars, begin, end, width, measure);
        lines.add(Piece(chars, begin, end));
        begin = end;
        if (*next == end)
            ++next;
    } while (begin < chars.size());
}
} // namespace

bool CZJELineBreaker::CanBreakBetween(juce::juce_wchar before, juce::juce_wchar after)
{
    if (IsBreakingSpace(after) || IsIn(kClosingMarks, after) || IsIn(kOpeningMarks, before) ||
        JoinsThePrevious(after) || before == kZeroWidthJoiner)
        return false;
    return IsBreakingSpace(before) || before == '/' || IsCjk(before) || IsCjk(after);
}

juce::StringArray CZJELineBreaker::BreakLines(const juce::String& text, float width, const Measure& measure)
{
    juce::StringArray lines;
    Chars paragraph;
    for (auto p = text.getCharPointer();;)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c != 0 && c != '\n')
        {
            paragraph.push_back(c);
            continue;
        }
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        if (paragraph.empty())
            lines.add({});
        else
            BreakParagraph(paragraph, width, measure, lines);
        paragraph.clear();
        if (c == 0)
            return lines;
    }
}

juce::StringArray CZJELineBreaker::BreakLines(const juce::String& text, const juce::Font& font, float width)
{
    return BreakLines(CZJEText::Composed(text), width,
                      [&font](const juce::String& piece) { return font.getStringWidthFloat(piece); });
}

juce::String CZJELineBreaker::Wrap(const juce::String& text, const juce::Font& font, float width)
{
    return BreakLines(text, font, width).joinIntoString("\n");
}
