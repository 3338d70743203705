#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Breaks a text into lines no wider than a given width, the one rule of every
// text block that wraps on its own (the message boxes): a text in Japanese
// has no spaces, so a line may also break between any two of its characters.
//
// A line may break:
// - after a run of spaces or tabs (the spaces stay at the end of the line,
//   where they take no room);
// - between two characters when either is a CJK character (kana, kanji, the
//   CJK punctuation and the full-width forms);
// - after a slash, so that a long path breaks between its folders.
// It never breaks before a closing mark (、。，．」』）】 and the like, the
// long vowel mark ー and the small kana ぁ…ゃ…ッ…, and ASCII ) ] } , . : ; ! ?)
// or after an opening bracket (「『（【 and ASCII ( [ {), so no line starts
// with a closing mark and none ends with an opening one.
// Nor does it break before a character that belongs with the one before it: a
// combining mark (an accent, or the voiced sound mark of a kana written in its
// parts, as in a name copied from a Mac: カ and U+3099 for ガ), a variation
// selector (an emoji's U+FE0F, a kanji's U+E0100), a skin tone or a
// zero-width joiner, nor after a joiner (the parts of a family of emoji): a
// character stays on one line with its marks, and breaks after them as it
// would alone.
// A piece between two breaks that is wider than the whole width by itself (a
// long file name) breaks at the last character that fits, but neither before
// a closing mark nor between a character and its marks unless the line would
// hold nothing else; a line holds at least one character, however narrow the
// width. The text's own line breaks ("\n", "\r\n") stay.
//
// Any thread: a font only measures.
class CZJELineBreaker
{
public:
    // The width of a piece of text.
    using Measure = std::function<float(const juce::String&)>;

    // Whether a line may break between the characters before and after, where
    // before is the character the marks before the break, if any, belong to.
    static bool CanBreakBetween(juce::juce_wchar before, juce::juce_wchar after);

    // The lines of text, each at most width wide as measure measures it once
    // its trailing spaces are left out. They hold every character of text in
    // order, but for its line breaks.
    static juce::StringArray BreakLines(const juce::String& text, float width, const Measure& measure);
    // The lines of text as a view draws it in font: of its composed form
    // (CZJEText::Composed), in which a name copied from a Mac draws without
    // a gap between a kana and its sound mark.
    static juce::StringArray BreakLines(const juce::String& text, const juce::Font& font, float width);

    // text as a view draws it, with a "\n" at every break of BreakLines:
    // laid out by a layout that breaks only at spaces and line breaks (the
    // framework's), no line of it is wider than width.
    static juce::String Wrap(const juce::String& text, const juce::Font& font, float width);
};
