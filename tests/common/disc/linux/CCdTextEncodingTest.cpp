#include "common/disc/linux/CCdTextEncoding.h"

#include "library/util/CTextUtil.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kEnglish = CCdTextEncoding::kBlockEnglish;
constexpr int kJapanese = CCdTextEncoding::kBlockJapanese;

// Every text is written whole in the block that keeps more of it, composed
// first, with a stand-in for each character the block's set lacks: its
// compatibility form, its letters without their accents, else "?". What only
// marks an emoji is left out with it. Its bytes are those of its block's
// character code, every character of block 1 in two bytes.
TEST(CCdTextEncoding, WritesEveryTextWholeInTheBlockThatKeepsMoreOfIt)
{
    const struct
    {
        const char* what;
        const wchar_t* typed;
        int block;
        const wchar_t* written;
    } cases[] = {
        {"ISO 8859-1", L"Caf\u00e9 No\u00ebl", kEnglish, L"Caf\u00e9 No\u00ebl"},
        {"ISO 8859-1 once composed", L"Cafe\u0301", kEnglish, L"Caf\u00e9"},
        {"MS-JIS, a spacing sound mark", L"\u30ab\u309b\u30e9\u30b9\u306e\u671d \u30a2\u30eb\u30d0\u30e0",
         kJapanese, L"\u30ab\u309b\u30e9\u30b9\u306e\u671d \u30a2\u30eb\u30d0\u30e0"},
        {"MS-JIS once composed (a name copied from a Mac)", L"\u30ab\u3099\u30e9\u30b9 NFD", kJapanese,
         L"\u30ac\u30e9\u30b9 NFD"},
        {"MS-JIS keeps more: the emoji and the accent replaced", L"\u671d\u306e\u6b4c \u2764\ufe0f Caf\u00e9",
         kJapanese, L"\u671d\u306e\u6b4c ? Cafe"},
        {"ISO 8859-1 keeps more: the emoji replaced", L"Caf\u00e9 \u2764\ufe0f", kEnglish, L"Caf\u00e9 ?"},
        {"a ligature's letters", L"\ufb01re", kEnglish, L"fire"},
        {"half-width kana with their sound mark", L"\uff76\uff9e\uff97\uff7d", kJapanese,
         L"\u30ac\u30e9\u30b9"},
        {"a quotation mark only MS-JIS has", L"Don\u2019t", kJapanese, L"Don\u2019t"},
        {"a family of joined emoji", L"\U0001F468\u200d\U0001F469\u200d\U0001F467 family", kEnglish,
         L"??? family"},
        {"Korean, which neither set has", L"\ud55c\uad6d", kEnglish, L"??"},
        {"an accent no letter takes", L"q\u0307", kEnglish, L"q"},
        {"empty", L"", kEnglish, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CCdTextEncoding::Written written = CCdTextEncoding::Write(c.typed);
        EXPECT_EQ(written.block, c.block);
        EXPECT_EQ(CTextUtil::WChartoUTF8String(written.text.c_str()),
                  CTextUtil::WChartoUTF8String(c.written));
        const std::string bytes = CCdTextEncoding::Bytes(written);
        EXPECT_EQ(bytes.size(), written.text.size() * (c.block == kJapanese ? 2 : 1));
    }
}
} // namespace
