// Write-then-read fuzz target for the ID3v2.3 tag builder: the input gives
// the texts (any characters, also outside the Basic Multilingual Plane and
// longer than a frame takes), a date, a time and a front cover. The tag is
// written to a file, at its start or behind other bytes, and read back by
// the reader its version picks: every text must come back as far as the
// builder writes it, the date and time as far as their digits go, and the
// cover byte for byte.

#include "common/file/CID3v2Read.h"
#include "common/file/CID3v2_3Create.h"
#include "fuzz/FuzzSupport.h"
#include "library/util/CImageUtil.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Room for the longest text the builder writes and its terminator.
constexpr uint32_t kBufLen = CID3v2_3Create::kMaxTextLength + 1;

// A text of up to maxLength characters: ASCII (control characters
// included) from one byte, any other character from three.
std::wstring TakeText(fuzzsupport::InputReader& in, uint32_t maxLength)
{
    const uint32_t length = in.Number(2) % (maxLength + 1);
    std::wstring text;
    for (uint32_t i = 0; i < length && in.Left() > 0; ++i)
    {
        const uint8_t b = in.Byte();
        uint32_t c = b;
        if (b >= 0x80)
            c = (((b & 0x7Fu) << 16) | in.Number(2)) % 0x110000;
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

void ExpectText(uint32_t got, const wchar_t* buf, const std::wstring& expected)
{
    if (got != expected.size() || std::wstring(buf) != expected)
    {
        std::fprintf(stderr, "text of %zu characters read as %u: \"%ls\" for \"%ls\"\n", expected.size(), got,
                     buf, expected.c_str());
        __builtin_trap();
    }
}

using Setter = uint32_t (CID3v2_3Create::*)(const wchar_t*);
using Getter = uint32_t (CID3v2Read::*)(wchar_t*, uint32_t);
struct TextField
{
    Setter set;
    Getter get;
};
const TextField kFields[] = {
    {&CID3v2_3Create::SetAlbum, &CID3v2Read::ReadAlbum},
    {&CID3v2_3Create::SetTitle, &CID3v2Read::ReadTitle},
    {&CID3v2_3Create::SetAlbumArtist, &CID3v2Read::ReadAlbumArtist},
    {&CID3v2_3Create::SetArtist, &CID3v2Read::ReadArtist},
    {&CID3v2_3Create::SetGenre, &CID3v2Read::ReadGenre},
    {&CID3v2_3Create::SetEncodingDevice, &CID3v2Read::ReadEncodingDevice},
};
constexpr size_t kGenre = 4;

std::vector<uint8_t> TakePicture(fuzzsupport::InputReader& in)
{
    static const std::vector<uint8_t> kHeads[] = {
        {}, {0xFF, 0xD8, 0xFF, 0xE1}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {'B', 'M'}};
    std::vector<uint8_t> bytes = kHeads[in.Byte() % 4];
    if (bytes.empty())
        return bytes;
    const std::string body = in.Text(4000);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

void ExpectDateAndTime(CID3v2Read& r, const std::wstring& date, const std::wstring& time)
{
    wchar_t buf[kBufLen];
    std::wstring expected = L"    -  -  ";
    if (fuzzsupport::AreDigits(date, {0, 1, 2, 3}))
        expected.replace(0, 4, date.substr(0, 4));
    if (fuzzsupport::AreDigits(date, {5, 6, 8, 9}))
    {
        expected.replace(5, 2, date.substr(5, 2));
        expected.replace(8, 2, date.substr(8, 2));
    }
    ExpectText(r.ReadRecDateFormatted(buf, kBufLen), buf, expected);
    expected = L"  :  :  ";
    if (fuzzsupport::AreDigits(time, {0, 1, 3, 4}))
        expected = time.substr(0, 2) + L":" + time.substr(3, 2) + L":00";
    ExpectText(r.ReadRecTimeFormatted(buf, kBufLen), buf, expected);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputReader in(data, size);
    const uint32_t offset = in.Byte() % 3 == 0 ? in.Byte() : 0;
    CID3v2_3Create tag;
    std::vector<std::wstring> texts;
    for (const TextField& field : kFields)
    {
        texts.push_back(TakeText(in, CID3v2_3Create::kMaxTextLength + 100));
        (tag.*field.set)(texts.back().c_str());
    }
    const std::wstring date = TakeText(in, 12);
    const std::wstring time = TakeText(in, 10);
    tag.SetRecDateFormatted(date.c_str());
    tag.SetRecTimeFormatted(time.c_str());
    const std::vector<uint8_t> picture = TakePicture(in);
    const bool embedded = CImageUtil::IsJPEG(picture.data(), static_cast<uint32_t>(picture.size())) ||
                          CImageUtil::IsPNG(picture.data(), static_cast<uint32_t>(picture.size()));
    if (embedded)
        tag.SetImageFrontCover(picture.data(), static_cast<uint32_t>(picture.size()));
    if (tag.GetBufFilledSize() == 0)
        return 0;

    // The tag behind offset bytes, followed by some of the input's bytes.
    std::vector<uint8_t> file(offset, 0xA5);
    file.insert(file.end(), tag.GetBufferPtr(), tag.GetBufferPtr() + tag.GetBufFilledSize());
    const std::vector<uint8_t> rest = in.Rest();
    file.insert(file.end(), rest.begin(), rest.end());
    const std::wstring* path = fuzzsupport::StoreInput("id3-roundtrip", file.data(), file.size());
    if (path == nullptr)
        return fuzzsupport::CannotSetUp("storing the file");
    std::unique_ptr<CID3v2Read> r(
        CID3v2Read::CreateReaderForTag(path->c_str(), offset, tag.GetBufFilledSize()));
    if (r == nullptr || r->GetID3v2Version() != 0x0300)
        __builtin_trap();

    wchar_t buf[kBufLen];
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const std::wstring expected = texts[i].substr(0, CID3v2_3Create::kMaxTextLength);
        // Taken out of the table first: g++ (12) with -fsanitize=bounds
        // miscompiles a call through a pointer to a virtual member that is
        // read from an array element within the call, and the call crashes.
        const Getter get = kFields[i].get;
        const uint32_t got = ((*r).*get)(buf, kBufLen);
        // A genre that begins with "(" may name a genre by its number.
        if (i == kGenre && !expected.empty() && expected[0] == L'(')
            continue;
        ExpectText(got, buf, expected);
    }
    ExpectDateAndTime(*r, date, time);

    const uint32_t pictureSize = r->ReadImageFrontCover(nullptr, 0);
    if (pictureSize != (embedded ? picture.size() : 0))
        __builtin_trap();
    if (pictureSize > 0)
    {
        std::vector<uint8_t> back(pictureSize);
        if (r->ReadImageFrontCover(back.data(), pictureSize) != pictureSize || back != picture)
            __builtin_trap();
    }
    return 0;
}
