#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

// Helpers for wide paths. "/" is the only path separator.
//
// The path-piece functions write at most outSize - 1 characters and a
// terminator into out (nothing when outSize is 0) and return the number of
// characters written.
class CFileUtil
{
public:
    // The path separator as a text and as a character.
    static const wchar_t* const m_sPathDelimiter;
    static constexpr wchar_t m_iPathDelimiter = L'/';

    // The longest path the system opens, in bytes of UTF-8 without its
    // terminator (a path buffer holds PATH_MAX bytes with the terminator),
    // and the longest name of one folder or file in a path.
    static constexpr size_t kMaxPathBytes = PATH_MAX - 1;
    static constexpr size_t kMaxNameBytes = NAME_MAX;

    // The path as the system takes it: the whole of it in UTF-8, however
    // long (a path longer than the system takes is refused where it is
    // opened, never cut here).
    static std::string ToSystemPath(const wchar_t* path);
    // Whether the system can name the path: at most kMaxPathBytes bytes and
    // no name between "/" longer than kMaxNameBytes. Code that makes a path
    // (a folder and a file name, a name and a suffix) refuses one that does
    // not fit, as too long (ENAMETOOLONG), rather than use a shorter or
    // other name.
    static bool FitsSystemLimits(const std::string& utf8Path);
    static bool FitsSystemLimits(const wchar_t* path) { return FitsSystemLimits(ToSystemPath(path)); }

    // The path up to and including its last "/"; empty when it has none.
    static uint32_t FilePathToDirectory(const wchar_t* path, wchar_t* out, uint32_t outSize);
    // The text after the last "/"; the whole path when it has none.
    static uint32_t FilePathToName(const wchar_t* path, wchar_t* out, uint32_t outSize);
    // The text after the last "." of the name part, without the dot; empty
    // when the name has no ".".
    static uint32_t FilePathToExtension(const wchar_t* path, wchar_t* out, uint32_t outSize);

    // Removes in place every letter not allowed in file names
    // (" # * , / : ; < > ? @ \ ^ |), closing the gaps, then trailing spaces.
    static void RemoveIllegalLettersForFileName(wchar_t* name);

    // Deletes the file; true when it was removed.
    static bool RemoveFile(const wchar_t* path);
};
