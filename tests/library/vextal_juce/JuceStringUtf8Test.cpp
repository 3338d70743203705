#include "library/util/CTextUtil.h"

#include "tests/support/StderrCapture.h"
#include "tests/support/StuckWatchdog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// The framework's String is made from UTF-8 bytes in many ways; bytes from
// outside (a file name, an argument) need not be UTF-8. Each way must give
// well-formed text: the bytes themselves when they are well formed, else
// with each maximal ill-formed part replaced by U+FFFD, by the rule of
// CTextUtil::ReplaceInvalidUTF8. The bytes are given in blocks of exactly
// their size, so that AddressSanitizer sees a read or write past either.

namespace
{
const std::string kReplacementChar = "\xEF\xBF\xBD";

// Names that are not UTF-8, as other systems and old tools leave them.
std::vector<std::string> IllFormedNames()
{
    std::vector<std::string> names = {
        "a\x80"
        "bcdefghijklmnopqrstuvwxyz.wav",
        "Don\xC0t Stop Me Now.wav",
        "Don\x92t Stop.wav",
        "caf\xE9.wav",
        // A lead byte, or a sequence cut short, at the very end.
        "x\xC3",
        "song\xE6",
        "song\xF0\x9F\x8E",
        // The overlong form of U+0000, surrogates (a pair encoded apart),
        // a value above U+10FFFF and the bytes that never occur.
        "a\xC0\x80z",
        "\xED\xA0\xBD\xED\xB8\x80.wav",
        "\xF4\x90\x80\x80.wav",
        "\xF5\xF8\xFB\xFC\xFD\xFE\xFF.wav",
        // Stray continuation bytes alone, each one U+FFFD of three bytes.
        std::string(200, '\x80'),
    };
    // The longest name a folder holds, and the longest path, with an
    // ill-formed byte now and then.
    std::string longName;
    for (size_t i = 0; longName.size() < 255; ++i)
        longName += i % 9 == 8 ? '\xE9' : static_cast<char>('a' + i % 26);
    names.push_back(longName);
    std::string longPath;
    for (size_t i = 0; longPath.size() < 4095; ++i)
        longPath += i % 64 == 0 ? '/' : i % 7 == 3 ? '\x92' : static_cast<char>('A' + i % 26);
    names.push_back(longPath);
    return names;
}

// Names that are UTF-8: ASCII, Japanese, characters of four bytes.
std::vector<std::string> WellFormedNames()
{
    return {
        "Night Song.wav",
        "\xE5\xA4\x9C\xE3\x81\xAE\xE6\xAD\x8C.wav",
        "\xF0\x9F\x8E\xB5 caf\xC3\xA9 \xF4\x8F\xBF\xBF.flac",
    };
}

// The text the String must hold: the bytes up to the first zero byte, mended.
std::string Utf8Shown(const std::string& bytes)
{
    const size_t length = std::strlen(bytes.c_str());
    return CTextUtil::ReplaceInvalidUTF8(bytes.data(), length);
}

// The bytes in a block of their size (a terminated copy adds one byte).
std::unique_ptr<char[]> Utf8Block(const std::string& bytes, bool terminated)
{
    std::unique_ptr<char[]> block(new char[bytes.size() + (terminated ? 1 : 0)]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    if (terminated)
        block[bytes.size()] = 0;
    return block;
}

// What make returns. A replacing that steps over what it inserted by the
// wrong count of characters finds its own insertion again and never
// returns: after half a minute the test fails, saying what never returned,
// and the program ends, as nothing else would end the call.
juce::String ReturnedBy(const char* call, const std::function<juce::String()>& make)
{
    vxtest::StuckWatchdog watchdog(
        std::string(call) + " never returned",
        []
        {
            std::fflush(stdout);
            std::_Exit(1);
        },
        std::chrono::seconds(30));
    return make();
}

// One way of making a String from bytes, and what it must then hold given
// the mended bytes.
struct StringMaking
{
    const char* name;
    std::function<juce::String(const std::string&)> make;
    std::function<std::string(const std::string&)> expected;
};

std::string Utf8AsIs(const std::string& shown)
{
    return shown;
}

std::string Utf8AfterPrefix(const std::string& shown)
{
    return "x/" + shown;
}

std::vector<StringMaking> StringMakings()
{
    using juce::CharPointer_UTF8;
    using juce::String;
    return {
        {"String(CharPointer_UTF8)",
         [](const std::string& b) { return String(CharPointer_UTF8(Utf8Block(b, true).get())); }, Utf8AsIs},
        {"String(CharPointer_UTF8, maxChars)",
         [](const std::string& b)
         { return String(CharPointer_UTF8(Utf8Block(b, true).get()), b.size() + 1); },
         Utf8AsIs},
        {"String(CharPointer_UTF8 start, end)",
         [](const std::string& b)
         {
             const auto block = Utf8Block(b, false);
             return String(CharPointer_UTF8(block.get()), CharPointer_UTF8(block.get() + b.size()));
         },
         Utf8AsIs},
        {"String(std::string)", [](const std::string& b) { return String(b); }, Utf8AsIs},
        {"String(StringRef)",
         [](const std::string& b)
         { return String(juce::StringRef(CharPointer_UTF8(Utf8Block(b, true).get()))); },
         Utf8AsIs},
        {"String::fromUTF8(text)",
         [](const std::string& b) { return String::fromUTF8(Utf8Block(b, true).get()); }, Utf8AsIs},
        {"String::fromUTF8(text, size)",
         [](const std::string& b)
         { return String::fromUTF8(Utf8Block(b, false).get(), static_cast<int>(b.size())); },
         Utf8AsIs},
        {"operator+= (const char*)",
         [](const std::string& b)
         {
             String s("x/");
             s += Utf8Block(b, true).get();
             return s;
         },
         Utf8AfterPrefix},
        {"operator+ (String, std::string)", [](const std::string& b) { return String("x/") + b; },
         Utf8AfterPrefix},
        {"operator<< (String&, const char*)",
         [](const std::string& b)
         {
             String s("x/");
             s << Utf8Block(b, true).get();
             return s;
         },
         Utf8AfterPrefix},
        {"appendCharPointer(text)",
         [](const std::string& b)
         {
             String s("x/");
             s.appendCharPointer(CharPointer_UTF8(Utf8Block(b, true).get()));
             return s;
         },
         Utf8AfterPrefix},
        {"appendCharPointer(start, end)",
         [](const std::string& b)
         {
             const auto block = Utf8Block(b, false);
             String s("x/");
             s.appendCharPointer(CharPointer_UTF8(block.get()), CharPointer_UTF8(block.get() + b.size()));
             return s;
         },
         Utf8AfterPrefix},
        {"replaceSection(index, count, StringRef)",
         [](const std::string& b)
         { return String("x/y").replaceSection(2, 1, CharPointer_UTF8(Utf8Block(b, true).get())); },
         Utf8AfterPrefix},
        {"replace(StringRef, StringRef)",
         [](const std::string& b)
         {
             const auto block = Utf8Block(b, true);
             return ReturnedBy("replace",
                               [&] { return String("x/y").replace("y", CharPointer_UTF8(block.get())); });
         },
         Utf8AfterPrefix},
        {"repeatedString",
         [](const std::string& b)
         { return String::repeatedString(CharPointer_UTF8(Utf8Block(b, true).get()), 2); },
         [](const std::string& shown) { return shown + shown; }},
    };
}

// The String's bytes are well formed, and the framework's own walks over
// them (its length, decoding each character, stepping over each) agree.
void ExpectWellFormedString(const juce::String& s)
{
    const std::string bytes = s.toStdString();
    EXPECT_TRUE(CTextUtil::IsValidUTF8(bytes.data(), bytes.size()));
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(s.toRawUTF8(), std::numeric_limits<int>::max()));
    size_t decoded = 0;
    for (auto p = s.getCharPointer(); p.getAndAdvance() != 0;)
        ++decoded;
    size_t stepped = 0;
    auto p = s.getCharPointer();
    for (; !p.isEmpty(); ++p)
        ++stepped;
    EXPECT_EQ(p.getAddress(), s.toRawUTF8() + bytes.size());
    EXPECT_EQ(static_cast<size_t>(s.length()), utf8test::CharacterCount(bytes));
    EXPECT_EQ(decoded, utf8test::CharacterCount(bytes));
    EXPECT_EQ(stepped, utf8test::CharacterCount(bytes));
}

bool MakeEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}
} // namespace

// Every way of making a String from bytes that are not UTF-8 gives the bytes
// with each maximal ill-formed part replaced by U+FFFD.
TEST(JuceStringUtf8, IllFormedBytesAreMendedByEveryWay)
{
    for (const StringMaking& way : StringMakings())
    {
        for (const std::string& name : IllFormedNames())
        {
            SCOPED_TRACE(std::string(way.name) + ": " + name.substr(0, 60));
            const juce::String s = way.make(name);
            EXPECT_EQ(s.toStdString(), way.expected(Utf8Shown(name)));
            ExpectWellFormedString(s);
        }
    }
}

// Bytes that are not UTF-8 are no misuse of fromUTF8 with a size: the
// framework reports no failed assertion for them (a report stops a program
// run under a debugger, at every such name it lists). The standard error is
// caught around the call alone, so that a crash elsewhere is reported.
TEST(JuceStringUtf8, BytesThatAreNotUtf8AreNoMisuse)
{
    for (const std::string& name : IllFormedNames())
    {
        SCOPED_TRACE(name.substr(0, 60));
        const auto block = Utf8Block(name, false);
        vxtest::StderrCapture capture;
        const juce::String s = juce::String::fromUTF8(block.get(), static_cast<int>(name.size()));
        EXPECT_EQ(capture.Finish(), "");
        EXPECT_EQ(s.toStdString(), Utf8Shown(name));
    }
}

// Well-formed bytes come through as they are.
TEST(JuceStringUtf8, WellFormedBytesComeThroughByteForByte)
{
    for (const StringMaking& way : StringMakings())
    {
        for (const std::string& name : WellFormedNames())
        {
            SCOPED_TRACE(std::string(way.name) + ": " + name);
            const juce::String s = way.make(name);
            EXPECT_EQ(s.toStdString(), way.expected(name));
            ExpectWellFormedString(s);
        }
    }
}

// Text ends at its first zero byte in every way, also where a size is given.
TEST(JuceStringUtf8, TextEndsAtItsFirstZeroByte)
{
    const std::string bytes("ab\xE9\0\x80z", 6);
    for (const StringMaking& way : StringMakings())
    {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.make(bytes).toStdString(), way.expected("ab" + kReplacementChar));
    }
}

// Text made from a file's bytes (File::loadFileAsString and the like) is well
// formed whatever the bytes: those the framework takes for UTF-8 are mended,
// the others are read as Windows code page 1252.
TEST(JuceStringUtf8, TextFromDataIsWellFormed)
{
    for (const std::string& name : IllFormedNames())
    {
        SCOPED_TRACE(name.substr(0, 60));
        const auto block = Utf8Block(name, false);
        ExpectWellFormedString(
            juce::String::createStringFromData(block.get(), static_cast<int>(name.size())));
    }
}

// A limit of characters counts each replaced part as the one character it
// becomes, and never cuts a character.
TEST(JuceStringUtf8, ACharacterLimitCountsMendedCharacters)
{
    std::vector<std::string> names = IllFormedNames();
    for (const std::string& name : WellFormedNames())
        names.push_back(name);
    for (const std::string& name : names)
    {
        const std::string shown = Utf8Shown(name);
        const auto block = Utf8Block(name, true);
        for (size_t limit : {size_t(0), size_t(1), size_t(2), size_t(5), utf8test::CharacterCount(shown) - 1})
        {
            SCOPED_TRACE(name.substr(0, 60) + " limit " + std::to_string(limit));
            const juce::String s(juce::CharPointer_UTF8(block.get()), limit);
            EXPECT_EQ(s.toStdString(), utf8test::FirstCharacters(shown, limit));
            ExpectWellFormedString(s);
        }
    }
}

// Text whose last character is a lead byte alone, its sequence cut by the
// end of a given range, is mended without a byte past the range read.
TEST(JuceStringUtf8, ARangeEndingInsideASequenceIsMendedWithinIt)
{
    const std::string whole = "ab\xE6\x9D\xB1";
    for (size_t cut = 3; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const std::string part = whole.substr(0, cut);
        const auto block = Utf8Block(part, false);
        const juce::String s(juce::CharPointer_UTF8(block.get()), juce::CharPointer_UTF8(block.get() + cut));
        EXPECT_EQ(s.toStdString(), "ab" + kReplacementChar);
        EXPECT_EQ(juce::String::fromUTF8(block.get(), static_cast<int>(cut)), s);
    }
}

// Text replaced by text that is not UTF-8 and holds what it replaces: the
// replacing steps over the mended text it inserted and ends (it stepped by
// the bytes' own count of characters, found the inserted "y" again and
// again and never ended). replaceCharacters takes its characters from the
// mended text, never from past the end of a sequence cut short.
TEST(JuceStringUtf8, ReplacingWithTextThatIsNotUtf8EndsAndMendsIt)
{
    const std::string r = kReplacementChar;
    const auto insert = Utf8Block("\xC0\x80\x80\x80y", true);
    const juce::String replaced = ReturnedBy(
        "replace", [&] { return juce::String("y-y").replace("y", juce::CharPointer_UTF8(insert.get())); });
    EXPECT_EQ(replaced.toStdString(), r + r + r + r + "y-" + r + r + r + r + "y");

    const auto characters = Utf8Block("\xE9\xF0", true);
    const juce::String replacedCharacters =
        juce::String("abc").replaceCharacters("ab", juce::CharPointer_UTF8(characters.get()));
    EXPECT_EQ(replacedCharacters.toStdString(), r + r + "c");
    ExpectWellFormedString(replacedCharacters);
}

// The framework's directory iterator, which its file browser lists folders
// with, names files whose names are not UTF-8 with U+FFFD in place of each
// ill-formed part.
TEST(JuceStringUtf8, TheDirectoryIteratorListsNamesThatAreNotUtf8)
{
    vxtest::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    std::vector<std::string> expected;
    for (const std::string& name : IllFormedNames())
    {
        if (name.size() > 255 || name.find('/') != std::string::npos)
            continue;
        ASSERT_TRUE(MakeEmptyFile((folder / name).string())) << name;
        expected.push_back(Utf8Shown(name));
    }
    for (const std::string& name : WellFormedNames())
    {
        ASSERT_TRUE(MakeEmptyFile((folder / name).string())) << name;
        expected.push_back(name);
    }

    std::vector<std::string> listed;
    const juce::File root(juce::String::fromUTF8(folder.Path().c_str()));
    for (const auto& entry : juce::RangedDirectoryIterator(root, false, "*", juce::File::findFiles))
    {
        listed.push_back(entry.getFile().getFileName().toStdString());
        ExpectWellFormedString(entry.getFile().getFullPathName());
    }
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}
