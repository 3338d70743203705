/*
 * Turns a list of texts into a hand-over's bytes, and reads those bytes back one connection at a
 * time into a SingleInstance::HandOver. encode writes a head (magic, then version) followed by
 * messages, each holding a magic, a count, and length-prefixed texts. A decoder advances through
 * its Field states as take feeds it bytes. Four-byte fields are gathered in m_head, while text
 * bytes are appended to m_bytes and each text's end offset goes into m_ends. Any fault calls
 * refuse, which fixes the status, so later bytes are ignored and getHandOver yields an empty
 * hand-over.
 */
#include "src/songlist/linux/HandOverDecoder.h"

#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Vextal
{
namespace
{
// The start of a hand-over, before its version (its head); then the start
// of its last message, and of one that more follow. The first layout began with a
// message's magic; a window of that layout refuses this head as no
// hand-over.
const char kHandOverMagic[4] = {'V', 'X', 'H', 'V'};
const char kLastMessageMagic[4] = {'V', 'X', 'H', 'O'};
const char kMoreMessageMagic[4] = {'V', 'X', 'H', 'M'};

// Checked before the head magic so that a first-layout stream is recognised by its opening four
// bytes.
bool IsMessageMagic(const uint8_t* bytes)
{
    return std::memcmp(bytes, kLastMessageMagic, sizeof(kLastMessageMagic)) == 0 ||
           std::memcmp(bytes, kMoreMessageMagic, sizeof(kMoreMessageMagic)) == 0;
}

// Why a hand-over of another layout is refused, as its launch shows it.
juce::String OtherVersionReason(uint32_t version)
{
    const juce::String layouts = "its hand-over is of layout " + juce::String(version) +
                                 ", the window reads layout " + juce::String(HandOverDecoder::kVersion);
    return "this launch is of another version of Vextal than the running window (" + layouts +
           "); quit the window, or start the version it runs";
}

// Little-endian, matching NumberAt: 257 is written as 1, 1, 0, 0.
void AppendNumber(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The second text of a hand-over says what the launch asks for.
bool IsRequest(std::string_view text)
{
    return text == HandOverDecoder::kOpenRequest || text == HandOverDecoder::kAddRequest;
}

// Reads exactly four bytes; the caller makes sure m_head is full.
uint32_t NumberAt(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
} // namespace

std::vector<uint8_t> HandOverDecoder::encode(const std::vector<std::string_view>& texts)
{
    std::vector<uint8_t> out(kHandOverMagic, kHandOverMagic + sizeof(kHandOverMagic));
    AppendNumber(out, kVersion);
    const size_t most = SingleInstance::kMaxTexts;
    // Were kMaxTexts 2, five texts would go as messages of 2, 2 and 1, marked More, More and Last;
    // no texts at all gives a head with no message.
    for (size_t first = 0; first < texts.size(); first += most)
    {
        const size_t count = std::min(most, texts.size() - first);
        // Only the message that reaches the final text is marked as the last one.
        const char* magic = first + count < texts.size() ? kMoreMessageMagic : kLastMessageMagic;
        out.insert(out.end(), magic, magic + sizeof(kLastMessageMagic));
        AppendNumber(out, static_cast<uint32_t>(count));
        for (size_t i = first; i < first + count; ++i)
        {
            AppendNumber(out, static_cast<uint32_t>(texts[i].size()));
            const size_t end = out.size();
            out.resize(end + texts[i].size());
            // Not an insert: copying chars into bytes one at a time is far
            // slower under the thread sanitizer.
            if (!texts[i].empty())
                std::memcpy(out.data() + end, texts[i].data(), texts[i].size());
        }
    }
    return out;
}

HandOverDecoder::Status HandOverDecoder::take(const uint8_t* data, size_t size)
{
    // Stops at kWhole or kRefused, so any bytes after the last message are left untaken.
    while (size > 0 && m_status == Status::kIncomplete)
    {
        // A head byte always counts as one byte, while a text takes as much of the piece as it
        // still lacks.
        const size_t used = m_field == Field::kText ? takeTextBytes(data, size) : takeHeadByte(*data);
        data += used;
        size -= used;
    }
    return m_status;
}

HandOverDecoder::Status HandOverDecoder::end(const juce::String& reason)
{
    // A whole or refused status is left as it is, so a refusal's first reason is kept.
    if (m_status == Status::kIncomplete)
        refuse(reason);
    return m_status;
}

SingleInstance::HandOver HandOverDecoder::getHandOver() const
{
    SingleInstance::HandOver handOver;
    if (m_status != Status::kWhole)
        return handOver;
    // Whole implies at least two texts (endText checks), so indexes 0 and 1 exist and the size
    // minus 2 cannot wrap.
    handOver.workingDirectory = textAt(0);
    handOver.opensSonglist = textAt(1) == kOpenRequest;
    handOver.arguments.ensureStorageAllocated(static_cast<int>(m_ends.size() - 2));
    for (size_t i = 2; i < m_ends.size(); ++i)
        handOver.arguments.add(textAt(i));
    return handOver;
}

juce::String HandOverDecoder::textAt(size_t index) const
{
    // Each text starts where the previous one ends. With ends {3, 6}, text 1 spans bytes 3 to 5.
    const size_t start = index > 0 ? m_ends[index - 1] : 0;
    // An empty text has no bytes to look at.
    return m_ends[index] > start
               ? juce::String::fromUTF8(m_bytes.data() + start, static_cast<int>(m_ends[index] - start))
               : juce::String();
}

size_t HandOverDecoder::takeHeadByte(uint8_t byte)
{
    m_head[m_headBytes++] = byte;
    if (m_headBytes < sizeof(m_head))
        return 1;
    // Reset before dispatch, so the next field starts filling m_head from its first byte.
    m_headBytes = 0;
    if (m_field == Field::kHandOverMagic)
        takeHandOverMagic();
    else if (m_field == Field::kVersion)
        takeVersion(NumberAt(m_head));
    else if (m_field == Field::kMagic)
        takeMagic();
    else if (m_field == Field::kCount)
        takeCount(NumberAt(m_head));
    else
        takeLength(NumberAt(m_head));
    return 1;
}

size_t HandOverDecoder::takeTextBytes(const uint8_t* data, size_t size)
{
    // Takes only what the current text still lacks, so the rest of the piece goes on to the next
    // field.
    const size_t taken = std::min(size, m_textBytesLeft);
    m_bytes.append(reinterpret_cast<const char*>(data), taken);
    m_textBytesLeft -= taken;
    if (m_textBytesLeft == 0)
        endText();
    return taken;
}

void HandOverDecoder::takeHandOverMagic()
{
    if (IsMessageMagic(m_head))
    {
        // Recorded before refusing, so the listener can answer in the first layout.
        m_version = kFirstVersion;
        return refuse(OtherVersionReason(kFirstVersion));
    }
    if (std::memcmp(m_head, kHandOverMagic, sizeof(m_head)) != 0)
        return refuse("not a hand-over");
    m_field = Field::kVersion;
}

void HandOverDecoder::takeVersion(uint32_t version)
{
    m_version = version;
    if (version != kVersion)
        return refuse(OtherVersionReason(version));
    m_field = Field::kMagic;
}

void HandOverDecoder::takeMagic()
{
    // Records whether this message ends the hand-over; endText reads it after the message's last
    // text.
    m_last = std::memcmp(m_head, kLastMessageMagic, sizeof(m_head)) == 0;
    if (!m_last && std::memcmp(m_head, kMoreMessageMagic, sizeof(m_head)) != 0)
        return refuse("not a hand-over");
    m_field = Field::kCount;
}

void HandOverDecoder::takeCount(uint32_t count)
{
    // A zero count is refused because endText decrements m_textsLeft once per text and would
    // otherwise never reach zero.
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
    // Each text counts four bytes for its length plus its own bytes, so the bound is checked
    // before any of those bytes are buffered.
    m_total += sizeof(uint32_t) + length;
    if (m_total > static_cast<size_t>(SingleInstance::kMaxHandOverBytes))
        return refuse("a hand-over of more than " + juce::String(SingleInstance::kMaxHandOverBytes) +
                      " bytes");
    m_textBytesLeft = length;
    m_field = Field::kText;
    // An empty text has no bytes to wait for, so it ends at once and the field moves on without
    // going through takeTextBytes.
    if (length == 0)
        endText();
}

void HandOverDecoder::endText()
{
    // The text just completed lies between the previous end and the end of m_bytes.
    const size_t start = m_ends.empty() ? 0 : m_ends.back();
    takeText(m_bytes.data() + start, m_bytes.size() - start);
    if (m_status != Status::kIncomplete)
        return;
    // takeText may have refused, and that return comes first, so a refused hand-over never
    // advances its field.
    if (--m_textsLeft > 0)
        m_field = Field::kLength;
    else if (!m_last)
        m_field = Field::kMagic;
    else if (m_ends.size() < 2)
        refuse("a hand-over that does not say what it asks for");
    else
        m_status = Status::kWhole;
}

void HandOverDecoder::takeText(const char* text, size_t size)
{
    // A path cut at a zero byte would name another file.
    if (std::memchr(text, 0, size) != nullptr)
        return refuse("a text holding a zero byte");
    if (!CTextUtil::IsValidUTF8(text, size))
        return refuse("a text that is not UTF-8");
    // m_ends holds only texts that passed, so a size of 1 means this is the second text, which
    // must be a request.
    if (m_ends.size() == 1 && !IsRequest(std::string_view(text, size)))
        return refuse("a request that is neither \"" + juce::String(kOpenRequest) + "\" nor \"" +
                      juce::String(kAddRequest) + "\"");
    m_ends.push_back(static_cast<uint32_t>(m_bytes.size()));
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
