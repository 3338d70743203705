// Fuzz target for the XML reader that every settings file, string table and
// songlist goes through: any input is parsed or refused without a crash or a
// hang, the scan and the parse agree, a parsed document is never nested
// deeper than the reader's bound, and its names and texts (character
// references decoded) are well-formed UTF-8. A document read and written
// again by the songlist's writer (CZJEXmlWriter) reads back the same: every
// name, value and text as it was.

#include "library/util/CTextUtil.h"
#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "library/vextal_juce/common/CZJEXmlWriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
void CheckWellFormed(const juce::String& text)
{
    if (!CTextUtil::IsValidUTF8(text.toRawUTF8(), text.getNumBytesAsUTF8()))
        __builtin_trap();
}

void CheckTexts(const juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        CheckWellFormed(element.getText());
        return;
    }
    CheckWellFormed(element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        CheckWellFormed(element.getAttributeName(i));
        CheckWellFormed(element.getAttributeValue(i));
    }
}
// An element's children in order, each run of texts joined into one, empty
// texts left out: the writer writes adjacent texts as one.
std::vector<std::pair<const juce::XmlElement*, juce::String>> Content(const juce::XmlElement& element)
{
    std::vector<std::pair<const juce::XmlElement*, juce::String>> content;
    bool lastWasText = false;
    for (const auto* child : element.getChildIterator())
    {
        if (!child->isTextElement())
            content.emplace_back(child, juce::String());
        else if (lastWasText)
            content.back().second += child->getText();
        else
            content.emplace_back(nullptr, child->getText());
        lastWasText = child->isTextElement();
    }
    content.erase(std::remove_if(content.begin(), content.end(),
                                 [](const auto& part)
                                 { return part.first == nullptr && part.second.isEmpty(); }),
                  content.end());
    return content;
}

// Whether two elements have the same names, values and texts, in the same
// places (recursing no deeper than the reader nests).
bool SameDocument(const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName(i) != b.getAttributeName(i) ||
            a.getAttributeValue(i) != b.getAttributeValue(i))
            return false;
    const auto ofA = Content(a);
    const auto ofB = Content(b);
    if (ofA.size() != ofB.size())
        return false;
    for (size_t i = 0; i < ofA.size(); ++i)
    {
        if ((ofA[i].first == nullptr) != (ofB[i].first == nullptr) || ofA[i].second != ofB[i].second)
            return false;
        if (ofA[i].first != nullptr && !SameDocument(*ofA[i].first, *ofB[i].first))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<juce::XmlElement> root = CZJEXmlReader::Parse(data, size);
    if (root != nullptr && !CZJEXmlReader::IsReadable(data, size))
        __builtin_trap();
    if (root == nullptr)
        return 0;

    // Walks the tree without recursion: the depth of every element.
    std::vector<std::pair<const juce::XmlElement*, int>> pending = {{root.get(), 1}};
    while (!pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (depth > CZJEXmlReader::kMaxDepth + 1)
            __builtin_trap();
        CheckTexts(*element);
        for (const auto* child : element->getChildIterator())
            pending.emplace_back(child, depth + 1);
    }
    // The document written out reads back, by our writer as it was.
    if (CZJEXmlReader::Parse(root->toString()) == nullptr)
        __builtin_trap();
    std::string written;
    CZJEXmlWriter::Append(written, *root);
    const std::unique_ptr<juce::XmlElement> again = CZJEXmlReader::Parse(written.data(), written.size());
    if (again == nullptr || !SameDocument(*root, *again))
        __builtin_trap();
    return 0;
}
