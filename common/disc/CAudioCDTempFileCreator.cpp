/*
 * Stages an audio CD's tracks as 16-bit stereo AIFF files named "Track NN.aiff" in one folder and
 * keeps the album's list of paths, pre-gaps, texts and sample counts. The calls run in order:
 * OpenDisc, then OpenAlbum, then OpenNewTrack and WriteAudioData for each track. Writes reach each
 * file in whole blocks of kFramesPerBlock frames, and a remainder waits in m_block. On close, a
 * track is padded to a block boundary, given trailing silence and brought up to a minimum length,
 * unless it carries gaplessly into the next track. A failed write marks the track and the whole
 * album; Remove and CloseDisc delete the staged files.
 */
#include "common/disc/CAudioCDTempFileCreator.h"

#include "common/file/CAiffFileRead.h"
#include "common/file/CAiffFileWrite.h"
#include "common/file/CAudioFileReadBase.h"
#include "library/util/CFileUtil.h"
#include "library/util/CPcmUtil.h"
#include "library/util/CRegularFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr double kMaxGapSeconds = 3600.0;

// Zero samples to write silence from; never written to.
constexpr uint32_t kZeroFrames = 4096;
// One channel's worth of zeros, used for both channel pointers.
int32_t g_zeros[kZeroFrames] = {};
uint32_t BigEndian32At(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The byte offset of the samples of the SSND chunk of an AIFF file; -1 when
// there is none within the file.
int64_t FindSsndSamples(int fd, int64_t fileSize)
{
    // Skips the 12-byte FORM header (id, size, form type).
    int64_t pos = 12;
    // Reads 16 bytes: the 8-byte chunk header plus SSND's offset and block-size fields. When fstat
    // failed, fileSize is -1 and the loop never runs.
    while (pos + 16 <= fileSize)
    {
        uint8_t header[16];
        if (::pread(fd, header, sizeof(header), pos) != static_cast<ssize_t>(sizeof(header)))
            return -1;
        // Held in 64 bits, so pos + size can't wrap.
        const int64_t size = BigEndian32At(header + 4);
        // The samples start after the 16 bytes and the chunk's own offset; an SSND chunk at 54
        // with offset 0 gives 70.
        if (std::memcmp(header, "SSND", 4) == 0)
            return pos + 16 + BigEndian32At(header + 8);
        // IFF chunks are padded to an even length.
        pos += 8 + size + (size & 1);
    }
    return -1;
}
} // namespace

// m_blockPtrs point at m_block's rows, so the held block can be passed wherever channel arrays are
// expected.
CAudioCDTempFileCreator::CAudioCDTempFileCreator() : m_blockPtrs{m_block[0], m_block[1]} {}

CAudioCDTempFileCreator::~CAudioCDTempFileCreator()
{
    Remove();
}

std::wstring CAudioCDTempFileCreator::TrackFileName(size_t number)
{
    wchar_t name[32];
    // Two digits, so 7 gives "Track 07.aiff"; 99 is the largest number the burner plans for.
    std::swprintf(name, sizeof(name) / sizeof(name[0]), L"Track %02zu.aiff", number);
    return name;
}

uint32_t CAudioCDTempFileCreator::SecondsToBlocks(float seconds)
{
    // Negative, zero and NaN (whose comparison is false) all give 0.
    if (!(seconds > 0.0f))
        return 0;
    // The cap keeps the frame count inside uint32_t; the division drops any partial block.
    const double frames = std::min(static_cast<double>(seconds), kMaxGapSeconds) * kSampleRate;
    return static_cast<uint32_t>(frames) / kFramesPerBlock;
}

int64_t CAudioCDTempFileCreator::GetAlbumDiscBytes(const AudioCDAlbumTrackList& album)
{
    int64_t blocks = 0;
    for (size_t i = 0; i < album.tracks.size(); ++i)
    {
        const AudioCDTrackInfo& track = album.tracks[i];
        // Each track counts as whole blocks, rounded up, with negative counts taken as zero;
        // pre-gaps are added as blocks.
        const int64_t frames = std::max<int64_t>(track.samples, 0);
        blocks += (frames + kFramesPerBlock - 1) / kFramesPerBlock;
        // The first track's pre-gap is at least kFirstTrackPreGap.
        blocks += i == 0 ? std::max(track.preGap, kFirstTrackPreGap) : track.preGap;
    }
    return blocks * kAudioBlockBytes;
}

bool CAudioCDTempFileCreator::LocateTrackSamples(const std::wstring& path, int64_t* offset, int64_t* frames)
{
    CAiffFileRead reader;
    if (reader.OpenFile(path.c_str()) != kAudioFileOpened || reader.GetSampleRate() != kSampleRate ||
        reader.GetNumChannels() != kChannels || reader.GetBitsPerSample() != kBits)
        return false;
    // The count is read before the reader closes.
    const int64_t count = reader.GetNumSamples();
    reader.CloseFile();

    const int fd = CRegularFile::OpenForReading(juce::String(path.c_str()).toStdString());
    if (fd < 0)
        return false;
    struct stat st = {};
    const int64_t fileSize = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    const int64_t start = FindSsndSamples(fd, fileSize);
    ::close(fd);
    // Each frame takes 4 bytes (2 channels of 16 bits), so 588 frames need 2352 bytes after start.
    if (start < 0 || start + count * 4 > fileSize)
        return false;
    *offset = start;
    *frames = count;
    return true;
}

bool CAudioCDTempFileCreator::OpenDisc(const wchar_t* folder)
{
    Remove();
    m_folder.clear();
    // Checks the longest track path up front, so that opening a later track can't fail on path
    // length.
    if (folder == nullptr || folder[0] == 0 || !CFileUtil::FitsSystemLimits(LongestTrackPath(folder).c_str()))
        return false;
    m_folder = folder;
    // Ends the folder with a delimiter, so file names can be appended directly.
    if (m_folder.back() != CFileUtil::m_iPathDelimiter)
        m_folder += CFileUtil::m_sPathDelimiter;
    return true;
}

std::wstring CAudioCDTempFileCreator::LongestTrackPath(const std::wstring& folder)
{
    // An audio CD holds at most 99 tracks.
    const bool delimited = !folder.empty() && folder.back() == CFileUtil::m_iPathDelimiter;
    return folder + (delimited ? L"" : CFileUtil::m_sPathDelimiter) + TrackFileName(99);
}

bool CAudioCDTempFileCreator::OpenAlbum(const wchar_t* title, const wchar_t* performer)
{
    if (m_folder.empty())
        return false;
    // Deletes any earlier album's files; the folder is kept.
    Remove();
    m_album.title = title != nullptr ? title : L"";
    m_album.performer = performer != nullptr ? performer : L"";
    m_bAlbumOpen = true;
    return true;
}

bool CAudioCDTempFileCreator::OpenNewTrack(uint32_t preGapFrames, uint32_t silenceBlocks)
{
    if (!CloseTrack(false) || !m_bAlbumOpen)
        return false;

    AudioCDTrackInfo track;
    // Numbers start at 1 and follow the count of tracks staged so far.
    track.path = m_folder + TrackFileName(m_album.tracks.size() + 1);
    track.preGap = preGapFrames;
    auto writer = std::make_unique<CAiffFileWrite>();
    // When the open fails, the track isn't listed and no file stays open.
    if (writer->OpenFile(track.path.c_str(), kSampleRate, kBits, kChannels, 0) != kAudioFileOpened)
        return false;
    m_album.tracks.push_back(track);
    m_writer = std::move(writer);
    m_silenceBlocks = silenceBlocks;
    // Only the track flag is reset; the album's m_bWriteFailed stays set.
    m_bTrackFailed = false;
    return true;
}

bool CAudioCDTempFileCreator::Fail()
{
    // Returns false so that it can end an || chain.
    m_bTrackFailed = true;
    m_bWriteFailed = true;
    return false;
}

bool CAudioCDTempFileCreator::WriteBlocks(int32_t* const* frames, uint32_t offset, uint32_t n)
{
    int32_t* channels[kChannels] = {frames[0] + offset, frames[1] + offset};
    return m_writer->WriteAudioData(channels, n) == n || Fail();
}

bool CAudioCDTempFileCreator::WriteSilence(int64_t frames)
{
    int32_t* zeros[kChannels] = {g_zeros, g_zeros};
    while (frames > 0)
    {
        // No more than g_zeros holds per write.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(frames, kZeroFrames));
        if (!WriteBlocks(zeros, 0, n))
            return false;
        frames -= n;
    }
    return true;
}

uint32_t CAudioCDTempFileCreator::WriteAudioData(int32_t** frames, uint32_t n)
{
    // Once a track has failed, writes return 0 until the next track opens.
    if (m_writer == nullptr || m_bTrackFailed || frames == nullptr)
        return 0;
    uint32_t done = 0;
    while (done < n)
    {
        // Whole blocks go straight to the file while nothing is held.
        if (m_blockFrames == 0 && n - done >= kFramesPerBlock)
        {
            // With nothing held and 2.5 blocks given, 2 blocks go straight to the file and the
            // half block is held.
            const uint32_t whole = (n - done) / kFramesPerBlock * kFramesPerBlock;
            if (!WriteBlocks(frames, done, whole))
                return 0;
            done += whole;
            continue;
        }
        const uint32_t take = std::min(kFramesPerBlock - m_blockFrames, n - done);
        CPcmUtil::Copy(frames, m_blockPtrs, take, kChannels, done, m_blockFrames);
        m_blockFrames += take;
        done += take;
        if (m_blockFrames == kFramesPerBlock)
        {
            // The count is reset before the write, so a failed write doesn't leave a full block
            // held.
            m_blockFrames = 0;
            if (!WriteBlocks(m_blockPtrs, 0, kFramesPerBlock))
                return 0;
        }
    }
    return n;
}

bool CAudioCDTempFileCreator::CloseTrack(bool gapless)
{
    if (m_writer == nullptr)
    {
        m_silenceBlocks = 0;
        return true;
    }
    bool ok = !m_bTrackFailed;
    // When carrying, the held partial block stays in m_block and becomes the start of the next
    // track's file, and no padding is written.
    const bool carry = gapless && m_silenceBlocks == 0 && m_writer->GetCurSamplePosition() >= kMinTrackFrames;
    if (!carry && ok)
    {
        ok = m_blockFrames == 0 || WriteBlocks(m_blockPtrs, 0, m_blockFrames);
        std::memset(m_block, 0, sizeof(m_block));
        m_blockFrames = 0;
        const int64_t partial = m_writer->GetCurSamplePosition() % kFramesPerBlock;
        const int64_t pad = partial == 0 ? 0 : kFramesPerBlock - partial;
        // Pads to a block boundary and then adds one block plus m_silenceBlocks blocks; at 2.5
        // blocks written, half a block of padding comes first.
        ok = ok && WriteSilence(pad + kFramesPerBlock * (1 + static_cast<int64_t>(m_silenceBlocks)));
        // When the track is already longer than kMinTrackFrames, the count is negative and nothing
        // is written.
        ok = ok && WriteSilence(kMinTrackFrames - m_writer->GetCurSamplePosition());
    }
    // Runs before CloseFile because it reads the writer's metadata and position.
    FinishRecord();
    // The file is closed even after a failure; either failure fails the close.
    ok = m_writer->CloseFile() && ok;
    m_writer.reset();
    m_silenceBlocks = 0;
    return ok || Fail();
}

void CAudioCDTempFileCreator::FinishRecord()
{
    // The last listed track is the writer's own, because OpenNewTrack lists a track only once its
    // file has opened.
    AudioCDTrackInfo& track = m_album.tracks.back();
    CAudioMetaData* meta = m_writer->GetMetaDataPtr();
    track.title = meta->GetStringPtr(CAudioMetaData::kTitle)->GetReadPtrWChar();
    track.performer = meta->GetStringPtr(CAudioMetaData::kArtist)->GetReadPtrWChar();
    track.samples = m_writer->GetCurSamplePosition();
}

CMarker* CAudioCDTempFileCreator::GetMarkerPtrCurrentTrack()
{
    return m_writer != nullptr ? m_writer->GetMarkerPtr() : nullptr;
}

CAudioMetaData* CAudioCDTempFileCreator::GetMetaDataPtrCurrentTrack()
{
    return m_writer != nullptr ? m_writer->GetMetaDataPtr() : nullptr;
}

void CAudioCDTempFileCreator::Remove()
{
    if (m_writer != nullptr)
    {
        m_writer->RemoveFile();
        m_writer.reset();
    }
    for (const AudioCDTrackInfo& track : m_album.tracks)
        CFileUtil::RemoveFile(track.path.c_str());
    // Clears the track list and the album texts.
    m_album = AudioCDAlbumTrackList();
    std::memset(m_block, 0, sizeof(m_block));
    m_blockFrames = 0;
    m_bAlbumOpen = false;
    m_bTrackFailed = false;
    m_bWriteFailed = false;
    m_silenceBlocks = 0;
}

void CAudioCDTempFileCreator::CloseDisc()
{
    Remove();
    m_folder.clear();
}
