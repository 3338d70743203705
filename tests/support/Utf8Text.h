#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// Counting and cutting well-formed UTF-8 text by characters, for the tests
// and fuzz targets that check text made from bytes.
namespace utf8test
{
inline bool IsLeadByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The number of characters of well-formed text.
inline size_t CharacterCount(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), IsLeadByte));
}

// The first count characters of well-formed text (all of it when it has
// fewer).
inline std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t end = 0;
    for (size_t n = 0; end < text.size(); ++end)
        if (IsLeadByte(text[end]) && n++ == count)
            break;
    return text.substr(0, end);
}
} // namespace utf8test
