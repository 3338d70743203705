// Write-then-read fuzz target for the AIFF writer: the input gives the
// format, the samples, song information texts of arbitrary bytes and a front
// cover with its file's name. The file written must open, hold exactly the
// samples, and give back through its ID3 chunk every text the tag carries,
// the date and time as far as their digits go, and the cover byte for byte
// when its name and contents make it a JPEG or PNG file (none otherwise).

#include "common/file/CAiffFileRead.h"
#include "common/file/CAiffFileWrite.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PcmRoundTrip.h"
#include "library/util/CImageUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
// A "YYYY-MM-DD" date comes back with blanks for the parts that are not all
// digits; nothing comes back when no part is.
std::wstring DateBack(const std::wstring& text)
{
    std::wstring back = L"    -  -  ";
    const bool year = fuzzsupport::AreDigits(text, {0, 1, 2, 3});
    const bool monthDay = fuzzsupport::AreDigits(text, {5, 6, 8, 9});
    if (year)
        back.replace(0, 4, text.substr(0, 4));
    if (monthDay)
    {
        back.replace(5, 2, text.substr(5, 2));
        back.replace(8, 2, text.substr(8, 2));
    }
    return year || monthDay ? back : std::wstring();
}

// A "hh:mm:ss" time comes back to the minute when hours and minutes are
// digits.
std::wstring TimeBack(const std::wstring& text)
{
    if (!fuzzsupport::AreDigits(text, {0, 1, 3, 4}))
        return {};
    return text.substr(0, 2) + L":" + text.substr(3, 2) + L":00";
}

std::wstring Expected(int field, const std::wstring& text)
{
    switch (field)
    {
    case CAudioMetaData::kLocation:
        return {};
    case CAudioMetaData::kRecDate:
        return DateBack(text);
    case CAudioMetaData::kRecTime:
        return TimeBack(text);
    default:
        return text;
    }
}

void ExpectTexts(CAudioMetaData* meta, const std::vector<std::wstring>& written)
{
    for (int field = 0; field < CAudioMetaData::kNumFields; ++field)
    {
        const std::wstring got = meta->GetStringPtr(field)->GetReadPtrWChar();
        const std::wstring& text = written[static_cast<size_t>(field)];
        const std::wstring expected = Expected(field, text);
        // A genre that begins with "(" may name a genre by its number; a
        // file without a date gives its time stamp as date and time.
        const bool dated = !DateBack(written[CAudioMetaData::kRecDate]).empty();
        if ((field == CAudioMetaData::kGenre && !text.empty() && text[0] == L'(') ||
            ((field == CAudioMetaData::kRecDate || field == CAudioMetaData::kRecTime) && !dated))
            continue;
        if (got != expected)
        {
            std::fprintf(stderr, "text %d written \"%ls\" read \"%ls\"\n", field, text.c_str(), got.c_str());
            __builtin_trap();
        }
    }
}

// A picture file the input gives: none, a JPEG, a PNG or bytes that are
// neither, under a name with the extension of its kind, without one, or
// with that of another kind.
struct Picture
{
    std::vector<uint8_t> bytes;
    std::string extension;
};

Picture TakePicture(fuzzsupport::InputReader& in)
{
    static const std::vector<uint8_t> kHeads[] = {
        {}, {0xFF, 0xD8, 0xFF, 0xE0}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {'G', 'I', 'F', '8'}};
    static const char* const kExtensions[][3] = {
        {}, {".jpg", "", ".png"}, {".png", "", ".jpeg"}, {".gif", "", ".jpg"}};
    const uint8_t choice = in.Byte();
    const uint8_t kind = choice % 4;
    if (kind == 0)
        return {};
    Picture picture{kHeads[kind], kExtensions[kind][choice / 4 % 3]};
    const std::string body = in.Text(3000);
    picture.bytes.insert(picture.bytes.end(), body.begin(), body.end());
    return picture;
}

// Writes the picture into the folder; its path, empty when it could not be
// written.
std::string WritePicture(const Picture& picture)
{
    const std::string path = fuzzsupport::Folder().Add("cover" + picture.extension);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return {};
    const bool ok = std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), f) == picture.bytes.size();
    return std::fclose(f) == 0 && ok ? path : std::string();
}

// The writer reads the picture as the song's picture is shown: a file named
// as a JPEG (".jpg", ".jpeg") or without an extension that holds a JPEG of
// at least ten bytes, or one named as a PNG (".png") or without an extension
// that holds a PNG, byte for byte. No other file is embedded.
bool IsEmbedded(const Picture& picture)
{
    const uint32_t size = static_cast<uint32_t>(picture.bytes.size());
    const std::string& ext = picture.extension;
    const bool jpeg = (ext == ".jpg" || ext == ".jpeg" || ext.empty()) && size >= 10 &&
                      CImageUtil::IsJPEG(picture.bytes.data(), size);
    const bool png = (ext == ".png" || ext.empty()) && CImageUtil::IsPNG(picture.bytes.data(), size);
    return jpeg || png;
}

void ExpectPicture(CAiffFileRead& r, const Picture& picture)
{
    const bool embedded = IsEmbedded(picture);
    const uint32_t size = r.GetAttachedPictureSize();
    if (size != (embedded ? picture.bytes.size() : 0))
    {
        std::fprintf(stderr, "picture of %zu bytes named \"cover%s\" embedded as %u bytes\n",
                     picture.bytes.size(), picture.extension.c_str(), size);
        __builtin_trap();
    }
    if (size == 0)
        return;
    std::vector<uint8_t> back(size + 1);
    if (r.ReadAttachedPicture(back.data(), size + 1) != size ||
        !std::equal(picture.bytes.begin(), picture.bytes.end(), back.begin()))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::TempFolder& folder = fuzzsupport::Folder();
    static const std::string path = folder.IsValid() ? folder.Add("roundtrip.aif") : std::string();
    if (path.empty())
        return fuzzsupport::CannotSetUp("making the private folder");
    const std::wstring widePath = fuzzsupport::Wide(path);

    fuzzsupport::InputReader in(data, size);
    const pcmroundtrip::Format format = pcmroundtrip::ChooseFormat(in, {16, 24});
    const uint32_t frames = in.Number(2) % 5000;
    CAiffFileWrite w;
    if (w.OpenFile(widePath.c_str(), format.rate, format.bits, format.channels, 0) != 0)
        __builtin_trap();
    std::vector<std::wstring> texts;
    for (int field = 0; field < CAudioMetaData::kNumFields; ++field)
    {
        CMultiString* text = w.GetMetaDataPtr()->GetStringPtr(field);
        const std::string bytes = in.Text(600);
        text->SetString(bytes.c_str(), static_cast<int>(bytes.size()), false);
        // What the song information made of the bytes is what is written.
        texts.push_back(text->GetReadPtrWChar());
    }
    Picture picture = TakePicture(in);
    if (!picture.bytes.empty())
    {
        const std::string picturePath = WritePicture(picture);
        if (picturePath.empty())
            return fuzzsupport::CannotSetUp("writing the picture");
        w.GetMetaDataPtr()->SetAttachedPicture(fuzzsupport::Wide(picturePath).c_str());
    }
    const pcmroundtrip::Planar samples = pcmroundtrip::MakeSamples(format, frames, in.Rest());
    pcmroundtrip::WriteSamples(w, format, samples);
    if (!w.CloseFile())
        __builtin_trap();

    CAiffFileRead r;
    if (r.OpenFile(widePath.c_str()) != 0)
        __builtin_trap();
    ExpectTexts(r.GetMetaDataPtr(), texts);
    ExpectPicture(r, picture);
    pcmroundtrip::ExpectSamples(r, format, samples);
    r.CloseFile();
    return 0;
}
