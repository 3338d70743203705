#include "src/songlist/linux/HandOverDecoder.h"

#include "library/util/CTextUtil.h"
#include "src/songlist/linux/SingleInstanceLinux.h"

#include <algorithm>
#include <cstring>

namespace Vextal
{
namespace
{
// The start of a hand-over's last message, and of one that more follow.
const char kLastMessageMagic[4] = {'V', 'X', 'H', 'O'};
const char kMoreMessageMagic[4] = {'V', 'X', 'H', 'M'};

void AppendNumber(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t NumberAt(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
} // namespace

std::vector<uint8_t> HandOverDecoder::encode(const juce::StringArray& texts)
{
    std::vector<uint8_t> out;
    for (int first = 0; first < texts.size(); first += SingleInstance::kMaxTexts)
    {
        const int count = std::min(SingleInstance::kMaxTexts, texts.size() - first);
        const char* magic = first + count < texts.size() ? kMoreMessageMagic : kLastMessageMagic;
        out.insert(out.end(), magic, magic + sizeof(kLastMessageMagic));
        AppendNumber(out, static_cast<uint32_t>(count));
        for (int i = first; i < first + count; ++i)
        {
            const size_t bytes = texts[i].getNumBytesAsUTF8();
            AppendNumber(out, static_cast<uint32_t>(bytes));
            out.insert(out.end(), texts[i].toRawUTF8(), texts[i].toRawUTF8() + bytes);
        }
    }
    return out;
}

HandOverDecoder::Status HandOverDecoder::take(const uint8_t* data, size_t size)
{
    while (size > 0 && m_status == Status::kIncomplete)
    {
        const size_t used = m_field == Field::kText ? takeTextBytes(data, size) : takeHeadByte(*data);
        data += used;
        size -= used;
    }
    return m_status;
}

HandOverDecoder::Status HandOverDecoder::end(const juce::String& reason)
{
    if (m_status == Status::kIncomplete)
        refuse(reason);
    return m_status;
}

juce::StringArray HandOverDecoder::getTexts() const
{
    juce::StringArray texts;
    if (m_status != Status::kWhole)
        return texts;
    texts.ensureStorageAllocated(static_cast<int>(m_ends.size()));
    size_t start = 0;
    for (const uint32_t end : m_ends)
    {
        // An empty text has no bytes to look at.
        texts.add(end > start ? juce::String::fromUTF8(m_bytes.data() + start, static_cast<int>(end - start))
                              : juce::String());
        start = end;
    }
    return texts;
}

size_t HandOverDecoder::takeHeadByte(uint8_t byte)
{
    m_head[m_headBytes++] = byte;
    if (m_headBytes < sizeof(m_head))
        return 1;
    m_headBytes = 0;
    if (m_field == Field::kMagic)
        takeMagic();
    else if (m_field == Field::kCount)
        takeCount(NumberAt(m_head));
    else
        takeLength(NumberAt(m_head));
    return 1;
}

size_t HandOverDecoder::takeTextBytes(const uint8_t* data, size_t size)
{
    const size_t taken = std::min(size, m_textBytesLeft);
    m_bytes.append(reinterpret_cast<const char*>(data), taken);
    m_textBytesLeft -= taken;
    if (m_textBytesLeft == 0)
        endText();
    return taken;
}

void HandOverDecoder::takeMagic()
{
    m_last = std::memcmp(m_head, kLastMessageMagic, sizeof(m_head)) == 0;
    if (!m_last && std::memcmp(m_head, kMoreMessageMagic, sizeof(m_head)) != 0)
        return refuse("not a hand-over");
    m_field = Field::kCount;
}

void HandOverDecoder::takeCount(uint32_t count)
{
    if (count < 1 || count > static_cast<uint32_t>(SingleInstance::kMaxTexts))
        return refuse("a message of " + juce::String(count) + " texts, not 1 to " +
                      juce::String(SingleInstance::kMaxTexts));
    m_textsLeft = count;
    m_field = Field::kLength;
}

void HandOverDecoder::takeLength(uint32_t length)
{
    if (length > static_cast<uint32_t>(SingleInstance::kMaxTextBytes))
        return refuse("a text of " + juce::String(length) + " bytes, longer than " +
                      juce::String(SingleInstance::kMaxTextBytes));
    m_total += sizeof(uint32_t) + length;
    if (m_total > static_cast<size_t>(SingleInstance::kMaxHandOverBytes))
        return refuse("a hand-over of more than " + juce::String(SingleInstance::kMaxHandOverBytes) +
                      " bytes");
    m_textBytesLeft = length;
    m_field = Field::kText;
    if (length == 0)
        endText();
}

void HandOverDecoder::endText()
{
    const size_t start = m_ends.empty() ? 0 : m_ends.back();
    const char* text = m_bytes.data() + start;
    const size_t size = m_bytes.size() - start;
    // A path cut at a zero byte would name another file.
    if (std::memchr(text, 0, size) != nullptr)
        return refuse("a text holding a zero byte");
    if (!CTextUtil::IsValidUTF8(text, size))
        return refuse("a text that is not UTF-8");
    m_ends.push_back(static_cast<uint32_t>(m_bytes.size()));
    if (--m_textsLeft > 0)
        m_field = Field::kLength;
    else if (m_last)
        m_status = Status::kWhole;
    else
        m_field = Field::kMagic;
}

void HandOverDecoder::refuse(const juce::String& reason)
{
    m_status = Status::kRefused;
    m_refusal = reason;
    // What was read is of no use any more.
    std::string().swap(m_bytes);
    std::vector<uint32_t>().swap(m_ends);
}
} // namespace Vextal
