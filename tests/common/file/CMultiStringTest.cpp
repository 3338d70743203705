/*
 * Tests that a CMultiString built with a capacity of 4 keeps at most four characters, trims
 * trailing spaces on request, and converts between its UTF-8 and wide forms whole characters at a
 * time. They also check that its read pointers follow whichever form was written last. For
 * CAudioMetaData they check that field indices outside the table give null and that a year is
 * parsed from the recording date. They also cover copying the fields and the picture path with
 * CopyAll and emptying them with ClearAll.
 */
#include "common/file/CMultiString.h"
#include "common/file/CAudioMetaData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CMultiString, KeepsAtMostItsCapacityAndTrims)
{
    struct Case
    {
        const char* text;
        int len;
        bool trim;
        const char* expected;
    };
    // A length of -1 takes the text up to its terminator, then cuts it to the capacity ("abcdef"
    // gives "abcd"). A length of 2 takes "ab". "a\0cd" with a length of 4 still stops at the
    // embedded null and gives "a". Trimming turns "    " into "".
    const Case cases[] = {
        {"abcdef", -1, false, "abcd"}, {"ab  ", -1, true, "ab"},   {"    ", -1, true, ""},
        {"ab  ", -1, false, "ab  "},   {"abcdef", 2, false, "ab"}, {"a\0cd", 4, false, "a"},
    };
    for (const auto& c : cases)
    {
        CMultiString s(4);
        s.SetString(c.text, c.len, c.trim);
        EXPECT_STREQ(s.GetReadPtrChar(), c.expected) << c.text;
        // The length is checked against strlen of the expected text, so it counts bytes of the
        // narrow form.
        EXPECT_EQ(s.GetStringLengthChar(), std::strlen(c.expected));
    }
}

TEST(CMultiString, WideAndUtf8FormsConvertWholeCharacters)
{
    // Four three-byte characters fill a capacity of 4 and convert completely.
    CMultiString s(4);
    // The fifth character is past the capacity and dropped, so the UTF-8 form ends after 4 × 3 =
    // 12 bytes.
    s.SetString(L"\u3042\u3044\u3046\u3048\u304A", -1, false);
    EXPECT_STREQ(s.GetReadPtrChar(), "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88");

    // A UTF-8 text cut inside a character keeps only whole characters.
    CMultiString cut(4);
    cut.SetString("a\xE3\x81\x82", 3, false);
    EXPECT_STREQ(cut.GetReadPtrChar(), "a");
    EXPECT_STREQ(cut.GetReadPtrWChar(), L"a");

    // Characters beyond the capacity are dropped from a UTF-8 text too.
    CMultiString five(4);
    five.SetString("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A", -1, false);
    EXPECT_STREQ(five.GetReadPtrWChar(), L"\u3042\u3044\u3046\u3048");
}

TEST(CMultiString, WritePointersMarkTheNewerForm)
{
    CMultiString s(16);
    // Writing through the narrow pointer makes the next wide read convert from it; writing through
    // the wide pointer afterwards makes the narrow read follow that instead.
    std::strcpy(s.GetWritePtrChar(), "hello");
    EXPECT_STREQ(s.GetReadPtrWChar(), L"hello");
    wchar_t* wide = s.GetWritePtrWChar();
    wide[0] = L'x';
    // Only "x" is expected, not "xello", so the wide buffer the write pointer hands out must end
    // right after what is written into it.
    EXPECT_STREQ(s.GetReadPtrChar(), "x");
    EXPECT_FALSE(s.IsEmpty());
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetReadPtrWChar(), L"");
}

TEST(CAudioMetaData, FieldsYearAndCopy)
{
    CAudioMetaData meta;
    // Index 9 and index -1 both fall outside the field table and must give null rather than a
    // field.
    EXPECT_EQ(meta.GetStringPtr(9), nullptr);
    EXPECT_EQ(meta.GetStringPtr(-1), nullptr);

    const struct
    {
        const char* date;
        int year;
    } years[] = {{"2009-03-05", 2009}, {"09", -1}, {"0000-01-01", -1}, {"abcd", -1}, {"", -1}};
    for (const auto& y : years)
    {
        meta.GetStringPtr(CAudioMetaData::kRecDate)->SetString(y.date, -1, false);
        EXPECT_EQ(meta.GetRecDateYear(), y.year) << y.date;
        EXPECT_EQ(meta.IsRecDateAvailable(), y.year != -1);
    }

    // Set here without trimming, the title is expected back from the copy without its two trailing
    // spaces.
    meta.GetStringPtr(CAudioMetaData::kTitle)->SetString("Title  ", -1, false);
    meta.SetAttachedPicture(L"/pictures/cover.jpg");
    CAudioMetaData copy;
    copy.CopyAll(&meta);
    EXPECT_STREQ(copy.GetStringPtr(CAudioMetaData::kTitle)->GetReadPtrChar(), "Title");
    EXPECT_STREQ(copy.GetAttachedPictureFilePath(), L"/pictures/cover.jpg");

    // A picture's path is never cut: a longer or shorter one names another
    // file.
    const std::wstring longPath = L"/" + std::wstring(4094, L'a');
    copy.SetAttachedPicture(longPath.c_str());
    EXPECT_EQ(std::wstring(copy.GetAttachedPictureFilePath()), longPath);
    // ClearAll must empty every text field and the picture path as well.
    copy.ClearAll();
    EXPECT_TRUE(copy.GetStringPtr(CAudioMetaData::kTitle)->IsEmpty());
    EXPECT_STREQ(copy.GetAttachedPictureFilePath(), L"");
}
