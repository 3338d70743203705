#include "common/disc/linux/CCdTextEncoding.h"

#include "library/util/CTextUtil.h"

#include <algorithm>
#include <functional>
#include <iconv.h>

namespace
{
// Whether a character has a form in a block's character set.
using Fits = std::function<bool(wchar_t)>;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The full-width form of a printable ASCII character or a space.
wchar_t FullWidth(wchar_t c)
{
    if (c == L' ')
        return 0x3000;
    if (c >= 0x21 && c <= 0x7E)
        return static_cast<wchar_t>(c - 0x21 + 0xFF01);
    return c;
}

bool IsLatin1(wchar_t c)
{
    return c >= 0 && c <= 0xFF;
}

// Characters into MS-JIS one at a time, each in its double-byte form.
class MsJisConverter
{
public:
    MsJisConverter()
    {
        m_cd = ::iconv_open("CP932", "WCHAR_T");
        if (m_cd == kNoConverter)
            m_cd = ::iconv_open("SHIFT_JIS", "WCHAR_T");
    }
    ~MsJisConverter()
    {
        if (m_cd != kNoConverter)
            ::iconv_close(m_cd);
    }
    MsJisConverter(const MsJisConverter&) = delete;
    MsJisConverter& operator=(const MsJisConverter&) = delete;

    // Appends the two bytes of c (an ASCII character as its full-width
    // form); false, with nothing appended, when c has none. A character
    // that comes out in one byte (a half-width katakana) has no place in a
    // double-byte block.
    bool Append(wchar_t c, std::string* out)
    {
        if (m_cd == kNoConverter)
            return false;
        wchar_t in = FullWidth(c);
        char bytes[8];
        char* inPtr = reinterpret_cast<char*>(&in);
        size_t inLeft = sizeof in;
        char* outPtr = bytes;
        size_t outLeft = sizeof bytes;
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted =
            ::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        if (!converted || sizeof bytes - outLeft != 2)
            return false;
        out->append(bytes, 2);
        return true;
    }

    bool Fits(wchar_t c)
    {
        std::string bytes;
        return Append(c, &bytes);
    }

private:
    iconv_t m_cd;
};

// A text with stand-ins in a block: the text, how many of its characters
// became "?" and how many stayed as they were.
struct Candidate
{
    std::wstring text;
    size_t lost = 0;
    size_t kept = 0;

    // Whether this candidate keeps more of the text than other: fewer
    // characters lost, then more kept as they are.
    bool KeepsMoreThan(const Candidate& other) const
    {
        return lost != other.lost ? lost < other.lost : kept > other.kept;
    }
};

// The stand-in of a character the set lacks, once its compatibility form
// has been tried: its letters without their marks when the set has them all
// (nothing for a lone mark), else "?".
std::wstring StandIn(wchar_t c, const Fits& fits)
{
    const std::wstring letters = CTextUtil::BaseLetters(std::wstring(1, c));
    return std::all_of(letters.begin(), letters.end(), fits) ? letters : L"?";
}

// A composed text with every character the set lacks replaced: first by its
// compatibility form, composed again with its neighbours (a half-width kana
// and its half-width sound mark make one character), then by its stand-in.
Candidate WithStandIns(const std::wstring& composed, const Fits& fits)
{
    Candidate candidate;
    std::wstring plain;
    for (wchar_t c : composed)
    {
        const bool kept = fits(c);
        candidate.kept += kept ? 1 : 0;
        plain += kept ? std::wstring(1, c) : CTextUtil::CompatibilityComposed(std::wstring(1, c));
    }
    for (wchar_t c : CTextUtil::Composed(plain))
    {
        if (fits(c))
        {
            candidate.text += c;
            continue;
        }
        const std::wstring standIn = StandIn(c, fits);
        candidate.lost += standIn == L"?" ? 1 : 0;
        candidate.text += standIn;
    }
    return candidate;
}
} // namespace

CCdTextEncoding::Written CCdTextEncoding::Write(const std::wstring& text)
{
    const std::wstring composed = CTextUtil::Composed(text);
    if (std::all_of(composed.begin(), composed.end(), IsLatin1))
        return {kBlockEnglish, composed};
    MsJisConverter converter;
    const Candidate latin1 = WithStandIns(composed, IsLatin1);
    const Candidate msJis = WithStandIns(composed, [&converter](wchar_t c) { return converter.Fits(c); });
    if (msJis.KeepsMoreThan(latin1))
        return {kBlockJapanese, msJis.text};
    return {kBlockEnglish, latin1.text};
}

std::string CCdTextEncoding::Bytes(const Written& written)
{
    std::string bytes;
    const bool whole =
        written.block == kBlockJapanese ? ToMsJis(written.text, &bytes) : ToLatin1(written.text, &bytes);
    return whole ? bytes : std::string();
}

bool CCdTextEncoding::ToLatin1(const std::wstring& text, std::string* out)
{
    out->clear();
    for (wchar_t c : text)
    {
        if (!IsLatin1(c))
            return false;
        out->push_back(static_cast<char>(c));
    }
    return true;
}

bool CCdTextEncoding::ToMsJis(const std::wstring& text, std::string* out)
{
    out->clear();
    if (text.empty())
        return true;
    MsJisConverter converter;
    for (wchar_t c : text)
    {
        if (!converter.Append(c, out))
        {
            out->clear();
            return false;
        }
    }
    return true;
}
