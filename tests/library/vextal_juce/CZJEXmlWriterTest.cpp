#include "library/vextal_juce/common/CZJEXmlWriter.h"

#include "library/vextal_juce/common/CZJEXmlReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Texts the framework's writer and parser do not carry through a file as
// they are (kept false), and texts they do, in which nothing must change.
const struct
{
    const char* name;
    juce::String text;
    bool kept;
} kWriterTexts[] = {
    {"a carriage return", "a\rb", false},
    {"a CR LF", "one\r\ntwo", false},
    {"a carriage return alone", "\r", false},
    {"a line feed alone", "\n", false},
    {"a space alone", " ", false},
    {"tabs and spaces alone", "\t \t", false},
    {"an ideographic space alone", juce::String::charToString(0x3000), false},
    {"a no-break space alone", juce::String::charToString(0xA0), false},
    {"blanks around a name", "  name \r", false},
    {"blanks around a word", " \tword\t ", true},
    {"a line feed", "two\nlines\n", true},
    {"markup", "<a href=\"x\">&amp;</a> 'q' ]]>", true},
    {"letters beyond ASCII", juce::String::fromUTF8("caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5"),
     true},
    {"control characters", juce::String::charToString(1) + "x" + juce::String::charToString(0x7F), true},
    {"empty", "", true},
};

std::unique_ptr<juce::XmlElement> ReadWritten(const std::string& text)
{
    return CZJEXmlReader::Parse(text.data(), text.size());
}
} // namespace

// Every text of an element and every value of an attribute reads back as it
// was written, carriage returns and texts of white space alone among them
// (the framework's writer let its parser read a carriage return as a line
// feed, and drop white space alone).
TEST(CZJEXmlWriter, TextsAndValuesReadBackAsTheyWere)
{
    for (const auto& c : kWriterTexts)
    {
        SCOPED_TRACE(c.name);
        juce::XmlElement root("root");
        juce::XmlElement* leaf = root.createNewChildElement("leaf");
        leaf->setAttribute("value", c.text);
        if (c.text.isNotEmpty())
            leaf->addTextElement(c.text);
        std::string written;
        CZJEXmlWriter::Append(written, root);
        const std::unique_ptr<juce::XmlElement> read = ReadWritten(written);
        ASSERT_NE(read, nullptr) << written;
        const juce::XmlElement* readLeaf = read->getChildByName("leaf");
        ASSERT_NE(readLeaf, nullptr) << written;
        EXPECT_EQ(readLeaf->getStringAttribute("value"), c.text) << written;
        EXPECT_EQ(readLeaf->getAllSubText(), c.text) << written;
    }
}

// Text beside elements comes back in its place, and the other texts, however
// they are laid out, as the framework's own writer writes them, byte for
// byte: empty elements, nesting, attributes, escaped characters.
TEST(CZJEXmlWriter, LaysOutAsTheFrameworkDoes)
{
    juce::XmlElement mixed("mixed");
    mixed.addTextElement(" ");
    mixed.createNewChildElement("first");
    mixed.addTextElement("\r\nbetween\t");
    mixed.createNewChildElement("second")->addTextElement("\r");
    mixed.addTextElement("\n");
    std::string written;
    CZJEXmlWriter::Append(written, mixed, 4);
    const std::unique_ptr<juce::XmlElement> read = ReadWritten(written);
    ASSERT_NE(read, nullptr) << written;
    ASSERT_EQ(read->getNumChildElements(), mixed.getNumChildElements()) << written;
    for (int i = 0; i < mixed.getNumChildElements(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(read->getChildElement(i)->isEquivalentTo(mixed.getChildElement(i), false));
    }

    juce::XmlElement plain("plain");
    plain.setAttribute("a", "x y\n\"q\"");
    plain.createNewChildElement("empty");
    juce::XmlElement* nested = plain.createNewChildElement("nested");
    nested->setAttribute("n", 1);
    for (const auto& c : kWriterTexts)
        if (c.kept)
            nested->createNewChildElement("text")->addTextElement(c.text);
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.newLineChars = "\n";
    format.lineWrapLength = 1 << 20;
    std::string ours;
    CZJEXmlWriter::Append(ours, plain);
    EXPECT_EQ(ours + "\n", plain.toString(format).toStdString());
}
