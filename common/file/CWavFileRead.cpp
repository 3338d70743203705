/*
 * Opens a RIFF WAVE file: it checks the 12-byte header, reads the first 24 bytes of the "fmt "
 * chunk, finds the "data" chunk and passes its byte range and frame layout to the PCM reading
 * base, then records where the LIST/INFO and "cue " chunks lie. OpenFile runs these steps in a
 * fixed order. Each search starts again at m_headerEnd, and the sample window must be set before
 * markers are checked against it. Song text and cue points are read later from the recorded
 * offsets; every such side read seeks away and then calls ResumePcmRead. CloseFile runs first and
 * on every failure, resetting all offsets to 0, which means "no such chunk".
 */
#include "common/file/CWavFileRead.h"

#include "library/util/CDataUtil.h"
#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace
{
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(CDataUtil::LittleEndian(p, 4));
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(CDataUtil::LittleEndian(p, 2));
}

// Decodes one 24-byte cue record as six 4-byte fields at offsets 0, 4, 8, 12, 16 and 20; chunkID
// is copied raw, with no terminator added.
void ParseCuePoint(const uint8_t* p, CuePointData* out)
{
    out->identifier = Le32(p);
    out->position = Le32(p + 4);
    std::memcpy(out->chunkID, p + 8, 4);
    out->chunkStart = Le32(p + 12);
    out->blockStart = Le32(p + 16);
    out->sampleOffset = Le32(p + 20);
}

// The record size that ParseCuePoint decodes. GetNumCuePoints divides the chunk's extent by it,
// and reads use it to step through the records.
constexpr int64_t kCuePointSize = 24;
} // namespace

CWavFileRead::CWavFileRead() = default;

CWavFileRead::~CWavFileRead()
{
    CloseFile();
}

// Initialize restores the format fields' defaults. The zeroed offsets are what SetupMetaData,
// GetNumCuePoints and ReadListInfoChunkData test for "no chunk".
void CWavFileRead::ResetState()
{
    Initialize();
    m_headerEnd = 0;
    m_listBodyStart = m_listEnd = 0;
    m_cueFirst = m_cueEnd = 0;
}

void CWavFileRead::CloseFile()
{
    ClosePcmFile();
    ResetState();
}

int CWavFileRead::OpenFile(const wchar_t* path)
{
    // Closing first lets one object be reopened without state left over from the previous file.
    CloseFile();
    if (path == nullptr || Open(path) == -1)
        return kAudioFileCannotOpen;

    uint8_t header[12];
    // A short read, or any bytes other than "RIFF" at 0 and "WAVE" at 8, counts as not a WAVE
    // file.
    if (Read(header, sizeof(header)) != static_cast<int>(sizeof(header)) ||
        !CTextUtil::CompID(reinterpret_cast<const char*>(header), "RIFF") ||
        !CTextUtil::CompID(reinterpret_cast<const char*>(header + 8), "WAVE"))
    {
        CloseFile();
        return kAudioFileNotThisFormat;
    }
    std::memcpy(m_riffID, header, 4);
    m_riffSize = Le32(header + 4);
    std::memcpy(m_formType, header + 8, 4);
    // All later chunk searches restart at byte 12, just after the RIFF header.
    m_headerEnd = sizeof(header);

    if (!ReadFormatChunk())
    {
        // A whole "fmt " chunk states a format that is not read; a WAVE form
        // without one is a damaged file.
        Seek(m_headerEnd, SEEK_SET);
        // The threshold of 24 matches ReadFormatChunk's. A full "fmt " chunk that fails the checks
        // therefore reports unsupported, which VextalFileUtil passes on to its callers.
        const int result =
            FindChunk8("fmt ", -1) >= 24 ? kAudioFileUnsupportedFormat : kAudioFileNotThisFormat;
        CloseFile();
        return result;
    }

    if (!SetDataChunk())
    {
        CloseFile();
        return kAudioFileNotThisFormat;
    }
    // This runs after SetDataChunk, so the searches use the RIFF size already read, and the
    // markers built below can be checked against the sample window.
    FindInfoAndCueChunks();

    SetupMetaData();
    if (GetMetaDataPtr()->GetStringPtr(CAudioMetaData::kRecDate)->IsEmpty())
        UseFileTimeStampAsRecDate();
    // Markers need the sample window and the cue offsets found above, so this call comes last
    // among the setup steps.
    SetupPlayerMarkers();
    // The searches above moved the file position; this returns it to the samples.
    ResumePcmRead();
    return kAudioFileOpened;
}

bool CWavFileRead::SetDataChunk()
{
    const int64_t fileSize = CBinaryFile64::GetFileSize();
    Seek(m_headerEnd, SEEK_SET);
    uint8_t chunk[8];
    // FindChunk8 leaves the position at the found chunk's 8-byte header, which the Read then
    // takes. A result of 0, a short header or a stated size of 0 rejects the file.
    if (FindChunk8("data", -1) == 0 || Read(chunk, sizeof(chunk)) != static_cast<int>(sizeof(chunk)) ||
        Le32(chunk + 4) == 0)
        return false;
    std::memcpy(m_dataID, chunk, 4);
    const int64_t dataStart = Tell();
    PcmSampleLayout layout;
    layout.channels = CWavFormat::GetNumChannels();
    layout.bits = CWavFormat::GetBitsPerSample();
    layout.floatSamples = IsFloatingPoint();
    // A data size that runs past the end of the file was cut short when the
    // RIFF size holds it; a size of part of a frame is none a writer gives.
    // A streaming writer's stand-in (the RIFF size ends with it, counting the
    // pad byte behind an odd size or not) states no length, and neither does
    // a size of all ones: the samples run to the end of the file, past 2 or
    // 4 GiB for a long recording.
    const uint32_t statedSize = Le32(chunk + 4);
    const int64_t align = layout.BlockAlign();
    const int64_t statedEnd = dataStart + statedSize;
    // The RIFF size counts from byte 8, after the ID and size fields.
    const int64_t riffEnd = 8 + static_cast<int64_t>(m_riffSize);
    // Odd-size case: a stated size of 1001 at dataStart 44 gives statedEnd 1045. A RIFF end of
    // 1045 or 1046 (with the pad byte) matches when IsStreamedSize accepts the size.
    const bool streamed = IsStreamedSize(statedSize, align) &&
                          (riffEnd == statedEnd || riffEnd == statedEnd + (statedSize & 1));
    // Example: 16-bit stereo (align 4), data at 44, size 1000, RIFF size 1036. Both give an end of
    // 1044, so the sizes agree and PcmDataEnd receives the RIFF end as well; a size of 1002 would
    // pass -1.
    const bool sizesAgree = m_riffSize != kUnknownSize && align != 0 && statedSize % align == 0 && !streamed;
    const int64_t dataEnd = streamed || statedSize == kUnknownSize
                                ? fileSize
                                : PcmDataEnd(statedEnd, sizesAgree ? riffEnd : -1, fileSize);
    // The size comes from the range actually used, so it can exceed 32 bits when the samples run
    // to the end of a large file.
    m_dataSize = dataEnd - dataStart;
    SetPcmData(dataStart, dataEnd, layout);
    return true;
}

void CWavFileRead::FindInfoAndCueChunks()
{
    // Both searches are bounded by the RIFF body as RangeInOuterChunk computes it. Each search
    // restarts at the header end, so the order of the chunks in the file does not matter.
    const int64_t range = RangeInOuterChunk(m_headerEnd, m_riffSize);
    Seek(m_headerEnd, SEEK_SET);
    if (const uint32_t length = FindChunk8WithType("LIST", "INFO", range); length >= 12)
    {
        const int64_t start = Tell();
        // Skips the 8-byte header and the 4-byte "INFO" type. Lengths below 12 leave the offsets
        // at 0.
        m_listBodyStart = start + 12;
        m_listEnd = start + length;
    }

    Seek(m_headerEnd, SEEK_SET);
    if (const uint32_t length = FindChunk8("cue ", range); length >= 12)
    {
        const int64_t start = Tell();
        // Skips the 8-byte header and the 4-byte point count. The number of points is later taken
        // from the extent, not from the stored count.
        m_cueFirst = start + 12;
        m_cueEnd = start + length;
    }
}

bool CWavFileRead::ReadFormatChunk()
{
    Seek(m_headerEnd, SEEK_SET);
    // Only the chunk header and the 16 bytes of plain format fields are read; any further bytes of
    // a longer "fmt " chunk are skipped.
    if (FindChunk8("fmt ", -1) < 24)
        return false;
    uint8_t fmt[24];
    if (Read(fmt, sizeof(fmt)) != static_cast<int>(sizeof(fmt)))
        return false;
    std::memcpy(m_fmtID, fmt, 4);
    m_fmtSize = Le32(fmt + 4);
    m_formatTag = Le16(fmt + 8);
    m_channels = Le16(fmt + 10);
    m_sampleRate = Le32(fmt + 12);
    m_avgBytesPerSec = Le32(fmt + 16);
    m_blockAlign = Le16(fmt + 20);
    m_bitsPerSample = Le16(fmt + 22);
    return IsSupportedFormat();
}

void CWavFileRead::SetupMetaData()
{
    CAudioMetaData* meta = GetMetaDataPtr();
    // Clearing first means a file without INFO, or without a given sub-chunk, leaves those fields
    // empty rather than holding the previous file's text.
    meta->ClearAll();
    if (m_listBodyStart == 0)
        return;
    static const struct
    {
        const char* id;
        int field;
    } kFields[] = {
        {"INAM", CAudioMetaData::kTitle},
        {"IART", CAudioMetaData::kArtist},
        {"IGNR", CAudioMetaData::kGenre},
        {"IARL", CAudioMetaData::kLocation},
        {"ISFT", CAudioMetaData::kEncodingSoftware},
        {"ICRD", CAudioMetaData::kRecDate},
    };
    for (const auto& f : kFields)
    {
        CMultiString* text = meta->GetStringPtr(f.field);
        // The buffer matches the field's capacity. ReadListInfoChunkData fills at most size - 1
        // bytes into a zeroed buffer, so the text is always terminated.
        std::vector<char> buf(text->GetBufSizeChar());
        if (ReadListInfoChunkData(buf.data(), static_cast<uint32_t>(buf.size()), f.id) > 0)
            text->SetString(buf.data(), -1, false);
    }
}

void CWavFileRead::SetupPlayerMarkers()
{
    CMarker* markers = GetMarkerPtr();
    markers->DeleteAll();
    const uint32_t rate = CWavFormat::GetSampleRate();
    // Both a sample rate of 0 (which would divide by zero below) and an absent cue chunk produce
    // no markers.
    const int count = std::min(GetNumCuePoints(), kMaxCuePointsRead);
    if (rate == 0 || count == 0)
        return;
    const int64_t start = GetAbsStartSample();
    const int64_t end = start + GetNumSamples();

    std::vector<uint8_t> raw(static_cast<size_t>(count) * kCuePointSize);
    Seek(m_cueFirst, SEEK_SET);
    // A single read fetches all records. On a short read only got / 24 whole records are decoded,
    // and a partial last record is ignored.
    const int got = Read(raw.data(), static_cast<uint32_t>(raw.size()));
    ResumePcmRead();

    std::vector<uint32_t> offsets;
    for (int i = 0; i < got / kCuePointSize; ++i)
    {
        CuePointData cue;
        ParseCuePoint(raw.data() + i * kCuePointSize, &cue);
        // Offsets outside [start, end) are dropped. Example: start 44100, end 88200 at 44100 Hz;
        // offset 50000 becomes a marker at 5900 / 44100 ≈ 0.134 s, and offset 100 is dropped.
        if (cue.sampleOffset >= start && cue.sampleOffset < end)
            offsets.push_back(cue.sampleOffset);
    }
    // Adding in time order keeps the earliest markers when the limit cuts.
    std::sort(offsets.begin(), offsets.end());
    // Repeated offsets collapse to a single marker.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const uint32_t s : offsets)
    {
        if (markers->GetNumMarkers() >= kMaxMarkers)
            break;
        markers->AddAligned(static_cast<double>(s - start) / rate);
    }
}

int CWavFileRead::GetNumCuePoints() const
{
    if (m_cueEnd <= m_cueFirst)
        return 0;
    // Example: m_cueFirst 1000, m_cueEnd 1060 gives 60 / 24 = 2 points; the 12 bytes left over are
    // ignored.
    return static_cast<int>(std::min<int64_t>((m_cueEnd - m_cueFirst) / kCuePointSize, INT32_MAX));
}

bool CWavFileRead::ReadCuePointData(CuePointData* out, int index)
{
    if (out == nullptr)
        return false;
    // Zeroing before any check means every false return leaves out all zeros.
    std::memset(out, 0, sizeof(*out));
    if (!IsFileOpen() || index < 0 || index >= GetNumCuePoints())
        return false;
    uint8_t raw[kCuePointSize];
    // kCuePointSize is 64-bit, so the offset product is computed in 64 bits.
    Seek(m_cueFirst + index * kCuePointSize, SEEK_SET);
    const bool ok = Read(raw, sizeof(raw)) == static_cast<int>(sizeof(raw));
    ResumePcmRead();
    if (ok)
        ParseCuePoint(raw, out);
    return ok;
}

uint32_t CWavFileRead::ReadListInfoChunkData(char* buf, uint32_t bufSize, const char* id)
{
    if (buf == nullptr || bufSize == 0)
        return 0;
    // The whole buffer is zeroed, and at most bufSize - 1 bytes are read below, so the text is
    // always terminated.
    std::memset(buf, 0, bufSize);
    if (!IsFileOpen() || id == nullptr || m_listBodyStart == 0 || m_listBodyStart >= m_listEnd)
        return 0;
    uint32_t result = 0;
    Seek(m_listBodyStart, SEEK_SET);
    // The search covers only the LIST body, so a sub-chunk with the same ID elsewhere in the file
    // is never taken.
    if (FindChunk8(id, m_listEnd - m_listBodyStart) != 0)
    {
        uint8_t header[8];
        const int64_t chunk = Tell();
        if (Read(header, sizeof(header)) == static_cast<int>(sizeof(header)))
        {
            // The body ends with the sub-chunk or with the LIST chunk,
            // whichever comes first.
            const int64_t body = chunk + 8;
            // Example: m_listEnd 200, body 190, stated size 50 gives 10 available bytes; with
            // bufSize 8, 7 bytes are read. A body past m_listEnd clamps to 0.
            const int64_t available =
                std::max<int64_t>(0, std::min<int64_t>(Le32(header + 4), m_listEnd - body));
            const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(available, bufSize - 1));
            const int got = Read(buf, want);
            result = got > 0 ? static_cast<uint32_t>(got) : 0;
        }
    }
    // This runs on every path after the Seek, found or not.
    ResumePcmRead();
    return result;
}

void CWavFileRead::ExtractData(int64_t start, int64_t end)
{
    if (!IsFileOpen())
        return;
    CPcmFileReadBase::ExtractData(start, end);
    // Markers are filtered to the window and measured from its start, so they are rebuilt each
    // time the window changes.
    SetupPlayerMarkers();
}
