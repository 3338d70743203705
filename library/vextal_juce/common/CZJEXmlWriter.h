#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Writes XML elements as text that CZJEXmlReader reads back to the same
// elements: every text and attribute value comes back character for
// character.
//
// The framework's own writer (XmlElement::writeTo) does not give that: it
// writes a carriage return in text as it is, which its parser reads as a
// line feed (and a CR LF as one line feed), so that a name holding one names
// another file when read; and it writes a text of white space alone as it
// is, which its parser drops. Here a carriage return in text is written as
// the reference "&#13;", and a text of white space alone as a CDATA section
// (the one form the parser keeps such a text in). White space is judged as
// widely as any locale of the C library may judge it (the parser asks
// iswspace): a text holding only such characters is written as CDATA.
// Everything else is written as the framework writes it, byte for byte: the
// same indentation, "&amp;", "&quot;", "&lt;" and "&gt;", every character
// outside printable ASCII as a numeric reference except a line feed in text
// (in a value, a line feed, a carriage return and a tab are references, as
// the parser takes a value's characters as they are).
//
// Keeps no state: safe from any thread.
class CZJEXmlWriter
{
public:
    CZJEXmlWriter() = delete;

    // Appends element to out: its start tag indented by indent spaces, each
    // level of children two more, lines ending in a line feed (none before
    // the element or after it).
    static void Append(std::string& out, const juce::XmlElement& element, int indent = 0);
};
