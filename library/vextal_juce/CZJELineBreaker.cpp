#include "library/vextal_juce/CZJELineBreaker.h"

#include <string_view>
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

// Where a line starting at begin ends when no break before limit fits: after
// the most characters that fit, at least one, and before a closing mark only
// when the line would hold nothing else.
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
    while (end > begin + 1 && IsIn(kClosingMarks, chars[end]))
        --end;
    return IsIn(kClosingMarks, chars[end]) ? fits : end;
}

// The lines of one paragraph (a text without line breaks), appended to lines.
void BreakParagraph(const Chars& chars, float width, const CZJELineBreaker::Measure& measure,
                    juce::StringArray& lines)
{
    std::vector<size_t> breaks;
    for (size_t i = 1; i < chars.size(); ++i)
    {
        if (CZJELineBreaker::CanBreakBetween(chars[i - 1], chars[i]))
            breaks.push_back(i);
    }
    breaks.push_back(chars.size());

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
    if (IsBreakingSpace(after) || IsIn(kClosingMarks, after) || IsIn(kOpeningMarks, before))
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
    return BreakLines(text, width,
                      [&font](const juce::String& piece) { return font.getStringWidthFloat(piece); });
}

juce::String CZJELineBreaker::Wrap(const juce::String& text, const juce::Font& font, float width)
{
    return BreakLines(text, font, width).joinIntoString("\n");
}
