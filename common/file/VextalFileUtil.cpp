/*
 * Picks the class that handles a path or format id and returns it opened, or null. Readers are
 * tried in a fixed order, each gated by the lower-cased extension, and the first to open wins; a
 * reader reporting kAudioFileUnsupportedFormat marks the result as unsupported unless a later
 * reader opens the file. Writers and their option lists are chosen by a case-insensitive format id
 * through WriterOf, so the create and option queries always agree on which writer applies. Objects
 * that fail to open are destroyed by their unique_ptr before null is returned.
 */
#include "common/file/VextalFileUtil.h"

#include "common/disc/linux/CAudioCDPath.h"
#include "common/file/CAiffFileRead.h"
#include "common/file/CAiffFileWrite.h"
#include "common/file/CAudioCDRead.h"
#include "common/file/CAudioFileAttachedPictureRead.h"
#include "common/file/CCdaFileRead.h"
#include "common/file/CCoreAudioFileWriteAac.h"
#include "common/file/CID3v2Read.h"
#include "common/file/CJpegFileRead.h"
#include "common/file/CPngFileRead.h"
#include "common/file/CQuickTimeFileRead.h"
#include "common/file/CWavFileRead.h"
#include "common/file/CWavFileWrite.h"
#include "library/util/CFileUtil.h"
#include "library/util/CRegularFile.h"
#include "library/util/CTextUtil.h"

#include <juce_core/juce_core.h>

#include <cwchar>
#include <initializer_list>
#include <memory>

namespace
{
// The format id in lower case (ids are ASCII; other bytes stay as they are).
std::string LowerId(const char* formatId)
{
    // A null id is treated as empty text, which matches no table entry, so every lookup falls
    // through to "none".
    std::string id = formatId != nullptr ? formatId : "";
    for (char& c : id)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return id;
}

// The lower-cased text after the last "." of the path's file name.
std::wstring LowerExtension(const wchar_t* path)
{
    // A buffer the length of the whole path plus a terminator is large enough for any extension
    // taken from it.
    std::vector<wchar_t> buf(std::wcslen(path) + 1);
    CFileUtil::FilePathToExtension(path, buf.data(), static_cast<uint32_t>(buf.size()));
    CTextUtil::ToLower(buf.data(), buf.data());
    return buf.data();
}

// Exact comparison only. An L"" entry matches a file name without a dot, letting such files try
// that reader too.
bool IsOneOf(const std::wstring& ext, std::initializer_list<const wchar_t*> list)
{
    for (const wchar_t* e : list)
        if (ext == e)
            return true;
    return false;
}

bool IsOneOf(const std::string& id, std::initializer_list<const char*> list)
{
    for (const char* e : list)
        if (id == e)
            return true;
    return false;
}

bool IsCompressedExtension(const std::wstring& ext)
{
    return IsOneOf(ext, {L"mp3", L"m4a", L"wma", L"wmv", L"mp4", L"aac", L""});
}

bool IsAiffExtension(const std::wstring& ext)
{
    return IsOneOf(ext, {L"aif", L"aiff", L""});
}

// The reader when it opens the file; null (and the reader destroyed)
// otherwise. unsupported, when given, is set when the reader knew the format
// but does not read it.
template <class Reader>
CAudioFileReadBase* TryOpen(std::unique_ptr<Reader> reader, const wchar_t* path, bool* unsupported = nullptr)
{
    // On any other result, reader goes out of scope and destroys the object.
    const int result = reader->OpenFile(path);
    // Only sets the flag and never clears it, so one flag collects refusals across several tries.
    if (unsupported != nullptr && result == kAudioFileUnsupportedFormat)
        *unsupported = true;
    if (result != kAudioFileOpened)
        return nullptr;
    return reader.release();
}

template <class Writer>
CAudioFileWriteBase* TryCreate(const wchar_t* path, uint32_t rate, uint16_t bits, uint16_t channels,
                               int quality)
{
    auto writer = std::make_unique<Writer>();
    if (writer->OpenFile(path, rate, bits, channels, quality) != kAudioFileOpened)
        return nullptr;
    return writer.release();
}

template <class Image>
CImageFileReadBase* TryOpenImage(const wchar_t* path)
{
    auto reader = std::make_unique<Image>();
    // Image readers report success as 0, unlike the kAudioFileOpened code checked for audio.
    if (reader->OpenFile(path) != 0)
        return nullptr;
    return reader.release();
}

enum class EWriter
{
    kNone,
    kWav,
    kAiff,
    kAac
};

// Every dispatch below maps kNone to null or an empty list.
EWriter WriterOf(const char* formatId)
{
    const std::string id = LowerId(formatId);
    if (id == "wav" || id == "wave")
        return EWriter::kWav;
    if (id == "aiff" || id == "aif")
        return EWriter::kAiff;
    if (id == "aac")
        return EWriter::kAac;
    return EWriter::kNone;
}

bool IsEmptyPath(const wchar_t* path)
{
    return path == nullptr || path[0] == 0;
}

// Whether a path names a regular file (links followed). Files are opened only
// after this test: a FIFO or a device behind a song's or a picture's name is
// refused like a missing file before any reader opens it.
bool IsRegularFile(const wchar_t* path)
{
    // The wide path is converted through juce::String for CRegularFile's narrow-string test.
    return CRegularFile::IsRegular(juce::String(path).toStdString());
}
} // namespace

CAudioFileReadBase* VextalFileUtil::CreateAudioFileReadObjectNoLimit(const wchar_t* path, bool noCdText,
                                                                     bool* unsupported)
{
    bool refused = false;
    // Cleared up front, so the early null return below leaves the flag false.
    if (unsupported != nullptr)
        *unsupported = false;
    // Only regular files are read; a CD path names a drive's device or a
    // track inside a disc image, which the CD reader checks itself.
    if (IsEmptyPath(path) || (!CAudioCDPath::IsCDPath(path) && !IsRegularFile(path)))
        return nullptr;
    const std::wstring ext = LowerExtension(path);
    CAudioFileReadBase* reader = nullptr;

    // The volume of a disc image is its cue sheet, whose name has an
    // extension; the empty extension covers drives and track paths.
    if (ext.empty() || CAudioCDPath::IsCDPath(path))
        reader = TryOpen(std::make_unique<CAudioCDRead>(!noCdText), path, &refused);
    // Example: "a.wav" whose "fmt " chunk holds 32-bit integer PCM. The WAV reader returns
    // unsupported, and no later reader accepts "wav", so the result is null with unsupported set.
    if (reader == nullptr && IsOneOf(ext, {L"wav", L""}))
        reader = TryOpen(std::make_unique<CWavFileRead>(), path, &refused);
    if (reader == nullptr && IsAiffExtension(ext))
        reader = TryOpen(std::make_unique<CAiffFileRead>(), path, &refused);
    // Tried only when the plain AIFF reader did not open the file.
    if (reader == nullptr && IsAiffExtension(ext))
        reader = TryOpen(std::make_unique<CAifcSowtFileRead>(), path, &refused);
    if (reader == nullptr && IsCompressedExtension(ext) && CQuickTimeFileRead::IsQuickTimeInstalled())
        reader = TryOpen(std::make_unique<CQuickTimeFileRead>(), path, &refused);
    if (reader == nullptr && IsOneOf(ext, {L"cda", L""}))
        reader = TryOpen(std::make_unique<CCdaFileRead>(true), path, &refused);
    // A refusal counts only when no reader opened the file at all.
    if (unsupported != nullptr)
        *unsupported = reader == nullptr && refused;
    return reader;
}

CAudioFileReadBase* VextalFileUtil::CreateAudioFileReadObject(const wchar_t* path, bool noCdText,
                                                              bool* unsupported)
{
    // Held in a unique_ptr so a reader rejected below is destroyed.
    std::unique_ptr<CAudioFileReadBase> reader(CreateAudioFileReadObjectNoLimit(path, noCdText, unsupported));
    if (reader == nullptr)
        return nullptr;
    // Example: a 176400 Hz WAV opens in the function above but is refused here.
    if (reader->GetSampleRate() > 96000 || (reader->IsCompressed() && reader->IsLossless()))
    {
        if (unsupported != nullptr)
            *unsupported = true;
        return nullptr;
    }
    return reader.release();
}

CAudioFileReadBase* VextalFileUtil::CreateAudioFileWithAttachedPictureReadObject(const wchar_t* path)
{
    // Only the AIFF, AIFC and compressed-file readers are tried; no unsupported flag is reported.
    if (IsEmptyPath(path) || !IsRegularFile(path))
        return nullptr;
    const std::wstring ext = LowerExtension(path);
    CAudioFileReadBase* reader = nullptr;
    if (IsAiffExtension(ext))
        reader = TryOpen(std::make_unique<CAiffFileRead>(), path);
    if (reader == nullptr && IsAiffExtension(ext))
        reader = TryOpen(std::make_unique<CAifcSowtFileRead>(), path);
    if (reader == nullptr && IsCompressedExtension(ext) && CQuickTimeFileRead::IsQuickTimeInstalled())
        reader = TryOpen(std::make_unique<CQuickTimeFileRead>(), path);
    return reader;
}

CAudioFileWriteBase* VextalFileUtil::CreateAudioFileWriteObject(const wchar_t* path, const char* formatId,
                                                                uint32_t sampleRate, uint16_t bitsPerSample,
                                                                uint16_t numChannels, int quality)
{
    // Unlike the readers, no regular-file test is made here.
    if (IsEmptyPath(path))
        return nullptr;
    switch (WriterOf(formatId))
    {
    case EWriter::kWav:
        return TryCreate<CWavFileWrite>(path, sampleRate, bitsPerSample, numChannels, quality);
    case EWriter::kAiff:
        return TryCreate<CAiffFileWrite>(path, sampleRate, bitsPerSample, numChannels, quality);
    case EWriter::kAac:
        return TryCreate<CCoreAudioFileWriteAac>(path, sampleRate, bitsPerSample, numChannels, quality);
    case EWriter::kNone:
        break;
    }
    return nullptr;
}

CID3v2Read* VextalFileUtil::CreateID3v2ReadObject(const wchar_t* path, int64_t offset)
{
    if (IsEmptyPath(path))
        return nullptr;
    return CID3v2Read::CreateReaderForTag(path, offset);
}

CImageFileReadBase* VextalFileUtil::CreateImageFileReadObject(const wchar_t* path)
{
    if (IsEmptyPath(path) || !IsRegularFile(path))
        return nullptr;
    // The embedded-picture reader is tried first for any extension; the file-type readers follow,
    // gated by extension.
    if (CImageFileReadBase* reader = TryOpenImage<CAudioFileAttachedPictureRead>(path))
        return reader;
    const std::wstring ext = LowerExtension(path);
    if (IsOneOf(ext, {L"jpg", L"jpeg", L""}))
        if (CImageFileReadBase* reader = TryOpenImage<CJpegFileRead>(path))
            return reader;
    if (IsOneOf(ext, {L"png", L""}))
        if (CImageFileReadBase* reader = TryOpenImage<CPngFileRead>(path))
            return reader;
    return nullptr;
}

wchar_t* VextalFileUtil::FormatUniqueIDToFileExtension(const char* formatId, wchar_t* out, uint32_t outSize)
{
    // Returning before the subtraction keeps outSize - 1 from wrapping when outSize is 0.
    if (out == nullptr || outSize == 0)
        return out;
    const std::wstring ext = FormatUniqueIDToFileExtension(formatId);
    // Example: ".wav" with outSize 3 gives n = 2, so out holds ".w" and a terminator.
    const size_t n = ext.size() < outSize - 1 ? ext.size() : outSize - 1;
    ext.copy(out, n);
    out[n] = 0;
    return out;
}

std::wstring VextalFileUtil::FormatUniqueIDToFileExtension(const char* formatId)
{
    // This table is wider than WriterOf: ids such as "flac" or "dsf" get an extension even though
    // no writer handles them.
    const std::string id = LowerId(formatId);
    if (IsOneOf(id, {"bwf", "wav", "wave"}))
        return L".wav";
    if (IsOneOf(id, {"aiff", "aif"}))
        return L".aif";
    if (IsOneOf(id, {"dsdiff", "dff"}))
        return L".dff";
    if (id == "dsf")
        return L".dsf";
    if (id == "wsd")
        return L".wsd";
    if (id == "flac")
        return L".flac";
    if (IsOneOf(id, {"wma", "wma-l", "wma-p"}))
        return L".wma";
    if (id == "mp3")
        return L".mp3";
    if (IsOneOf(id, {"aac", "alac"}))
        return L".m4a";
    return {};
}

bool VextalFileUtil::CanEmbedPicture(const char* formatId)
{
    // True only for "aiff" and "aif", in any letter case.
    return WriterOf(formatId) == EWriter::kAiff;
}

std::vector<uint16_t> VextalFileUtil::GetPossibleNumChannels(const char* formatId)
{
    // Dispatches exactly like CreateAudioFileWriteObject, so the options always belong to the
    // writer that id creates.
    switch (WriterOf(formatId))
    {
    case EWriter::kWav:
        return CWavFileWrite::GetPossibleNumChannels();
    case EWriter::kAiff:
        return CAiffFileWrite::GetPossibleNumChannels();
    case EWriter::kAac:
        return CCoreAudioFileWriteAac::GetPossibleNumChannels();
    case EWriter::kNone:
        break;
    }
    return {};
}

std::vector<uint16_t> VextalFileUtil::GetPossibleBitsPerSamples(const char* formatId, uint16_t, uint32_t)
{
    switch (WriterOf(formatId))
    {
    case EWriter::kWav:
        return CWavFileWrite::GetPossibleBitsPerSamples();
    case EWriter::kAiff:
        return CAiffFileWrite::GetPossibleBitsPerSamples();
    case EWriter::kAac:
        return CCoreAudioFileWriteAac::GetPossibleBitsPerSamples();
    case EWriter::kNone:
        break;
    }
    return {};
}

std::vector<uint32_t> VextalFileUtil::GetPossibleSampleRates(const char* formatId, uint16_t)
{
    switch (WriterOf(formatId))
    {
    case EWriter::kWav:
        return CWavFileWrite::GetPossibleSampleRates();
    case EWriter::kAiff:
        return CAiffFileWrite::GetPossibleSampleRates();
    case EWriter::kAac:
        return CCoreAudioFileWriteAac::GetPossibleSampleRates();
    case EWriter::kNone:
        break;
    }
    return {};
}

std::vector<int> VextalFileUtil::GetPossibleQualityOptions(const char* formatId, uint16_t numChannels,
                                                           uint32_t, uint16_t)
{
    switch (WriterOf(formatId))
    {
    case EWriter::kWav:
        return CWavFileWrite::GetPossibleQualityOptions();
    case EWriter::kAiff:
        return CAiffFileWrite::GetPossibleQualityOptions();
    case EWriter::kAac:
        // Only the AAC list uses an argument; the unnamed ones are ignored.
        return CCoreAudioFileWriteAac::GetPossibleQualityOptions(numChannels);
    case EWriter::kNone:
        break;
    }
    return {};
}

void VextalFileUtil::InitializeLibraries()
{
    // Only the compressed-file decoder has set-up work; UninitializeLibraries does nothing.
    CQuickTimeFileRead::Initialize();
}

void VextalFileUtil::UninitializeLibraries() {}
