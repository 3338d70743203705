/*
 * Builds a BIN/CUE image of an audio album. Begin lays out each track's pregap and audio as
 * segments of 2352-byte sectors, then opens the .bin through the atomic writer. WriteSectors fills
 * the .bin a bounded number of sectors per call, and Finish writes the optional .cdt and then the
 * cue sheet. Progress is kept in m_segment and m_segmentDone, so the writing may be spread over
 * many calls. Abort, which Begin and the destructor also run, discards an unfinished .bin.
 */
#include "common/disc/linux/CCdImageWriter.h"

#include "common/disc/CAudioCDTempFileCreator.h"
#include "common/file/CBinaryFile64.h"
#include "library/UTF/ConvertUTF.h"
#include "library/util/CFileUtil.h"
#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int64_t kSectorBytes = 2352;
constexpr int64_t kFramesPerImageSector = CAudioCDTempFileCreator::kFramesPerBlock;
constexpr int64_t kImageFirstTrackPreGap = CAudioCDTempFileCreator::kFirstTrackPreGap;
// Sectors moved per read and write.
constexpr int64_t kChunkSectors = 75;

// A UTF-8 text for a message: each byte of an ill-formed sequence shows as
// U+FFFD, so that a path not in UTF-8 keeps the rest of its message.
std::wstring Readable(const std::string& text)
{
    std::wstring wide;
    // One wchar_t per input byte, plus one, is enough room, since each code point takes at least
    // one byte.
    std::vector<wchar_t> part(text.size() + 1);
    const UTF8* from = reinterpret_cast<const UTF8*>(text.data());
    const UTF8* const end = from + text.size();
    while (from < end)
    {
        wchar_t* to = part.data();
        const ConversionResult result =
            ConvertUTF8toUTF32(&from, end, &to, part.data() + part.size(), strictConversion);
        wide.append(part.data(), to);
        if (result == conversionOK)
            break;
        // On an ill-formed sequence the converted prefix is kept, U+FFFD stands for one byte, and
        // conversion restarts after that byte.
        wide += static_cast<wchar_t>(0xFFFD);
        ++from;
    }
    return wide;
}

std::wstring SystemError(const char* what, const std::string& path)
{
    return Readable(std::string(what) + " " + path + ": " + std::strerror(errno));
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Msf(int64_t sector)
{
    char text[16];
    // Minutes, seconds and frames at 75 sectors per second: sector 4650 gives "01:02:00".
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", static_cast<int>(sector / (75 * 60)),
                  static_cast<int>((sector / 75) % 60), static_cast<int>(sector % 75));
    return text;
}

// Writes a whole small file through the atomic writer: the target appears
// only complete.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t n, std::wstring* error)
{
    CBinaryFile64 file(true);
    const bool ok = file.Open(CTextUtil::UTF8toWString(path).c_str()) != -1 &&
                    file.Write(data, static_cast<uint32_t>(n)) == static_cast<int>(n) && file.Close() == 0;
    if (!ok)
    {
        *error = SystemError("cannot write", path);
        file.Discard();
    }
    return ok;
}
} // namespace

CCdImageWriter::CCdImageWriter() : m_out(std::make_unique<CBinaryFile64>(true)) {}

CCdImageWriter::~CCdImageWriter()
{
    Abort();
}

bool CCdImageWriter::Begin(const std::wstring& cuePath, const AudioCDAlbumTrackList& album,
                           std::wstring* error)
{
    // Any earlier unfinished image is discarded before the state is reset for the new one.
    Abort();
    m_bFinished = false;
    m_cuePath = cuePath;
    const std::string cue = CFileUtil::ToSystemPath(cuePath.c_str());
    // Drops the last four characters, taken as ".cue": "/x/a.cue" gives base "/x/a" and data file
    // "/x/a.bin".
    m_base = cue.size() > 4 ? cue.substr(0, cue.size() - 4) : cue;
    m_binPath = m_base + ".bin";
    m_segments.clear();
    m_trackPaths.clear();
    m_index0.clear();
    m_index1.clear();
    m_segment = 0;
    m_segmentDone = 0;
    m_total = 0;
    m_written = 0;
    if (album.tracks.empty())
    {
        *error = L"no tracks";
        return false;
    }
    for (size_t i = 0; i < album.tracks.size(); ++i)
    {
        // Tracks are laid out before the .bin is created, so a bad track file fails Begin with
        // nothing written.
        if (!AddTrack(i, album.tracks[i], error))
            return false;
    }
    if (m_out->Open(CTextUtil::UTF8toWString(m_binPath).c_str()) == -1)
    {
        *error = SystemError("cannot create", m_binPath);
        return false;
    }
    return true;
}

bool CCdImageWriter::AddTrack(size_t index, const AudioCDTrackInfo& track, std::wstring* error)
{
    int64_t offset = 0;
    int64_t frames = 0;
    if (!CAudioCDTempFileCreator::LocateTrackSamples(track.path, &offset, &frames) || frames <= 0)
    {
        *error = L"not a track file: " + track.path;
        return false;
    }
    // The first track's pregap is reduced by kImageFirstTrackPreGap, never below zero, so a first
    // pregap at or under that constant adds no silence segment; other tracks keep their whole
    // pregap.
    const int64_t preGap =
        index == 0 ? std::max<int64_t>(track.preGap, kImageFirstTrackPreGap) - kImageFirstTrackPreGap
                   : static_cast<int64_t>(track.preGap);
    // INDEX 00 is where the pregap starts and INDEX 01 where the audio starts; the two are equal
    // when there is no pregap.
    m_index0.push_back(m_total);
    if (preGap > 0)
        m_segments.push_back({index, true, preGap, 0, 0});
    m_total += preGap;
    m_index1.push_back(m_total);
    // Rounds up, so a final partial sector counts whole; its missing bytes stay zero in
    // WriteSegmentPart.
    const int64_t sectors = (frames + kFramesPerImageSector - 1) / kFramesPerImageSector;
    m_segments.push_back({index, false, sectors, offset, frames});
    m_total += sectors;
    m_trackPaths.push_back(CFileUtil::ToSystemPath(track.path.c_str()));
    return true;
}

size_t CCdImageWriter::GetCurrentTrack() const
{
    // Past the last segment it returns the track count, one past the last index.
    return m_segment < m_segments.size() ? m_segments[m_segment].track : m_trackPaths.size();
}

bool CCdImageWriter::WriteSectors(int64_t maxSectors, std::wstring* error)
{
    while (maxSectors > 0 && m_segment < m_segments.size())
    {
        const Segment& segment = m_segments[m_segment];
        // Each step is bounded by the caller's budget, the rest of the segment and kChunkSectors.
        // For example, a 100-sector segment with a budget of 200 is written as 75 then 25, and the
        // next 75 go to the following segment.
        const int64_t n = std::min({maxSectors, segment.sectors - m_segmentDone, kChunkSectors});
        if (!WriteSegmentPart(segment, n, error))
            return false;
        m_segmentDone += n;
        m_written += n;
        maxSectors -= n;
        // m_segment advances only once a segment is full, so a call that stops mid-segment resumes
        // there next time.
        if (m_segmentDone == segment.sectors)
        {
            ++m_segment;
            m_segmentDone = 0;
        }
    }
    return true;
}

bool CCdImageWriter::WriteSegmentPart(const Segment& segment, int64_t sectors, std::wstring* error)
{
    const size_t bytes = static_cast<size_t>(sectors * kSectorBytes);
    // The zero fill is the silence of a pregap and the padding after a track's last frame.
    m_buffer.assign(bytes, 0);
    if (!segment.silence)
    {
        // The file's samples are big-endian; a disc's are little-endian.
        const int64_t first = m_segmentDone * kSectorBytes;
        // Each frame is four bytes. Example: 1000 frames hold 4000 bytes, so a first chunk of
        // 176400 bytes reads 4000 and leaves the rest zero.
        const int64_t available =
            std::clamp<int64_t>(segment.frames * 4 - first, 0, static_cast<int64_t>(bytes));
        if (!ReadTrackBytes(segment, first, m_buffer.data(), static_cast<size_t>(available), error))
            return false;
        for (int64_t i = 0; i + 1 < available; i += 2)
            std::swap(m_buffer[static_cast<size_t>(i)], m_buffer[static_cast<size_t>(i + 1)]);
    }
    if (m_out->Write(m_buffer.data(), static_cast<uint32_t>(bytes)) != static_cast<int>(bytes))
    {
        *error = SystemError("cannot write", m_binPath);
        return false;
    }
    return true;
}

bool CCdImageWriter::ReadTrackBytes(const Segment& segment, int64_t firstByte, uint8_t* dst, size_t n,
                                    std::wstring* error)
{
    const std::string& path = m_trackPaths[segment.track];
    // One descriptor stays open and is reopened only when the track changes, since sectors are
    // written in track order.
    if (m_inTrack != segment.track)
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_inTrack = segment.track;
    }
    size_t done = 0;
    while (m_in >= 0 && done < n)
    {
        const ssize_t got = ::pread(m_in, dst + done, n - done, segment.byteOffset + firstByte + done);
        // An interrupted read is retried; end of file or an error ends the loop, and a short total
        // is reported as an error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // A failed open leaves m_in negative, so the loop is skipped and this reports a read failure
    // unless n is zero.
    if (done == n)
        return true;
    *error = SystemError("cannot read", path);
    return false;
}

std::string CCdImageWriter::MakeCueSheet(bool withCdText) const
{
    std::string cue;
    if (withCdText)
        cue += "CDTEXTFILE \"" + BaseName(m_base) + ".cdt\"\n";
    // File names are written without folders, so the sheet names files lying beside it.
    cue += "FILE \"" + BaseName(m_base) + ".bin\" BINARY\n";
    for (size_t i = 0; i < m_index1.size(); ++i)
    {
        char line[32];
        std::snprintf(line, sizeof(line), "  TRACK %02d AUDIO\n", static_cast<int>(i + 1));
        cue += line;
        if (m_index0[i] < m_index1[i])
            cue += "    INDEX 00 " + Msf(m_index0[i]) + "\n";
        cue += "    INDEX 01 " + Msf(m_index1[i]) + "\n";
    }
    return cue;
}

bool CCdImageWriter::Finish(const std::vector<uint8_t>& cdTextPacks, std::wstring* error)
{
    // A Finish after an earlier Finish or after Abort finds the .bin closed and fails.
    if (!m_out->IsFileOpen() || !IsComplete())
    {
        *error = L"the image is not complete";
        return false;
    }
    CloseTrackFile();
    // The .bin is closed before the .cdt and the cue sheet are written, so both follow its
    // complete data.
    if (m_out->Close() != 0)
    {
        *error = SystemError("cannot write", m_binPath);
        return false;
    }
    if (!cdTextPacks.empty())
    {
        // A cue sheet's CD-Text file holds the packs alone, without the
        // header of a drive's reply.
        const std::vector<uint8_t>& file = cdTextPacks;
        // On failure the .bin already in place is removed, so no partial image remains.
        if (!WriteWholeFile(m_base + ".cdt", file.data(), file.size(), error))
        {
            ::unlink(m_binPath.c_str());
            return false;
        }
    }
    // The cue sheet comes last: the image is there once it is.
    const std::string cue = MakeCueSheet(!cdTextPacks.empty());
    if (!WriteWholeFile(CFileUtil::ToSystemPath(m_cuePath.c_str()),
                        reinterpret_cast<const uint8_t*>(cue.data()), cue.size(), error))
    {
        ::unlink(m_binPath.c_str());
        ::unlink((m_base + ".cdt").c_str());
        return false;
    }
    m_bFinished = true;
    return true;
}

void CCdImageWriter::CloseTrackFile()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
    // SIZE_MAX matches no track index, so the next read opens its file again.
    m_inTrack = SIZE_MAX;
}

void CCdImageWriter::Abort()
{
    // After Finish the .bin is closed, so this Abort, which the destructor also runs, keeps a
    // finished image.
    CloseTrackFile();
    // An unfinished image leaves nothing behind.
    if (m_out->IsFileOpen())
        m_out->Discard();
}
