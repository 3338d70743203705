#include "library/vextal_juce/common/CZJEXmlWriter.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace
{
// The characters the framework's writer leaves as they are, by their code.
constexpr std::array<bool, 128> kPlain = []
{
    std::array<bool, 128> plain = {};
    for (int c = 0; c < 128; ++c)
        plain[static_cast<size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (const char* p = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *p != '\0'; ++p)
        plain[static_cast<size_t>(*p)] = true;
    return plain;
}();

bool IsPlain(juce::juce_wchar c)
{
    return static_cast<uint32_t>(c) < kPlain.size() && kPlain[static_cast<size_t>(c)];
}

// A character some locale's iswspace may take for white space: Unicode's
// White_Space, and the Mongolian vowel separator and the zero-width space
// that earlier tables counted.
bool MayBeWhiteSpace(juce::juce_wchar c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Whether the parser may drop the text: it has characters, and none that is
// surely not white space.
bool IsBlank(const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        if (!MayBeWhiteSpace(c))
            return false;
    return text.isNotEmpty();
}

// Appends "&#N;", N the character's decimal number.
void AppendReference(std::string& out, juce::juce_wchar c)
{
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), static_cast<uint32_t>(c));
    out += "&#";
    out.append(digits, end.ptr);
    out += ';';
}

// Appends text escaped as the framework escapes it: the characters of
// IsPlain as they are, those of markup as named references and every other
// as a numeric one, but for a line feed in text (inValue false), which stays
// as it is. A carriage return is so a reference in text too.
void AppendEscaped(std::string& out, const juce::String& text, bool inValue)
{
    for (const juce::juce_wchar c : text)
    {
        if (IsPlain(c))
            out += static_cast<char>(c);
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '\n' && !inValue)
            out += '\n';
        else
            AppendReference(out, c);
    }
}

// A text element's text: white space alone in a CDATA section, which it
// cannot end ("]]>" is no white space).
void AppendText(std::string& out, const juce::String& text)
{
    if (!IsBlank(text))
    {
        AppendEscaped(out, text, false);
        return;
    }
    out += "<![CDATA[";
    out += text.toStdString();
    out += "]]>";
}

void AppendStartTag(std::string& out, const juce::XmlElement& element)
{
    out += '<';
    out += element.getTagName().toStdString();
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        out += ' ';
        out += element.getAttributeName(i).toStdString();
        out += "=\"";
        AppendEscaped(out, element.getAttributeValue(i), true);
        out += '"';
    }
}
} // namespace

void CZJEXmlWriter::Append(std::string& out, const juce::XmlElement& element, int indent)
{
    out.append(static_cast<size_t>(indent), ' ');
    if (element.isTextElement())
    {
        AppendText(out, element.getText());
        return;
    }
    AppendStartTag(out, element);
    if (element.getNumChildElements() == 0)
    {
        out += "/>";
        return;
    }
    out += '>';
    // As the framework lays children out: an element after text follows it
    // on its line, unindented.
    bool lastWasText = false;
    for (const juce::XmlElement* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            AppendText(out, child->getText());
            lastWasText = true;
            continue;
        }
        if (!lastWasText)
            out += '\n';
        Append(out, *child, lastWasText ? 0 : indent + 2);
        lastWasText = false;
    }
    if (!lastWasText)
    {
        out += '\n';
        out.append(static_cast<size_t>(indent), ' ');
    }
    out += "</";
    out += element.getTagName().toStdString();
    out += '>';
}
