/*
 * Splits wide paths at their last "/" and turns them into UTF-8. NameStart finds where the name
 * begins, and CopyPiece copies a cut, terminated piece, so the three path-piece functions differ
 * only in the range they pass it.
 */
#include "library/util/CFileUtil.h"

#include "library/util/CTextUtil.h"

#include <cstdio>
#include <cwchar>

const wchar_t* const CFileUtil::m_sPathDelimiter = L"/";

namespace
{
// Copies n characters of src into out, cut to outSize - 1, and terminates.
uint32_t CopyPiece(const wchar_t* src, size_t n, wchar_t* out, uint32_t outSize)
{
    if (out == nullptr || outSize == 0)
        return 0;
    if (n > outSize - 1)
        n = outSize - 1;
    if (n > 0)
        std::wmemcpy(out, src, n);
    out[n] = L'\0';
    return static_cast<uint32_t>(n);
}

// The position just after the last "/" of path (0 when it has none).
size_t NameStart(const wchar_t* path, size_t len)
{
    // Scanning back, "a/b/c.txt" (len 9) returns 4, the index of 'c'; the result never exceeds
    // len.
    for (size_t i = len; i > 0; --i)
    {
        if (path[i - 1] == CFileUtil::m_iPathDelimiter)
            return i;
    }
    return 0;
}

bool IsIllegalFileNameLetter(wchar_t c)
{
    switch (c)
    {
    case L'"':
    case L'#':
    case L'*':
    case L',':
    case L'/':
    case L':':
    case L';':
    case L'<':
    case L'>':
    case L'?':
    case L'@':
    case L'\\':
    case L'^':
    case L'|':
        return true;
    default:
        return false;
    }
}
} // namespace

std::string CFileUtil::ToSystemPath(const wchar_t* path)
{
    return CTextUtil::WChartoUTF8String(path);
}

bool CFileUtil::FitsSystemLimits(const std::string& utf8Path)
{
    if (utf8Path.size() > kMaxPathBytes)
        return false;
    size_t nameStart = 0;
    // Runs to i == size so the last name, with no "/" after it, is measured too; an empty name
    // between two slashes passes.
    for (size_t i = 0; i <= utf8Path.size(); ++i)
    {
        if (i < utf8Path.size() && utf8Path[i] != '/')
            continue;
        if (i - nameStart > kMaxNameBytes)
            return false;
        nameStart = i + 1;
    }
    return true;
}

uint32_t CFileUtil::FilePathToDirectory(const wchar_t* path, wchar_t* out, uint32_t outSize)
{
    // A null path counts as empty: with len 0 neither NameStart nor CopyPiece reads it.
    const size_t len = path != nullptr ? std::wcslen(path) : 0;
    return CopyPiece(path, NameStart(path, len), out, outSize);
}

uint32_t CFileUtil::FilePathToName(const wchar_t* path, wchar_t* out, uint32_t outSize)
{
    const size_t len = path != nullptr ? std::wcslen(path) : 0;
    const size_t start = NameStart(path, len);
    return CopyPiece(path + start, len - start, out, outSize);
}

uint32_t CFileUtil::FilePathToExtension(const wchar_t* path, wchar_t* out, uint32_t outSize)
{
    const size_t len = path != nullptr ? std::wcslen(path) : 0;
    const size_t start = NameStart(path, len);
    // Stops at start so that a dot in a folder name is not taken: "a.b/c" gives an empty
    // extension.
    for (size_t i = len; i > start; --i)
    {
        if (path[i - 1] == L'.')
            return CopyPiece(path + i, len - i, out, outSize);
    }
    // With no dot, out receives only the terminator.
    return CopyPiece(path, 0, out, outSize);
}

void CFileUtil::RemoveIllegalLettersForFileName(wchar_t* name)
{
    if (name == nullptr)
        return;
    size_t w = 0;
    for (size_t r = 0; name[r] != L'\0'; ++r)
    {
        if (!IsIllegalFileNameLetter(name[r]))
            name[w++] = name[r];
    }
    // Spaces are trimmed after the illegal letters are gone, so "ab ?" ends as "ab".
    while (w > 0 && name[w - 1] == L' ')
        --w;
    name[w] = L'\0';
}

bool CFileUtil::RemoveFile(const wchar_t* path)
{
    if (path == nullptr || *path == L'\0')
        return false;
    return std::remove(ToSystemPath(path).c_str()) == 0;
}
