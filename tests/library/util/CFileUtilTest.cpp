/*
 * Tests CFileUtil's path helpers: splitting a wide path into folder, name and extension, cutting
 * each piece to the caller's buffer, dropping letters a file name may not hold, removing a file by
 * a non-ASCII path, and checking UTF-8 system paths against the byte limits.
 */
#include "library/util/CFileUtil.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cwchar>
#include <string>

TEST(CFileUtil, PathPieces)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* directory;
        const wchar_t* name;
        const wchar_t* extension;
    };
    // The folder keeps its trailing slash. A dot in a folder name gives no extension, a trailing
    // dot gives an empty one, only the last dot counts, and a path ending in a slash has an empty
    // name.
    const Case cases[] = {
        {L"/x/song.wav", L"/x/", L"song.wav", L"wav"},
        {L"/a.b/c", L"/a.b/", L"c", L""},
        {L"/x/song.", L"/x/", L"song.", L""},
        {L"song.wav", L"", L"song.wav", L"wav"},
        {L"/x/archive.tar.gz", L"/x/", L"archive.tar.gz", L"gz"},
        {L"/x/folder/", L"/x/folder/", L"", L""},
        {L"/", L"/", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        wchar_t out[64];
        // The result is compared with the expected piece's length, so the count leaves out the
        // terminator.
        EXPECT_EQ(CFileUtil::FilePathToDirectory(c.path, out, 64), std::wcslen(c.directory));
        EXPECT_EQ(std::wstring(out), c.directory);
        EXPECT_EQ(CFileUtil::FilePathToName(c.path, out, 64), std::wcslen(c.name));
        EXPECT_EQ(std::wstring(out), c.name);
        EXPECT_EQ(CFileUtil::FilePathToExtension(c.path, out, 64), std::wcslen(c.extension));
        EXPECT_EQ(std::wstring(out), c.extension);
    }
}

TEST(CFileUtil, PathPiecesAreCutToTheOutputSize)
{
    wchar_t out[8];
    std::wmemset(out, L'#', 8);
    EXPECT_EQ(CFileUtil::FilePathToDirectory(L"/music/album/a.wav", out, 0), 0u);
    EXPECT_EQ(out[0], L'#') << "size 0 writes nothing";

    // Size 5 holds four characters and the terminator, giving "/mus" with a null at index 4, while
    // index 5 keeps its '#'.
    EXPECT_EQ(CFileUtil::FilePathToDirectory(L"/music/album/a.wav", out, 5), 4u);
    EXPECT_EQ(std::wstring(out), L"/mus");
    EXPECT_EQ(out[5], L'#');
    // Size 1 leaves room for the terminator only, so the piece is empty and 0 is returned.
    EXPECT_EQ(CFileUtil::FilePathToName(L"/music/a-long-name.wav", out, 1), 0u);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(CFileUtil::FilePathToExtension(L"/x/a.flac", out, 3), 2u);
    EXPECT_EQ(std::wstring(out), L"fl");

    // Names longer than any fixed buffer still give their extension.
    std::wstring longName = L"/x/" + std::wstring(5000, L'n') + L".aiff";
    EXPECT_EQ(CFileUtil::FilePathToExtension(longName.c_str(), out, 8), 4u);
    EXPECT_EQ(std::wstring(out), L"aiff");
}

TEST(CFileUtil, RemoveIllegalLettersForFileName)
{
    struct Case
    {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Each listed letter is dropped, then trailing spaces go. Leading spaces, tabs, CJK letters
    // and the full-width question mark stay.
    const Case cases[] = {
        {L"a**b", L"ab"},           {L"\"#*,/:;<>?@\\^|", L""},
        {L"name  ?  ", L"name"},    {L"  lead", L"  lead"},
        {L"ok.wav", L"ok.wav"},     {L"tab\tand \u65E5\u672C", L"tab\tand \u65E5\u672C"},
        {L"a\uFF1Fb", L"a\uFF1Fb"}, {L"", L""},
    };
    for (const Case& c : cases)
    {
        std::wstring name = c.in;
        CFileUtil::RemoveIllegalLettersForFileName(&name[0]);
        EXPECT_EQ(std::wstring(name.c_str()), c.out) << testing::PrintToString(std::wstring(c.in));
    }
}

TEST(CFileUtil, RemoveFileTakesANonAsciiPath)
{
    const juce::TemporaryFile temp(juce::String::fromUTF8("\xE6\x9B\xB2 song.wav"));
    const juce::File file = temp.getFile();
    ASSERT_TRUE(file.replaceWithText("x"));
    const std::wstring path = file.getFullPathName().toWideCharPointer();

    EXPECT_TRUE(CFileUtil::RemoveFile(path.c_str()));
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(CFileUtil::RemoveFile(path.c_str())) << "a missing file is no failure to raise, only false";
    EXPECT_EQ(std::wstring(CFileUtil::m_sPathDelimiter), L"/");
}

// A path reaches the system whole, however long, and fits its limits when
// it has at most 4,095 bytes of UTF-8 (not characters) and no name of more
// than 255 bytes.
TEST(CFileUtil, SystemPathsAreWholeAndMeasuredInBytes)
{
    const std::wstring wide = L"/" + std::wstring(3000, L'\u00e9');
    const std::string utf8 = CFileUtil::ToSystemPath(wide.c_str());
    // One slash byte plus 3,000 letters of two bytes each gives 1 + 6,000 = 6,001 bytes.
    EXPECT_EQ(utf8.size(), 6001u);
    EXPECT_EQ(utf8.substr(0, 3), "/\xC3\xA9");
    EXPECT_EQ(CFileUtil::ToSystemPath(nullptr), "");

    // Names of 200 bytes, the last shorter, to a path of that many bytes.
    const auto folders = [](size_t bytes)
    {
        std::string path;
        while (path.size() < bytes)
            path += "/" + std::string(std::min<size_t>(200, bytes - path.size() - 1), 'a');
        return path;
    };
    const std::string name255(255, 'n');
    // The path limit is 4,095 bytes and the name limit 255 bytes: one byte over either fails, even
    // in a relative path, while the empty path and root fit.
    const struct
    {
        std::string path;
        bool fits;
    } cases[] = {
        {folders(4095), true},
        {folders(4096), false},
        {"/x/" + name255 + "/" + name255, true},
        {"/x/" + name255 + "n/y", false},
        {"/x/" + name255 + "n", false},
        {name255 + "n", false},
        {"", true},
        {"/", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path.size() << " bytes");
        EXPECT_EQ(CFileUtil::FitsSystemLimits(c.path), c.fits);
    }
    // 2,100 characters of two bytes each: within any limit of characters,
    // past the system's of bytes.
    std::wstring twoByteFolders;
    for (int i = 0; i < 20; ++i)
        twoByteFolders += L"/" + std::wstring(104, L'\u00e9');
    // Each of the 20 pieces is a slash and 104 letters, which is 2,100 wide characters but 20 ×
    // 209 = 4,180 UTF-8 bytes.
    EXPECT_LT(twoByteFolders.size(), CFileUtil::kMaxPathBytes);
    EXPECT_FALSE(CFileUtil::FitsSystemLimits(twoByteFolders.c_str()));
}
