/*
 * Reads the frames of one ID3v2 tag (versions 2.2, 2.3 and 2.4) found at a given position of a
 * file, optionally bounded by the size of an enclosing chunk. CreateReaderForTag reads the header
 * once with the 2.4 reader and then reopens the tag with the class matching its major version. The
 * version classes differ only through overrides of header parsing, frame size decoding, the flag
 * test in FindFrame and picture frames. Every lookup walks the frames from m_framesStart and
 * leaves the file at the start of the frame found, so the caller re-reads its header and decodes
 * its body. Texts go through fixed work buffers and the helpers below, which turn each encoding
 * into wide characters.
 */
#include "common/file/CID3v2Read.h"

#include "common/file/CID3v1.h"
#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace
{
// Texts are read through a work buffer of this many bytes (one kept for the
// terminator); a longer text is cut. It holds the longest text the ID3v2.3
// builder writes: 511 characters of up to four bytes in UTF-16.
constexpr uint32_t kWorkBufferSize = 2048;
// One byte less than the buffer, so the longest text read still leaves room for a terminator.
constexpr uint32_t kMaxTextBytes = kWorkBufferSize - 1;

// Values of the encoding byte that opens a text frame body.
constexpr int kEncodingLatin1 = 0;
constexpr int kEncodingUtf16Bom = 1;
constexpr int kEncodingUtf16BE = 2;
constexpr int kEncodingUtf8 = 3;

// Encodings 1 and 2 use two-byte units; 0 and 3 use single bytes.
bool IsUtf16Encoding(int encoding)
{
    return encoding == kEncodingUtf16Bom || encoding == kEncodingUtf16BE;
}

// Copies text into buf (bufLen characters with the terminator, zero-filled).
uint32_t CopyWide(const wchar_t* text, size_t length, wchar_t* buf, uint32_t bufLen)
{
    // A null or empty buffer gets nothing and the result is 0.
    if (buf == nullptr || bufLen == 0)
        return 0;
    std::wmemset(buf, L'\0', bufLen);
    // For example, length 10 and bufLen 8 copy 7 characters; the terminator is the zero left by
    // wmemset.
    const size_t n = std::min<size_t>(length, bufLen - 1);
    std::wmemcpy(buf, text, n);
    return static_cast<uint32_t>(n);
}

uint32_t CopyAsciiToWide(const char* text, wchar_t* buf, uint32_t bufLen)
{
    // At most 63 characters are converted, so a longer ASCII text is cut there.
    wchar_t wide[64] = {};
    size_t n = 0;
    for (; text[n] != '\0' && n < 63; ++n)
        wide[n] = static_cast<unsigned char>(text[n]);
    return CopyWide(wide, n, buf, bufLen);
}

// DecodeText of a text in Latin-1 or UTF-8.
uint32_t DecodeByteText(const uint8_t* p, uint32_t n, int encoding, wchar_t* dst, uint32_t dstLen,
                        uint32_t& length)
{
    uint32_t end = 0;
    while (end < n && p[end] != 0)
        ++end;
    // used counts the terminator when there is one: the bytes "ab\0cd" with n 5 give end 2 and
    // used 3; with no zero byte used is n.
    const uint32_t used = end < n ? end + 1 : n;
    if (encoding == kEncodingUtf8)
    {
        // Only the bytes before the terminator are converted.
        length = CTextUtil::UTF8toWChar(p, end, dst, dstLen);
    }
    else
    {
        // The Latin-1 converter takes a terminated string, so the bytes are copied into a
        // zero-filled buffer one longer than the copy, which is capped at kWorkBufferSize.
        char latin1[kWorkBufferSize + 1] = {};
        std::memcpy(latin1, p, std::min(end, kWorkBufferSize));
        // A negative result from the converter counts as an empty text.
        length = static_cast<uint32_t>(std::max(0, CTextUtil::Latin1toWChar(latin1, dst, dstLen)));
    }
    return used;
}

// The byte order of a UTF-16 text (p, n bytes) and where its first unit
// lies, past its byte-order mark; false for a first text too short for its
// mark.
bool FindUtf16Start(const uint8_t* p, uint32_t n, int encoding, bool firstOfFrame, bool& bigEndian,
                    uint32_t& offset)
{
    // An offset of 0 means no mark is skipped.
    offset = 0;
    if (encoding == kEncodingUtf16BE)
    {
        // Encoding 2 never carries a mark and is always big-endian.
        bigEndian = true;
    }
    else if (firstOfFrame)
    {
        // The first text of an encoding-1 frame must have room for its two-byte mark.
        if (n < 2)
            return false;
        // Only FE FF selects big-endian; any other first two bytes are read as little-endian and
        // skipped as the mark.
        bigEndian = p[0] == 0xFE && p[1] == 0xFF;
        offset = 2;
    }
    else if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)))
    {
        bigEndian = p[0] == 0xFE;
        offset = 2;
    }
    return true;
}

// Decodes one terminated text of a frame body (p, n bytes) into dst and
// returns the number of bytes it took, its terminator included (n when it
// has none). In encoding 1 the first text of a frame always begins with a
// byte-order mark; a later text may begin with its own, otherwise it keeps
// the byte order of the one before it.
uint32_t DecodeText(const uint8_t* p, uint32_t n, int encoding, bool firstOfFrame, bool& bigEndian,
                    wchar_t* dst, uint32_t dstLen, uint32_t& length)
{
    // Starting with an empty result means every early return leaves an empty, terminated text.
    length = 0;
    if (dst != nullptr && dstLen > 0)
        std::wmemset(dst, L'\0', dstLen);
    if (encoding == kEncodingLatin1 || encoding == kEncodingUtf8)
        return DecodeByteText(p, n, encoding, dst, dstLen, length);
    uint32_t offset = 0;
    // An unknown encoding byte, or a first text too short for its mark, counts as using the whole
    // rest of the body.
    if (!IsUtf16Encoding(encoding) || !FindUtf16Start(p, n, encoding, firstOfFrame, bigEndian, offset))
        return n;

    // The loop stops after 1025 units, so a longer text is cut.
    uint16_t units[kWorkBufferSize / 2 + 2] = {};
    uint32_t count = 0;
    bool terminated = false;
    while (offset + 2 <= n && count < kWorkBufferSize / 2 + 1)
    {
        // The bytes 0x00 0x41 give the unit 0x0041 in big-endian order and 0x4100 in little-endian
        // order.
        const uint16_t unit = bigEndian ? static_cast<uint16_t>((p[offset] << 8) | p[offset + 1])
                                        : static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
        offset += 2;
        if (unit == 0)
        {
            terminated = true;
            break;
        }
        units[count++] = unit;
    }
    length = CTextUtil::UTF16toWChar(units, count, dst, dstLen);
    // When terminated, offset already points past the zero unit, which is where a following text
    // starts.
    return terminated ? offset : n;
}
} // namespace

// ---------------------------------------------------------------------------
// CID3v2Read: ID3v2.2

CID3v2Read::CID3v2Read() : CBinaryFile64(false) {}

CID3v2Read::~CID3v2Read() = default;

// Returns a reader the caller owns, or null when the tag cannot be opened. The 2.4 reader is used
// only to read the version from the header; a major version of 2 or 3 reopens the tag with its own
// class, and every other value keeps the 2.4 reader.
CID3v2Read* CID3v2Read::CreateReaderForTag(const wchar_t* path, int64_t tagPosition, int64_t tagLimit)
{
    auto reader = std::make_unique<CID3v2_4Read>();
    if (reader->OpenFile(path, tagPosition, tagLimit) != 0)
        return nullptr;
    const int major = reader->GetID3v2Version() >> 8;
    std::unique_ptr<CID3v2Read> other;
    if (major == 2)
        other = std::make_unique<CID3v2Read>();
    else if (major == 3)
        other = std::make_unique<CID3v2_3Read>();
    else
        return reader.release();
    // The first reader is closed before the second opens the same file.
    reader.reset();
    if (other->OpenFile(path, tagPosition, tagLimit) != 0)
        return nullptr;
    return other.release();
}

int64_t CID3v2Read::ReadData(int nBytes)
{
    return ReadDataBigEndian(nBytes);
}

// Returns 0 on success and 2 on failure; any tag opened before is closed first, and a failed
// header read closes the file again.
int CID3v2Read::OpenFile(const wchar_t* path, int64_t tagPosition, int64_t tagLimit)
{
    CloseFile();
    if (tagPosition < 0 || Open(path) == -1)
        return 2;
    m_tagPosition = tagPosition;
    m_tagLimit = tagLimit;
    if (!ReadID3v2Header())
    {
        CloseFile();
        return 2;
    }
    return 0;
}

void CID3v2Read::CloseFile()
{
    if (IsFileOpen())
        Close();
    std::memset(m_tagId, 0, sizeof(m_tagId));
    m_version = 0;
    m_flags = 0;
    m_tagSize = 0;
    m_framesStart = 0;
    m_framesEnd = 0;
    m_tagPosition = 0;
    // -1 means no limit; ReadID3v2Header applies only a limit of 0 or more.
    m_tagLimit = -1;
}

// Each byte gives its low 7 bits: 00 00 02 01 decodes to 2 * 128 + 1 = 257.
uint32_t CID3v2Read::DecodeSize4x7bit(const unsigned char* b)
{
    return (static_cast<uint32_t>(b[0] & 0x7F) << 21) | (static_cast<uint32_t>(b[1] & 0x7F) << 14) |
           (static_cast<uint32_t>(b[2] & 0x7F) << 7) | static_cast<uint32_t>(b[3] & 0x7F);
}

bool CID3v2Read::ReadID3v2Header()
{
    if (!IsFileOpen())
        return false;
    const int64_t fileSize = GetFileSize();
    // A whole header must lie inside the file at the tag position.
    if (m_tagPosition < 0 || m_tagPosition > fileSize - static_cast<int64_t>(kHeaderSize))
        return false;
    // The tag can use the rest of the file, or less when its enclosing
    // chunk says so.
    int64_t available = fileSize - m_tagPosition;
    if (m_tagLimit >= 0 && m_tagLimit < available)
        available = m_tagLimit;
    if (available < static_cast<int64_t>(kHeaderSize))
        return false;

    uint8_t header[kHeaderSize];
    if (Seek(m_tagPosition, SEEK_SET) != m_tagPosition ||
        Read(header, kHeaderSize) != static_cast<int>(kHeaderSize))
        return false;
    if (std::memcmp(header, "ID3", 3) != 0)
        return false;
    std::memcpy(m_tagId, header, 3);
    // Major version in the high byte, revision in the low byte.
    m_version = static_cast<uint16_t>((header[3] << 8) | header[4]);
    m_flags = header[5];
    m_tagSize = DecodeSize4x7bit(header + 6);
    m_framesStart = m_tagPosition + kHeaderSize;
    // The frames end is clamped to the bytes available, so a size field larger than the file or
    // chunk never leads reads past it.
    m_framesEnd = m_framesStart + std::min<int64_t>(m_tagSize, available - kHeaderSize);
    return true;
}

// Reads the frame header at the current position; the whole header must lie inside the frames
// range. The bytes array fits the longest frame header.
bool CID3v2Read::ReadFrameHeader(FrameHeader& header)
{
    const uint32_t headerSize = FrameHeaderSize();
    const int64_t pos = Tell();
    if (pos < m_framesStart || pos + static_cast<int64_t>(headerSize) > m_framesEnd)
        return false;
    uint8_t bytes[10] = {};
    if (Read(bytes, headerSize) != static_cast<int>(headerSize))
        return false;
    const int idLength = IdLength();
    header = FrameHeader();
    std::memcpy(header.id, bytes, static_cast<size_t>(idLength));
    header.size = DecodeFrameSize(bytes + idLength);
    // Only four-character ids have a second flag byte, at index 9; shorter headers keep
    // formatFlags at 0.
    if (idLength == 4)
        header.formatFlags = bytes[9];
    // Zero bytes behind the last frame (padding) end the frames.
    if (header.size == 0 || bytes[0] == 0)
        return false;
    header.start = pos;
    header.bodyStart = pos + headerSize;
    // A frame claiming more bytes than the tag holds is cut at the frames end.
    header.bodyEnd = header.bodyStart + std::min<int64_t>(header.size, m_framesEnd - header.bodyStart);
    return true;
}

// Three-character ids use a 3-byte big-endian size, others a plain 4-byte size; the 2.4 class
// overrides this.
uint32_t CID3v2Read::DecodeFrameSize(const uint8_t* sizeBytes) const
{
    if (IdLength() == 3)
        return (static_cast<uint32_t>(sizeBytes[0]) << 16) | (static_cast<uint32_t>(sizeBytes[1]) << 8) |
               sizeBytes[2];
    return (static_cast<uint32_t>(sizeBytes[0]) << 24) | (static_cast<uint32_t>(sizeBytes[1]) << 16) |
           (static_cast<uint32_t>(sizeBytes[2]) << 8) | sizeBytes[3];
}

bool CID3v2Read::FindFrame(const char* id, bool fromStart)
{
    // Unsynchronised and compressed tags are not read.
    if ((m_flags & 0xC0) != 0)
        return false;
    return WalkToFrame(id, fromStart);
}

// On success the file is left at the start of the frame, not its body. With fromStart false the
// search continues from the current position, which the callers set to the end of the previous
// frame body. An id whose length differs from IdLength never matches.
bool CID3v2Read::WalkToFrame(const char* id, bool fromStart)
{
    if (!IsFileOpen() || id == nullptr)
        return false;
    const int idLength = IdLength();
    if (std::strlen(id) != static_cast<size_t>(idLength))
        return false;
    if (fromStart)
        Seek(m_framesStart, SEEK_SET);
    FrameHeader header;
    while (ReadFrameHeader(header))
    {
        if (std::memcmp(header.id, id, static_cast<size_t>(idLength)) == 0)
        {
            Seek(header.start, SEEK_SET);
            return true;
        }
        // Moves to the clamped body end, so a damaged size cannot jump past the frames.
        Seek(header.bodyEnd, SEEK_SET);
    }
    return false;
}

// Reads the encoding byte and at most limit bytes of the body into the work buffer; a longer text
// is cut.
uint32_t CID3v2Read::ReadTextWithEncoding(wchar_t* buf, uint32_t bufLen, int64_t frameEnd)
{
    if (buf == nullptr || bufLen == 0)
        return 0;
    std::wmemset(buf, L'\0', bufLen);
    uint8_t encoding = 0;
    if (Tell() >= frameEnd || Read(&encoding, 1) != 1)
        return 0;
    const int64_t remaining = std::max<int64_t>(0, frameEnd - Tell());
    // A mark in front of UTF-16 text does not count against the limit.
    const uint32_t limit = kMaxTextBytes + (encoding == kEncodingUtf16Bom ? 2 : 0);
    uint8_t work[kWorkBufferSize + 2] = {};
    const int got = Read(work, static_cast<uint32_t>(std::min<int64_t>(remaining, limit)));
    bool bigEndian = false;
    uint32_t length = 0;
    // Only the first text of the body is decoded; anything after its terminator is ignored.
    DecodeText(work, static_cast<uint32_t>(std::max(0, got)), encoding, true, bigEndian, buf, bufLen, length);
    return length;
}

// Only the first frame with this id is read; a frame with any format flag set gives an empty text.
uint32_t CID3v2Read::ReadStandardTextFrame(wchar_t* buf, uint32_t bufLen, const char* id)
{
    if (buf == nullptr || bufLen == 0)
        return 0;
    std::wmemset(buf, L'\0', bufLen);
    FrameHeader header;
    if (!FindFrame(id, true) || !ReadFrameHeader(header) || header.formatFlags != 0)
        return 0;
    return ReadTextWithEncoding(buf, bufLen, header.bodyEnd);
}

// Walks every frame of id and returns the value of the first whose description text equals
// description exactly; the body holds the description, then the value.
uint32_t CID3v2Read::ReadTextFrameWithDescription(wchar_t* buf, uint32_t bufLen, const char* id,
                                                  const wchar_t* description)
{
    if (buf == nullptr || bufLen == 0)
        return 0;
    std::wmemset(buf, L'\0', bufLen);
    if (description == nullptr)
        return 0;
    bool fromStart = true;
    while (FindFrame(id, fromStart))
    {
        fromStart = false;
        FrameHeader header;
        if (!ReadFrameHeader(header))
            return 0;
        uint8_t encoding = 0;
        if (header.formatFlags == 0 && Read(&encoding, 1) == 1)
        {
            const int64_t remaining = std::max<int64_t>(0, header.bodyEnd - Tell());
            const uint32_t limit = kMaxTextBytes + (encoding == kEncodingUtf16Bom ? 2 : 0);
            uint8_t work[kWorkBufferSize + 2] = {};
            const int got =
                std::max(0, Read(work, static_cast<uint32_t>(std::min<int64_t>(remaining, limit))));
            const uint32_t n = static_cast<uint32_t>(got);
            // Sized to the largest dstLen DecodeText is given here, so the description always
            // fits.
            wchar_t found[kWorkBufferSize + 1];
            bool bigEndian = false;
            uint32_t length = 0;
            const uint32_t used =
                DecodeText(work, n, encoding, true, bigEndian, found, kWorkBufferSize + 1, length);
            if (std::wcscmp(found, description) == 0)
            {
                // The value starts after the description's terminator and keeps its byte order
                // through bigEndian unless it brings its own mark.
                DecodeText(work + used, n - used, encoding, false, bigEndian, buf, bufLen, length);
                return length;
            }
        }
        // Moving to the body end lets the next FindFrame continue with the following frame.
        Seek(header.bodyEnd, SEEK_SET);
    }
    return 0;
}

// Moves past the next terminator (one zero byte, or a zero two-byte unit for UTF-16) before end,
// reading in blocks of 256 bytes; false when none is found, with the position then undefined for
// the caller.
bool CID3v2Read::SkipTerminatedText(int encoding, int64_t end)
{
    const uint32_t unit = IsUtf16Encoding(encoding) ? 2 : 1;
    int64_t pos = Tell();
    uint8_t block[256];
    while (pos + unit <= end)
    {
        // The block is rounded down to whole units: 5 bytes left with two-byte units read 4.
        const uint32_t want =
            static_cast<uint32_t>(std::min<int64_t>(sizeof(block), end - pos)) / unit * unit;
        if (want == 0 || Read(block, want) != static_cast<int>(want))
            return false;
        for (uint32_t i = 0; i < want; i += unit)
        {
            if (block[i] == 0 && (unit == 1 || block[i + 1] == 0))
            {
                Seek(pos + i + unit, SEEK_SET);
                return true;
            }
        }
        pos += want;
    }
    return false;
}

// The picture is the rest of the frame from the current position. A null buf returns the size
// needed without reading, so a caller can ask first and then allocate; a buffer too small gives 0.
uint32_t CID3v2Read::ReadPictureBytes(unsigned char* buf, uint32_t bufLen, int64_t frameEnd)
{
    const int64_t size = frameEnd - Tell();
    if (size <= 0 || size > static_cast<int64_t>(kMaxPictureSize))
        return 0;
    if (buf == nullptr)
        return static_cast<uint32_t>(size);
    if (size > static_cast<int64_t>(bufLen))
        return 0;
    if (Read(buf, static_cast<uint32_t>(size)) != static_cast<int>(size))
    {
        // A short read leaves the whole buffer zeroed.
        std::memset(buf, 0, bufLen);
        return 0;
    }
    return static_cast<uint32_t>(size);
}

// 2.2 picture frames name the image format with three characters; only JPG and PNG are accepted.
uint32_t CID3v2Read::ReadAttachedPictureFrame(unsigned char* buf, uint32_t bufLen, eID3v2PictureType type)
{
    if (buf != nullptr && bufLen > 0)
        std::memset(buf, 0, bufLen);
    bool fromStart = true;
    while (FindFrame("PIC", fromStart))
    {
        fromStart = false;
        FrameHeader header;
        if (!ReadFrameHeader(header))
            return 0;
        // Encoding, image format (3 bytes) and picture type.
        uint8_t head[5];
        if (header.bodyEnd - header.bodyStart >= 5 && Read(head, 5) == 5 &&
            (std::memcmp(head + 1, "JPG", 3) == 0 || std::memcmp(head + 1, "PNG", 3) == 0) &&
            (type == kID3v2PictureAny || head[4] == static_cast<uint8_t>(type)) &&
            SkipTerminatedText(head[0], header.bodyEnd))
        {
            const int64_t size = header.bodyEnd - Tell();
            // Checking the size here lets the search go on to the next frame when this one has no
            // picture or one too large.
            if (size > 0 && size <= static_cast<int64_t>(kMaxPictureSize))
                return ReadPictureBytes(buf, bufLen, header.bodyEnd);
        }
        Seek(header.bodyEnd, SEEK_SET);
    }
    return 0;
}

uint32_t CID3v2Read::ReadImageFrontCover(unsigned char* buf, uint32_t bufLen)
{
    return ReadAttachedPictureFrame(buf, bufLen, kID3v2PictureAny);
}

// Rewrites a genre of the form "(n)" in place with the ID3v1 genre name, "(RX" with "Remix" and
// "(CR" with "Cover"; "((" and texts shorter than 3 stay as they are. Returns the length of the
// resulting text.
uint32_t CID3v2Read::TranslateGenreIndex(wchar_t* text, uint32_t bufLen)
{
    if (text == nullptr || bufLen == 0)
        return 0;
    const size_t length = std::wcslen(text);
    if (length < 3 || text[0] != L'(' || text[1] == L'(')
        return static_cast<uint32_t>(length);
    if (text[1] == L'R' && text[2] == L'X')
        return CopyAsciiToWide("Remix", text, bufLen);
    if (text[1] == L'C' && text[2] == L'R')
        return CopyAsciiToWide("Cover", text, bufLen);
    // Only a number selects a genre; "(" followed by anything else (a
    // refinement such as "(Live)") is kept as it stands.
    uint32_t value = 0;
    size_t i = 1;
    for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[i] - L'0'), 100000);
    // No digits, or a number outside the genre list, keeps the text unchanged: "(12)" gives i 3
    // and value 12, which is looked up.
    if (i == 1 || value >= static_cast<uint32_t>(CID3v1::kNumGenres))
        return static_cast<uint32_t>(length);
    return CopyAsciiToWide(CID3v1::sm_ID3v1GenreList[value], text, bufLen);
}

// Builds "YYYY-MM-DD" from the year frame and the day-month frame; a part that is missing stays as
// spaces.
uint32_t CID3v2Read::FormatDateFromFrames(wchar_t* buf, uint32_t bufLen)
{
    wchar_t date[] = L"    -  -  ";
    wchar_t part[32];
    const uint32_t year = ReadRecYear(part, 32);
    // Only the first four characters of the year are used; a shorter year leaves the rest as
    // spaces.
    for (uint32_t i = 0; i < std::min<uint32_t>(year, 4); ++i)
        date[i] = part[i];
    if (ReadRecDate(part, 32) >= 4)
    {
        date[5] = part[2];
        date[6] = part[3];
        date[8] = part[0];
        date[9] = part[1];
    }
    return CopyWide(date, 10, buf, bufLen);
}

// Builds "hh:mm:ss" from the hour-minute frame; seconds are written as 00 only when that frame has
// at least 4 characters.
uint32_t CID3v2Read::FormatTimeFromFrames(wchar_t* buf, uint32_t bufLen)
{
    wchar_t time[] = L"  :  :  ";
    wchar_t part[32];
    if (ReadRecTime(part, 32) >= 4)
    {
        time[0] = part[0];
        time[1] = part[1];
        time[3] = part[2];
        time[4] = part[3];
        time[6] = L'0';
        time[7] = L'0';
    }
    return CopyWide(time, 8, buf, bufLen);
}

// Here both come from separate date and time frames; the 2.4 class reads them from its
// recording-time frame instead.
uint32_t CID3v2Read::ReadRecDateFormatted(wchar_t* buf, uint32_t bufLen)
{
    return FormatDateFromFrames(buf, bufLen);
}

uint32_t CID3v2Read::ReadRecTimeFormatted(wchar_t* buf, uint32_t bufLen)
{
    return FormatTimeFromFrames(buf, bufLen);
}

uint32_t CID3v2Read::ReadAlbum(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TAL", "TALB"));
}

uint32_t CID3v2Read::ReadSortAlbum(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TSA", "TSOA"));
}

uint32_t CID3v2Read::ReadAlbumArtist(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TP2", "TPE2"));
}

uint32_t CID3v2Read::ReadSortAlbumArtist(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TS2", "TSO2"));
}

uint32_t CID3v2Read::ReadTitle(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TT2", "TIT2"));
}

uint32_t CID3v2Read::ReadSortTitle(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TST", "TSOT"));
}

uint32_t CID3v2Read::ReadArtist(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TP1", "TPE1"));
}

uint32_t CID3v2Read::ReadSortArtist(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TSP", "TSOP"));
}

uint32_t CID3v2Read::ReadComposer(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TCM", "TCOM"));
}

uint32_t CID3v2Read::ReadSortComposer(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TSC", "TSOC"));
}

uint32_t CID3v2Read::ReadGuitarist(wchar_t* buf, uint32_t bufLen)
{
    return ReadTextFrameWithDescription(buf, bufLen, Id("TXX", "TXXX"), L"guitarist");
}

uint32_t CID3v2Read::ReadSortGuitarist(wchar_t* buf, uint32_t bufLen)
{
    return ReadTextFrameWithDescription(buf, bufLen, Id("TXX", "TXXX"), L"sort guitarist");
}

// Falls back to the second frame only when the first gives an empty text.
uint32_t CID3v2Read::ReadEncodingDevice(wchar_t* buf, uint32_t bufLen)
{
    const uint32_t n = ReadStandardTextFrame(buf, bufLen, Id("TSS", "TSSE"));
    return n > 0 ? n : ReadStandardTextFrame(buf, bufLen, Id("TEN", "TENC"));
}

uint32_t CID3v2Read::ReadBPM(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TBP", "TBPM"));
}

uint32_t CID3v2Read::ReadGrouping(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TT1", "TIT1"));
}

uint32_t CID3v2Read::ReadTrackNumber(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TRK", "TRCK"));
}

uint32_t CID3v2Read::ReadDiscNumber(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TPA", "TPOS"));
}

uint32_t CID3v2Read::ReadCompilation(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TCP", "TCMP"));
}

uint32_t CID3v2Read::ReadGenre(wchar_t* buf, uint32_t bufLen)
{
    // The frame text is read into buf and translated there; the length returned is the translated
    // one.
    ReadStandardTextFrame(buf, bufLen, Id("TCO", "TCON"));
    return TranslateGenreIndex(buf, bufLen);
}

uint32_t CID3v2Read::ReadRecYear(wchar_t* buf, uint32_t bufLen)
{
    // Later versions may give the year only in the recording time.
    const uint32_t n = ReadStandardTextFrame(buf, bufLen, Id("TYE", "TYER"));
    // Three-character ids have no TDRC frame, so there is no fallback for them.
    return n > 0 || IdLength() == 3 ? n : ReadStandardTextFrame(buf, bufLen, "TDRC");
}

uint32_t CID3v2Read::ReadRecDate(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TDA", "TDAT"));
}

uint32_t CID3v2Read::ReadRecTime(wchar_t* buf, uint32_t bufLen)
{
    return ReadStandardTextFrame(buf, bufLen, Id("TIM", "TIME"));
}

// ---------------------------------------------------------------------------
// CID3v2_3Read

CID3v2_3Read::CID3v2_3Read()
{
    // Four-character frame ids; the 2.4 class builds on this one and keeps the value.
    m_frameIdLength = 4;
}

CID3v2_3Read::~CID3v2_3Read() = default;

// In this version the extended header size is a plain 4-byte big-endian number that does not
// include the size field.
bool CID3v2_3Read::ReadID3v2Header()
{
    if (!CID3v2Read::ReadID3v2Header())
        return false;
    if ((m_flags & 0x40) != 0)
    {
        // Extended header: its size (not counting the size field itself),
        // then that many bytes.
        if (m_framesStart + 4 > m_framesEnd)
        {
            // A tag too short for the size field is treated as having no frames.
            m_framesStart = m_framesEnd;
            return true;
        }
        Seek(m_framesStart, SEEK_SET);
        const int64_t size = ReadData(4);
        // The frames start is clamped so a large size cannot move it past the frames end.
        m_framesStart = std::min(m_framesStart + 4 + size, m_framesEnd);
    }
    return true;
}

bool CID3v2_3Read::FindFrame(const char* id, bool fromStart)
{
    // Only unsynchronised tags are not read (the 0x40 flag announces an
    // extended header here).
    if ((m_flags & 0x80) != 0)
        return false;
    return WalkToFrame(id, fromStart);
}

// The MIME type is always a single-byte terminated text, hence encoding 0 for it; the description
// that follows uses the frame's encoding.
uint32_t CID3v2_3Read::ReadAttachedPictureFrame(unsigned char* buf, uint32_t bufLen, eID3v2PictureType type)
{
    if (buf != nullptr && bufLen > 0)
        std::memset(buf, 0, bufLen);
    bool fromStart = true;
    while (FindFrame("APIC", fromStart))
    {
        fromStart = false;
        FrameHeader header;
        if (!ReadFrameHeader(header))
            return 0;
        // Encoding, MIME type, picture type, description, picture.
        uint8_t encoding = 0;
        uint8_t pictureType = 0;
        if (header.formatFlags == 0 && Read(&encoding, 1) == 1 && SkipTerminatedText(0, header.bodyEnd) &&
            Tell() < header.bodyEnd && Read(&pictureType, 1) == 1 &&
            (type == kID3v2PictureAny || pictureType == static_cast<uint8_t>(type)) &&
            SkipTerminatedText(encoding, header.bodyEnd))
        {
            const int64_t size = header.bodyEnd - Tell();
            if (size > 0 && size <= static_cast<int64_t>(kMaxPictureSize))
                return ReadPictureBytes(buf, bufLen, header.bodyEnd);
        }
        Seek(header.bodyEnd, SEEK_SET);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// CID3v2_4Read

CID3v2_4Read::CID3v2_4Read() = default;
CID3v2_4Read::~CID3v2_4Read() = default;

bool CID3v2_4Read::ReadID3v2Header()
{
    if (!CID3v2Read::ReadID3v2Header())
        return false;
    // A footer follows the frames and is not counted in the tag size.
    if ((m_flags & 0x40) != 0)
    {
        // Extended header: its whole size, the size field included, as a
        // sync-safe integer.
        uint8_t size[4];
        if (m_framesStart + 4 > m_framesEnd || Seek(m_framesStart, SEEK_SET) != m_framesStart ||
            Read(size, 4) != 4)
        {
            m_framesStart = m_framesEnd;
            return true;
        }
        // At least 4, so the frames start always moves past the size field even when it claims
        // less.
        const int64_t extendedSize = std::max<int64_t>(DecodeSize4x7bit(size), 4);
        m_framesStart = std::min(m_framesStart + extendedSize, m_framesEnd);
    }
    return true;
}

uint32_t CID3v2_4Read::DecodeFrameSize(const uint8_t* sizeBytes) const
{
    // Frame sizes are sync-safe integers.
    return DecodeSize4x7bit(sizeBytes);
}

// Uses the same flag rule as 2.3.
bool CID3v2_4Read::FindFrame(const char* id, bool fromStart)
{
    return CID3v2_3Read::FindFrame(id, fromStart);
}

uint32_t CID3v2_4Read::ReadRecDateFormatted(wchar_t* buf, uint32_t bufLen)
{
    // TDRC: "YYYY-MM-DDThh:mm:ss" or any leading part of it.
    wchar_t stamp[24];
    // The buffer holds 23 characters, more than a full timestamp needs.
    const uint32_t length = ReadStandardTextFrame(stamp, 24, "TDRC");
    wchar_t date[] = L"    -  -  ";
    // Each part is copied only when the stamp reaches it: a "YYYY-MM" stamp of length 7 fills year
    // and month and leaves the day as spaces.
    if (length > 3)
        std::wmemcpy(date, stamp, 4);
    if (length > 6)
        std::wmemcpy(date + 5, stamp + 5, 2);
    if (length > 9)
        std::wmemcpy(date + 8, stamp + 8, 2);
    return CopyWide(date, 10, buf, bufLen);
}

uint32_t CID3v2_4Read::ReadRecTimeFormatted(wchar_t* buf, uint32_t bufLen)
{
    wchar_t stamp[24];
    const uint32_t length = ReadStandardTextFrame(stamp, 24, "TDRC");
    wchar_t time[] = L"  :  :  ";
    // Hours, minutes and seconds sit at offsets 11, 14 and 17: a stamp "YYYY-MM-DDThh:mm" of
    // length 16 fills hours and minutes and leaves seconds as spaces.
    if (length > 12)
        std::wmemcpy(time, stamp + 11, 2);
    if (length > 15)
        std::wmemcpy(time + 3, stamp + 14, 2);
    if (length > 18)
        std::wmemcpy(time + 6, stamp + 17, 2);
    return CopyWide(time, 8, buf, bufLen);
}
