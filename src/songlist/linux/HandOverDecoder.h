#pragma once

#include "src/songlist/linux/SingleInstanceLinux.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vextal
{
// Both ends of a hand-over's messages (the format is described with
// SingleInstance): encode makes the bytes a launch sends for its texts, and
// a decoder reads the bytes of one connection of the first instance as they
// arrive, so that the listener can serve many connections at once without
// waiting for any of them, and makes the hand-over of them.
//
// The decoder takes the bytes in pieces of any size and looks at each byte
// once: a number cut between two pieces is completed by the next, and a
// text's bytes are copied as they come. A hand-over of another layout (the
// first layout, which had no head, or a head naming another version) is
// refused as soon as its first bytes tell it, before anything of it is taken
// as a text, and getVersion says which layout it was, so that the listener
// answers in that layout when it can. Each bound is checked as soon as the
// number that states it is whole, so a count or a length out of bounds is
// refused before anything after it is taken; a text holding a zero byte or
// not UTF-8 is refused once its bytes are in, as is a second text that is no
// request, and a hand-over whose lengths and texts add up to more than
// kMaxHandOverBytes as soon as the length that passes it is whole. It holds
// the texts' bytes one after the other and where each ends, no more than they
// count against that bound, so a decoder holds at most twice
// kMaxHandOverBytes (the growth of its buffer included).
//
// Threads. One thread at a time (the listener's).
class HandOverDecoder
{
public:
    enum class Status
    {
        // More bytes are needed.
        kIncomplete,
        // The last message is whole; bytes after it are not taken.
        kWhole,
        // Refused (getRefusal says why); no byte is taken any more.
        kRefused
    };

    // The layout a hand-over's head names. The first layout had no head: its
    // hand-overs began with a message's magic and said nothing of what they
    // ask for.
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kFirstVersion = 1;

    // The second text of a hand-over: what the launch asks for.
    static constexpr const char* kOpenRequest = "open";
    static constexpr const char* kAddRequest = "add";

    // The bytes of a hand-over of these texts (UTF-8, each within the
    // bounds): its head, then its messages, at most kMaxTexts texts in each,
    // every one but the last marked as followed by more.
    static std::vector<uint8_t> encode(const std::vector<std::string_view>& texts);

    // Takes the next bytes of the connection, up to the end of the hand-over
    // or its first fault.
    Status take(const uint8_t* data, size_t size);
    // The connection ends here: a hand-over that is not whole is refused for
    // the reason given.
    Status end(const juce::String& reason);

    Status getStatus() const { return m_status; }
    const juce::String& getRefusal() const { return m_refusal; }
    // The layout of the connection's hand-over once its first bytes have
    // told it: kVersion, the version another head names, kFirstVersion for a
    // hand-over without a head; 0 before, or for bytes that are no hand-over.
    uint32_t getVersion() const { return m_version; }
    // Once whole: the hand-over its texts make.
    SingleInstance::HandOver getHandOver() const;

private:
    // The part of a message being read.
    enum class Field
    {
        kHandOverMagic,
        kVersion,
        kMagic,
        kCount,
        kLength,
        kText
    };

    size_t takeHeadByte(uint8_t byte);
    size_t takeTextBytes(const uint8_t* data, size_t size);
    void takeHandOverMagic();
    void takeVersion(uint32_t version);
    void takeMagic();
    void takeCount(uint32_t count);
    void takeLength(uint32_t length);
    void endText();
    void takeText(const char* text, size_t size);
    juce::String textAt(size_t index) const;
    void refuse(const juce::String& reason);

    Status m_status = Status::kIncomplete;
    juce::String m_refusal;
    Field m_field = Field::kHandOverMagic;
    uint32_t m_version = 0;
    // The magic, version, count or length being read, and how many of its
    // bytes came.
    uint8_t m_head[4] = {};
    size_t m_headBytes = 0;
    // The message being read is the hand-over's last.
    bool m_last = false;
    uint32_t m_textsLeft = 0;
    size_t m_textBytesLeft = 0;
    // The hand-over's lengths and texts so far, as counted against its bound.
    size_t m_total = 0;
    std::string m_bytes;
    std::vector<uint32_t> m_ends;
};
} // namespace Vextal
