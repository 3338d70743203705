// Fuzz target for the decodings of bytes from outside: any bytes go through
// CTextUtil's check, replacement and wide conversion of UTF-8, through every
// way the framework's String is made from UTF-8 bytes, and through the
// reading of an environment variable's value (CEnvironment::TextOf). Traps
// when a result is not well-formed UTF-8, when a String and
// CTextUtil::ReplaceInvalidUTF8 disagree, or when well-formed bytes do not
// come back byte for byte.

#include "library/util/CTextUtil.h"
#include "library/util/linux/CEnvironment.h"
#include "tests/support/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool IsWellFormed(const std::string& bytes)
{
    return CTextUtil::IsValidUTF8(bytes.data(), bytes.size());
}

// The String holds exactly the expected well-formed text, and the
// framework's own walk over it agrees with its length.
void CheckString(const juce::String& s, const std::string& expected)
{
    const std::string bytes = s.toStdString();
    Check(bytes == expected);
    Check(IsWellFormed(bytes));
    Check(juce::CharPointer_UTF8::isValidString(s.toRawUTF8(), std::numeric_limits<int>::max()));
    size_t stepped = 0;
    auto p = s.getCharPointer();
    for (; !p.isEmpty(); ++p)
        ++stepped;
    Check(p.getAddress() == s.toRawUTF8() + bytes.size());
    Check(stepped == utf8test::CharacterCount(bytes) && static_cast<size_t>(s.length()) == stepped);
}

void CheckTextUtil(const char* bytes, size_t size)
{
    const bool valid = CTextUtil::IsValidUTF8(bytes, size);
    const std::string shown = CTextUtil::ReplaceInvalidUTF8(bytes, size);
    Check(IsWellFormed(shown));
    // Well-formed bytes are shown as they are, and only they are.
    Check(valid == (shown == std::string(bytes, size)));

    const std::string text(bytes, size);
    const std::wstring wide = CTextUtil::UTF8toWString(text);
    const bool convertible = valid && size > 0 && std::memchr(bytes, 0, size) == nullptr;
    Check(wide.empty() != convertible);
    if (convertible)
    {
        std::vector<uint8_t> back(size + 1);
        const uint32_t n =
            CTextUtil::WChartoUTF8(wide.c_str(), back.data(), static_cast<uint32_t>(back.size()));
        Check(std::string(reinterpret_cast<const char*>(back.data()), n) == text);
    }
}

void CheckStrings(const char* bytes, size_t size)
{
    using juce::CharPointer_UTF8;
    using juce::String;
    // Every way reads the text up to its first zero byte.
    const size_t length = strnlen(bytes, size);
    const std::string expected = CTextUtil::ReplaceInvalidUTF8(bytes, length);
    if (CTextUtil::IsValidUTF8(bytes, length))
        Check(expected == std::string(bytes, length));
    std::unique_ptr<char[]> terminated(new char[size + 1]);
    std::memcpy(terminated.get(), bytes, size);
    terminated[size] = 0;
    const char* t = terminated.get();

    CheckString(String(CharPointer_UTF8(t)), expected);
    CheckString(String(CharPointer_UTF8(bytes), CharPointer_UTF8(bytes + size)), expected);
    CheckString(String(std::string(bytes, size)), expected);
    CheckString(String(juce::StringRef(CharPointer_UTF8(t))), expected);
    CheckString(String::fromUTF8(t), expected);
    if (size <= static_cast<size_t>(std::numeric_limits<int>::max()))
        CheckString(String::fromUTF8(bytes, static_cast<int>(size)), expected);
    const size_t characters = utf8test::CharacterCount(expected);
    for (const size_t limit : {characters / 2, characters + 1})
        CheckString(String(CharPointer_UTF8(t), limit), utf8test::FirstCharacters(expected, limit));

    String appended("x");
    appended += t;
    appended.appendCharPointer(CharPointer_UTF8(bytes), CharPointer_UTF8(bytes + size));
    CheckString(appended, "x" + expected + expected);
    CheckString(String("xy").replaceSection(1, 1, CharPointer_UTF8(t)), "x" + expected);
    CheckString(String("y").replace("y", CharPointer_UTF8(t)), expected);
    CheckString(String::repeatedString(CharPointer_UTF8(t), 2), expected + expected);
}

// A variable's value is text only when it is not empty and well formed,
// and then the very bytes.
void CheckEnvironmentValue(const char* bytes, size_t size)
{
    const std::string value(bytes, strnlen(bytes, size));
    const std::optional<juce::String> text = CEnvironment::TextOf(value.c_str());
    Check(text.has_value() == (!value.empty() && IsWellFormed(value)));
    if (text)
        Check(text->toStdString() == value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    CheckTextUtil(bytes, size);
    CheckStrings(bytes, size);
    CheckEnvironmentValue(bytes, size);
    return 0;
}
