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
// A piece between two breaks that is wider than the whole width by itself (a
// long file name) breaks at the last character that fits; a line holds at
// least one character, however narrow the width. The text's own line breaks
// ("\n", "\r\n") stay.
//
// Any thread: a font only measures.
class CZJELineBreaker
{
public:
    // The width of a piece of text.
    using Measure = std::function<float(const juce::String&)>;

    // Whether a line may break between the characters before and after.
    static bool CanBreakBetween(juce::juce_wchar before, juce::juce_wchar after);

    // The lines of text, each at most width wide as measure measures it once
    // its trailing spaces are left out. They hold every character of text in
    // order, but for its line breaks.
    static juce::StringArray BreakLines(const juce::String& text, float width, const Measure& measure);
    static juce::StringArray BreakLines(const juce::String& text, const juce::Font& font, float width);

    // text with a "\n" at every break of BreakLines: laid out by a layout that
    // breaks only at spaces and line breaks (the framework's), no line of it
    // is wider than width.
    static juce::String Wrap(const juce::String& text, const juce::Font& font, float width);
};
