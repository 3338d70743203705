/*
 * Reads MP3, AAC, ALAC and WMA audio through CFfmpegAudioDecoder, while the base binary file keeps
 * the path open. OpenFile follows a fixed order: open the file, open the decoder, check the
 * header, start decoding, then check the decoded description again; each failure closes
 * everything. It then fills song information from the decoder's tags and sets an extraction window
 * covering every frame. Counts, positions, seeks and reads are all relative to that window
 * (m_extractStart to m_extractEnd), which ExtractData can narrow. Frames a read cannot supply come
 * back as silence.
 */
#include "common/file/CQuickTimeFileRead.h"

#include "library/util/CFileUtil.h"
#include "library/util/CPcmUtil.h"

#include <algorithm>
#include <cstring>
#include <string>

const char* const CQuickTimeFileRead::m_sWmaID = "WMA";
const char* const CQuickTimeFileRead::m_sMp3ID = "MP3";
const char* const CQuickTimeFileRead::m_sAppleLosslessID = "ALAC";
const char* const CQuickTimeFileRead::m_sAacID = "AAC";
const char* const CQuickTimeFileRead::m_sNoID = "";

namespace
{
using ECodec = CFfmpegAudioDecoder::ECodec;

// Only these six rates pass: the 44.1 and 48 kHz families at 1x, 2x and 4x. A file at 32000 fails
// here, and OpenFile reports it as an unsupported format.
bool IsAcceptedRate(uint32_t rate)
{
    switch (rate)
    {
    case 44100:
    case 48000:
    case 88200:
    case 96000:
    case 176400:
    case 192000:
        return true;
    default:
        return false;
    }
}

// The codecs OpenFile accepts; any other codec the decoder recognises makes it an unsupported
// format.
bool IsAcceptedCodec(ECodec codec)
{
    return codec == ECodec::kMp3 || codec == ECodec::kAac || codec == ECodec::kAlac ||
           codec == ECodec::kWmaV2 || codec == ECodec::kWmaPro || codec == ECodec::kWmaLossless;
}

// Too short a string fails instead of reading past its end. For example, ("abcd12", 4, 2) is true,
// while ("abcd1", 4, 2) and ("abcd1x", 4, 2) are false.
bool IsDigits(const std::string& text, size_t from, size_t count)
{
    if (text.size() < from + count)
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// A date of the form year-month-dayThours:minutes:seconds, cut anywhere after
// the year, into "YYYY-MM-DD" and "hh:mm:ss" with blanks for the missing
// parts. False when the text doesn't begin with a year; *hasTime tells
// whether it held hours.
bool FormatRecordingDate(const std::string& text, char* date, char* time, bool* hasTime)
{
    // Both outputs start as blank templates with their separators in place; the 11 and 9 bytes
    // include the terminating zero, so the callers' buffers must hold at least that much.
    std::memcpy(date, "    -  -  ", 11);
    std::memcpy(time, "  :  :  ", 9);
    *hasTime = false;
    if (!IsDigits(text, 0, 4))
        return false;
    std::memcpy(date, text.data(), 4);
    const size_t len = text.size();
    // A part is copied only when its two characters are digits; a missing part stays blank while
    // later parts are still tried. Separators are never checked.
    if (len > 6 && IsDigits(text, 5, 2))
        std::memcpy(date + 5, text.data() + 5, 2);
    if (len > 9 && IsDigits(text, 8, 2))
        std::memcpy(date + 8, text.data() + 8, 2);
    // Hours alone decide hasTime; minutes and seconds are only looked at after hours were found.
    if (len > 12 && IsDigits(text, 11, 2))
    {
        *hasTime = true;
        std::memcpy(time, text.data() + 11, 2);
        if (len > 15 && IsDigits(text, 14, 2))
            std::memcpy(time + 3, text.data() + 14, 2);
        if (len > 18 && IsDigits(text, 17, 2))
            std::memcpy(time + 6, text.data() + 17, 2);
    }
    return true;
}
} // namespace

CQuickTimeFileRead::CQuickTimeFileRead() = default;

CQuickTimeFileRead::~CQuickTimeFileRead()
{
    // Releases the decoder and the file and clears the song information, so a reader dropped while
    // open leaves nothing held.
    CloseFile();
}

bool CQuickTimeFileRead::IsAvailable()
{
    // OpenFile checks this before touching the path, so a decoder library that cannot initialise
    // shows up as a file that cannot be opened.
    return CFfmpegAudioDecoder::Initialise();
}

void CQuickTimeFileRead::Initialize()
{
    CFfmpegAudioDecoder::Initialise();
}

int CQuickTimeFileRead::OpenFile(const wchar_t* path)
{
    // Closing first drops any earlier file, its information, markers and scratch, so one reader
    // can be reopened on another path.
    CloseFile();
    // A null or empty path, an unavailable decoder or a failed binary open all report
    // kAudioFileCannotOpen.
    if (path == nullptr || *path == 0 || !IsAvailable() || CBinaryFile64::Open(path) < 0)
    {
        CloseFile();
        return kAudioFileCannotOpen;
    }
    // The decoder is given the stored file name in the system's path form, not the open handle.
    if (m_decoder.Open(CFileUtil::ToSystemPath(GetFileName()).c_str()) != CFfmpegAudioDecoder::kOpened)
    {
        CloseFile();
        return kAudioFileCannotOpen;
    }
    const CFfmpegAudioDecoder::Description& header = m_decoder.GetDescription();
    // Header checks: mono or stereo only, plus an accepted rate and codec. Failing any of them
    // reports an unsupported format rather than an unopenable file.
    if ((header.channels != 1 && header.channels != 2) || !IsAcceptedRate(header.sampleRate) ||
        !IsAcceptedCodec(header.codec))
    {
        CloseFile();
        return kAudioFileUnsupportedFormat;
    }
    if (!m_decoder.StartDecoding())
    {
        CloseFile();
        return kAudioFileCannotOpen;
    }
    // The decoded audio may differ from what the headers said (band
    // replication doubles the rate, parametric stereo adds a channel).
    const CFfmpegAudioDecoder::Description& decoded = m_decoder.GetDescription();
    if ((decoded.channels != 1 && decoded.channels != 2) || !IsAcceptedRate(decoded.sampleRate))
    {
        CloseFile();
        return kAudioFileUnsupportedFormat;
    }

    SetupMetaData();
    // With no usable date or year tag, the file's time stamp stands in as the recording date.
    if (!m_metaData.IsRecDateAvailable())
        UseFileTimeStampAsRecDate();
    // The length comes from the description after decoding started, so it counts frames at the
    // decoded rate; the window starts as the whole file.
    m_totalFrames = decoded.numFrames;
    m_extractStart = 0;
    m_extractEnd = m_totalFrames;
    return kAudioFileOpened;
}

void CQuickTimeFileRead::CloseFile()
{
    // Every count returns to zero, so GetNumSamples reports 0 after a close or a failed open.
    m_decoder.Close();
    CBinaryFile64::Close();
    m_totalFrames = 0;
    m_extractStart = 0;
    m_extractEnd = 0;
    m_metaData.ClearAll();
    m_markers.DeleteAll();
    m_scratch.clear();
}

void CQuickTimeFileRead::SetTextFromTag(int field, const char* key)
{
    // Copies one tag into a text field. An absent or empty tag leaves the field untouched, which
    // lets a second key serve as a fallback.
    const std::string value = m_decoder.GetTag(key);
    if (!value.empty())
        m_metaData.GetStringPtr(field)->SetString(value.c_str(), -1, false);
}

void CQuickTimeFileRead::SetupMetaData()
{
    m_metaData.ClearAll();
    SetTextFromTag(CAudioMetaData::kAlbum, "album");
    SetTextFromTag(CAudioMetaData::kTitle, "title");
    SetTextFromTag(CAudioMetaData::kAlbumArtist, "album_artist");
    SetTextFromTag(CAudioMetaData::kArtist, "artist");
    SetTextFromTag(CAudioMetaData::kGenre, "genre");
    SetTextFromTag(CAudioMetaData::kEncodingSoftware, "encoder");
    // encoded_by is used only when the encoder tag gave nothing.
    if (m_metaData.GetStringPtr(CAudioMetaData::kEncodingSoftware)->IsEmpty())
        SetTextFromTag(CAudioMetaData::kEncodingSoftware, "encoded_by");

    // The date tag wins over year. With neither, the empty text fails FormatRecordingDate and no
    // date is set.
    std::string when = m_decoder.GetTag("date");
    if (when.empty())
        when = m_decoder.GetTag("year");
    char date[11];
    char time[9];
    bool hasTime = false;
    // A year alone gives the date "YYYY-  -  " with its other parts blank; the time is stored only
    // when hours were present.
    if (FormatRecordingDate(when, date, time, &hasTime))
    {
        m_metaData.GetStringPtr(CAudioMetaData::kRecDate)->SetString(date, -1, false);
        if (hasTime)
            m_metaData.GetStringPtr(CAudioMetaData::kRecTime)->SetString(time, -1, false);
    }

    // The metadata only records that this file holds a picture; the bytes stay with the decoder,
    // and ReadAttachedPicture copies them out.
    if (!m_decoder.GetCoverPicture().empty())
        m_metaData.SetAttachedPicture(GetFileName());
}

const char* CQuickTimeFileRead::GetFormatUniqueID()
{
    // All three WMA variants share one ID; a codec outside the accepted set gets the empty ID.
    switch (m_decoder.GetDescription().codec)
    {
    case ECodec::kWmaV2:
    case ECodec::kWmaPro:
    case ECodec::kWmaLossless:
        return m_sWmaID;
    case ECodec::kMp3:
        return m_sMp3ID;
    case ECodec::kAlac:
        return m_sAppleLosslessID;
    case ECodec::kAac:
        return m_sAacID;
    default:
        return m_sNoID;
    }
}

uint32_t CQuickTimeFileRead::GetSampleRate()
{
    const uint32_t rate = m_decoder.GetDescription().sampleRate;
    // A rate of 0, as before a successful open, falls back to 44100.
    return rate > 0 ? rate : 44100;
}

uint16_t CQuickTimeFileRead::GetBitsPerSample()
{
    const CFfmpegAudioDecoder::Description& d = m_decoder.GetDescription();
    // Only the two lossless codecs report a stored depth; every other codec reports 32.
    switch (d.codec)
    {
    case ECodec::kAlac:
        return d.bitsPerRawSample > 0 ? d.bitsPerRawSample : 16;
    case ECodec::kWmaLossless:
        if (d.bitsPerRawSample > 0)
            return d.bitsPerRawSample;
        // Without a stored depth, WMA Lossless is taken as 24 bits above 44100 Hz (for example, at
        // 96000) and as 16 bits otherwise.
        return GetSampleRate() > 44100 ? 24 : 16;
    default:
        return 32;
    }
}

uint16_t CQuickTimeFileRead::GetNumChannels()
{
    const uint16_t channels = m_decoder.GetDescription().channels;
    // A count of 0, as before a successful open, falls back to 2.
    return channels > 0 ? channels : 2;
}

uint32_t CQuickTimeFileRead::GetBitRate()
{
    const CFfmpegAudioDecoder::Description& d = m_decoder.GetDescription();
    // The stated nominal rate wins; otherwise the average rate is used, which may be 0 too.
    return d.nominalBitRate > 0 ? d.nominalBitRate : d.averageBitRate;
}

bool CQuickTimeFileRead::IsLossless()
{
    const ECodec codec = m_decoder.GetDescription().codec;
    return codec == ECodec::kAlac || codec == ECodec::kWmaLossless;
}

bool CQuickTimeFileRead::IsVBR()
{
    // Lossless codecs count as variable. A lossy stream with a nominal rate counts as constant,
    // and without one only mono WMA V2 counts as constant.
    if (IsLossless())
        return true;
    const CFfmpegAudioDecoder::Description& d = m_decoder.GetDescription();
    if (d.nominalBitRate > 0)
        return false;
    return !(d.codec == ECodec::kWmaV2 && d.channels == 1);
}

int64_t CQuickTimeFileRead::GetNumSamples()
{
    // The length of the extraction window, not of the whole file.
    return m_extractEnd - m_extractStart;
}

int64_t CQuickTimeFileRead::GetCurSamplePosition()
{
    // Before decoding starts the position is 0. Otherwise it is the decoder's frame minus the
    // window start: decoder at 1500 with start 1000 gives 500.
    if (!m_decoder.IsDecoding())
        return 0;
    return m_decoder.GetPosition() - m_extractStart;
}

void CQuickTimeFileRead::SetCurSamplePosition(int64_t frame)
{
    if (!m_decoder.IsDecoding())
        return;
    // Clamped into the window, then shifted to file frames. With a window from 1000 of 400 frames,
    // asking for 900 seeks to frame 1400.
    m_decoder.Seek(std::clamp<int64_t>(frame, 0, GetNumSamples()) + m_extractStart);
}

void CQuickTimeFileRead::ExtractData(int64_t start, int64_t end)
{
    // A negative end, or one past the file, means the end of the file; an end
    // at or before the start gives an empty window.
    start = std::clamp<int64_t>(start, 0, m_totalFrames);
    if (end < 0 || end > m_totalFrames)
        end = m_totalFrames;
    if (end < start)
        end = start;
    m_extractStart = start;
    m_extractEnd = end;
    // Reading restarts at the window's first frame.
    SetCurSamplePosition(0);
}

uint32_t CQuickTimeFileRead::GetAttachedPictureSize()
{
    return static_cast<uint32_t>(m_decoder.GetCoverPicture().size());
}

uint32_t CQuickTimeFileRead::ReadAttachedPicture(uint8_t* buf, uint32_t size)
{
    const std::vector<uint8_t>& picture = m_decoder.GetCoverPicture();
    // Without a cover from the decoder, the base class's picture reading applies.
    if (picture.empty())
        return CPcmFileReadBase::ReadAttachedPicture(buf, size);
    const uint32_t pictureSize = static_cast<uint32_t>(picture.size());
    // A null buffer asks for the size only.
    if (buf == nullptr)
        return pictureSize;
    // A buffer too small is zeroed and nothing is copied; the 0 tells the caller to retry with
    // GetAttachedPictureSize bytes.
    if (size < pictureSize)
    {
        std::memset(buf, 0, size);
        return 0;
    }
    std::memcpy(buf, picture.data(), pictureSize);
    return pictureSize;
}

uint32_t CQuickTimeFileRead::ReadAudioData(int32_t** bufs, uint32_t n, uint32_t dstOffset)
{
    if (bufs == nullptr)
        return 0;
    const uint16_t channels = GetNumChannels();
    uint32_t got = 0;
    if (m_decoder.IsDecoding())
    {
        // Reads stop at the window's end. In a 1000-frame window at position 990, a request for 64
        // reads at most 10.
        const int64_t left = std::max<int64_t>(0, GetNumSamples() - GetCurSamplePosition());
        got = m_decoder.Read(bufs, static_cast<uint32_t>(std::min<int64_t>(n, left)), dstOffset);
    }
    // The frames not decoded (past the window, or all of them before decoding starts) are written
    // as silence, so bufs always gets n frames; the return counts decoded frames only.
    CPcmUtil::FillSilence(bufs, n - got, channels, dstOffset + got);
    return got;
}

uint32_t CQuickTimeFileRead::ReadAudioData(float** bufs, uint32_t n, uint32_t dstOffset)
{
    if (bufs == nullptr)
        return 0;
    const uint16_t channels = GetNumChannels();
    // Per-channel integer scratch only grows and is kept between calls; CloseFile frees it.
    m_scratch.resize(channels);
    std::vector<int32_t*> ints(channels);
    for (uint16_t c = 0; c < channels; ++c)
    {
        if (m_scratch[c].size() < n)
            m_scratch[c].resize(n);
        ints[c] = m_scratch[c].data();
    }
    // Reads into the scratch at offset 0, then converts all n frames, silence included, into bufs
    // at dstOffset.
    const uint32_t got = ReadAudioData(ints.data(), n, 0);
    CPcmUtil::SignedIntToFloat(ints.data(), bufs, n, channels, 0, dstOffset);
    return got;
}

bool CQuickTimeFileRead::AudioDataReadErrorOccured()
{
    return m_decoder.ReadErrorOccurred();
}
