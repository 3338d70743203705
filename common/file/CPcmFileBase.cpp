/*
 * Reads and writes the sample data of uncompressed PCM files through a byte buffer kept in the
 * file's own layout. The reader keeps the whole run of sample bytes (m_dataStart .. m_dataEnd) and
 * a window inside it. It tracks m_filePos as the file offset just past the buffered bytes, refills
 * only when less than a frame remains unread, decodes whole frames into the caller's buffers and
 * pads any shortfall with silence. The writer encodes frames into its buffer, flushes it when full
 * and counts flushed bytes in m_dataEnd; at close it pads odd data, runs the format's finish step,
 * then commits or discards the file. SetPcmData (reader) and OpenPcmFile (writer) must come before
 * any sample access.
 */
#include "common/file/CPcmFileBase.h"

#include "library/util/CPcmUtil.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

CPcmFileReadBase::CPcmFileReadBase() = default;
CPcmFileReadBase::~CPcmFileReadBase() = default;

void CPcmFileReadBase::ResetPcmData()
{
    m_layout = PcmSampleLayout();
    m_pcmBlockAlign = 0;
    m_dataStart = m_dataEnd = 0;
    m_windowStart = m_windowEnd = 0;
    m_bufFilled = m_bufPos = 0;
    m_filePos = 0;
    m_bPcmReadError = false;
    // Swapping with an empty vector releases the memory, which clear would keep; the next read
    // allocates the buffers again.
    std::vector<uint8_t>().swap(m_pcmBuffer);
    std::vector<int32_t>().swap(m_pcmScratch);
}

void CPcmFileReadBase::ClosePcmFile()
{
    if (IsFileOpen())
        Close();
    // The sample state is reset even when no file was open.
    ResetPcmData();
    GetMetaDataPtr()->ClearAll();
    GetMarkerPtr()->DeleteAll();
}

int64_t CPcmFileReadBase::PcmDataEnd(int64_t statedEnd, int64_t formEnd, int64_t fileSize)
{
    // The stated end stays when the file holds it, or when the outer chunk's end reaches it; only
    // an end past both is replaced by the file size. Example: statedEnd 1000, formEnd 1008,
    // fileSize 600 gives 1000, while formEnd 900 gives 600.
    if (statedEnd <= fileSize || formEnd >= statedEnd)
        return statedEnd;
    return fileSize;
}

bool CPcmFileReadBase::IsStreamedSize(int64_t size, int64_t align)
{
    // True when size is at or below one of the limits by fewer than align bytes, that is, the
    // largest whole-frame count that fits it. Example with align 6: 0x7FFFF000 is 2147479552, and
    // 357913258 frames are 2147479548 bytes, 4 below the limit, so true.
    for (const int64_t limit : {0x7FFFF000LL, 0x7F000000LL, 0x80000000LL})
        if (size <= limit && limit - size < align)
            return true;
    return false;
}

int64_t CPcmFileReadBase::RangeInOuterChunk(int64_t pos, uint32_t outerSize)
{
    // The 8 adds the outer chunk's id and size fields, which its size does not count; the end is
    // the lesser of that and the file size. Example: outerSize 1000 in a 700-byte file with pos
    // 100 gives 600, and a pos past the end gives 0.
    const int64_t end = std::min<int64_t>(8 + static_cast<int64_t>(outerSize), CBinaryFile64::GetFileSize());
    return std::max<int64_t>(0, end - pos);
}

void CPcmFileReadBase::SetPcmData(int64_t dataStart, int64_t dataEnd, const PcmSampleLayout& layout)
{
    m_layout = layout;
    m_pcmBlockAlign = layout.BlockAlign();
    m_dataStart = m_windowStart = dataStart;
    // An end before the start is raised to it, giving an empty window rather than a negative frame
    // count.
    m_dataEnd = m_windowEnd = std::max(dataStart, dataEnd);
    // The buffers are made at the first read: a song of many files keeps
    // them all open, and most are not read for a long time.
    std::vector<uint8_t>().swap(m_pcmBuffer);
    std::vector<int32_t>().swap(m_pcmScratch);
    // The seek also sets m_filePos and empties the buffer, so the first read starts at the
    // window's first byte.
    SeekToFile(m_windowStart);
}

void CPcmFileReadBase::ResumePcmRead()
{
    // m_filePos is where the file stood after the last refill, so the next read continues directly
    // behind the buffered bytes.
    Seek(m_filePos, SEEK_SET);
}

int64_t CPcmFileReadBase::GetNumSamples()
{
    if (m_pcmBlockAlign == 0 || m_windowEnd <= m_windowStart)
        return 0;
    // Integer division drops a partial last frame: 1001 bytes of 4-byte frames are 250 frames.
    return (m_windowEnd - m_windowStart) / m_pcmBlockAlign;
}

int64_t CPcmFileReadBase::GetCurSamplePosition()
{
    if (m_pcmBlockAlign == 0 || !IsFileOpen())
        return 0;
    // The position is that of the first unread buffered byte. Example: window start 44, align 4,
    // m_filePos 4140 and 1000 unread bytes give (4140 - 1000 - 44) / 4 = 774.
    return (m_filePos - (m_bufFilled - m_bufPos) - m_windowStart) / m_pcmBlockAlign;
}

int64_t CPcmFileReadBase::GetAbsStartSample()
{
    return m_pcmBlockAlign == 0 ? 0 : (m_windowStart - m_dataStart) / m_pcmBlockAlign;
}

void CPcmFileReadBase::SeekToFile(int64_t pos)
{
    Seek(pos, SEEK_SET);
    m_filePos = pos;
    // Emptying the buffer makes the next read refill from pos, and clearing the flag lets a read
    // after a short one try the file again.
    m_bufFilled = m_bufPos = 0;
    m_bPcmReadError = false;
}

void CPcmFileReadBase::SetCurSamplePosition(int64_t frame)
{
    if (!IsFileOpen() || m_pcmBlockAlign == 0)
        return;
    // The upper bound allows the position just past the last frame, where every read delivers
    // silence.
    frame = std::clamp<int64_t>(frame, 0, GetNumSamples());
    SeekToFile(m_windowStart + frame * m_pcmBlockAlign);
}

void CPcmFileReadBase::ExtractData(int64_t start, int64_t end)
{
    if (!IsFileOpen() || m_pcmBlockAlign == 0)
        return;
    const int64_t align = m_pcmBlockAlign;
    // Frames count the whole sample data, not the current window, so a new window may be wider
    // than the old one.
    const int64_t frames = (m_dataEnd - m_dataStart) / align;
    start = std::clamp<int64_t>(start, 0, frames);
    if (end < 0 || end > frames)
        end = frames;
    if (end < start)
        end = start;
    // Example: data at bytes 44..1046 with align 4 holds 250 frames; start 10 and end 20 give
    // bytes 84..124, and end -1 gives 84..1046, keeping the two bytes of the partial frame.
    m_windowStart = m_dataStart + start * align;
    // A window to the end keeps the bytes of a partial last frame, so a read
    // to the end is not taken for a short one.
    m_windowEnd = end == frames ? m_dataEnd : m_dataStart + end * align;
    SeekToFile(m_windowStart);
}

bool CPcmFileReadBase::FillPcmBuffer(bool* shortRead)
{
    if (m_pcmBuffer.empty())
    {
        const uint32_t align = std::max<uint32_t>(1, m_pcmBlockAlign);
        // The buffer holds a whole number of frames close to kBufferTarget bytes: align 6 gives
        // 10922 frames, 65532 bytes.
        const uint32_t bufferFrames = std::max<uint32_t>(1, kBufferTarget / align);
        m_pcmBuffer.assign(static_cast<size_t>(bufferFrames) * align, 0);
    }
    // A partial frame left by a short read stays at the front.
    const uint32_t left = m_bufFilled - m_bufPos;
    // Moving the unread tail to offset 0 lets the new bytes follow it directly, so a frame split
    // between two fills decodes whole.
    if (left > 0 && m_bufPos > 0)
        std::memmove(m_pcmBuffer.data(), m_pcmBuffer.data() + m_bufPos, left);
    m_bufFilled = left;
    m_bufPos = 0;
    // Nothing is read at or past the window end; this is where reads stop at the window rather
    // than at the end of the data.
    if (m_filePos >= m_windowEnd)
        return false;
    // The request is the lesser of the bytes left in the window and the free space behind the
    // tail, so no read crosses the window end.
    const uint32_t want =
        static_cast<uint32_t>(std::min<int64_t>(m_windowEnd - m_filePos, m_pcmBuffer.size() - left));
    const int got = Read(m_pcmBuffer.data() + left, want);
    if (got > 0)
    {
        m_bufFilled += static_cast<uint32_t>(got);
        m_filePos += got;
    }
    // Fewer bytes than asked means the file ended before the window did, and shortRead keeps the
    // caller from asking again; a negative result counts as zero bytes.
    if (static_cast<uint32_t>(std::max(got, 0)) < want)
    {
        m_bPcmReadError = true;
        *shortRead = true;
    }
    // Any bytes received count as success, even on a short read, so the caller decodes them before
    // stopping.
    return got > 0;
}

uint32_t CPcmFileReadBase::ReadAudioData(int32_t** dst, uint32_t n, uint32_t dstOffset)
{
    if (dst == nullptr)
        return 0;
    const uint16_t align = m_pcmBlockAlign;
    if (!IsFileOpen() || align == 0)
    {
        // Without a file or layout, the whole request becomes silence and 0 frames are reported.
        CPcmUtil::FillSilence(dst, n, GetNumChannels(), dstOffset);
        return 0;
    }
    const uint16_t channels = m_layout.channels;
    uint32_t done = 0;
    bool shortRead = false;
    while (done < n)
    {
        const uint32_t unread = m_bufFilled - m_bufPos;
        // Decoding starts only with at least one whole frame buffered; fewer bytes lead to a
        // refill.
        if (unread >= align)
        {
            // As many frames as both the request and the buffer hold are decoded in one call,
            // landing at dstOffset + done in each channel.
            const uint32_t frames = std::min(n - done, unread / align);
            const uint8_t* bytes = m_pcmBuffer.data() + m_bufPos;
            if (m_layout.bigEndian)
                CPcmUtil::DecodeStreamMsb1(bytes, dst, frames, channels, m_layout.bits, dstOffset + done);
            else
                CPcmUtil::DecodeStreamLsb1(bytes, dst, frames, channels, m_layout.bits, dstOffset + done);
            m_bufPos += frames * align;
            done += frames;
            continue;
        }
        // After a short read, the loop ends once the last whole frames are used, so the partial
        // frame left over is never decoded.
        if (shortRead || !FillPcmBuffer(&shortRead))
            break;
    }
    // The missing frames become silence, so dst always receives n frames while the return value
    // counts the real ones.
    if (done < n)
        CPcmUtil::FillSilence(dst, n - done, channels, dstOffset + done);
    return done;
}

uint32_t CPcmFileReadBase::ReadAudioData(float** dst, uint32_t n, uint32_t dstOffset)
{
    if (dst == nullptr)
        return 0;
    if (!IsFileOpen() || m_pcmBlockAlign == 0)
    {
        CPcmUtil::FillSilence(dst, n, GetNumChannels(), dstOffset);
        return 0;
    }
    if (m_pcmScratch.empty())
        m_pcmScratch.assign(static_cast<size_t>(kScratchFrames) * std::max<uint16_t>(1, m_layout.channels),
                            0);
    const uint16_t channels = m_layout.channels;
    // A mono file gives both entries the same block, and only the first is used for one channel.
    int32_t* scratch[2] = {m_pcmScratch.data(), m_pcmScratch.data() + (channels > 1 ? kScratchFrames : 0)};
    uint32_t done = 0;
    while (done < n)
    {
        const uint32_t want = std::min(n - done, kScratchFrames);
        // The integer read pads its own shortfall in scratch with silence; only got frames are
        // copied out below.
        const uint32_t got = ReadAudioData(scratch, want, 0);
        for (uint16_t c = 0; c < channels; ++c)
        {
            // A null channel buffer is skipped, though that channel was still decoded into
            // scratch.
            if (dst[c] == nullptr)
                continue;
            if (m_layout.floatSamples)
            {
                // Float files decode to float bit patterns already, so they are copied unchanged.
                std::memcpy(dst[c] + dstOffset + done, scratch[c], static_cast<size_t>(got) * sizeof(float));
            }
            else
            {
                int32_t* in[1] = {scratch[c]};
                float* out[1] = {dst[c]};
                CPcmUtil::SignedIntToFloat(in, out, got, 1, 0, dstOffset + done);
            }
        }
        done += got;
        // A short batch means the window ended or the file was cut; the remainder becomes silence
        // below.
        if (got < want)
            break;
    }
    if (done < n)
        CPcmUtil::FillSilence(dst, n - done, channels, dstOffset + done);
    return done;
}

// ---------------------------------------------------------------------------

CPcmFileWriteBase::CPcmFileWriteBase(uint64_t maxDataBytes)
    : m_dataBytesCeiling(maxDataBytes), m_maxDataBytes(maxDataBytes)
{
}

CPcmFileWriteBase::~CPcmFileWriteBase() = default;

void CPcmFileWriteBase::ResetPcmData()
{
    m_layout = PcmSampleLayout();
    m_pcmBlockAlign = 0;
    m_dataStart = m_dataEnd = 0;
    m_bufFilled = 0;
    std::vector<uint8_t>().swap(m_pcmBuffer);
    std::vector<int32_t>().swap(m_pcmScratch);
}

int CPcmFileWriteBase::OpenPcmFile(const wchar_t* path, const PcmSampleLayout& layout, int64_t dataStart,
                                   const std::function<bool()>& writeHeader)
{
    // The previous state is dropped first, so every failed open leaves the writer empty.
    ResetPcmData();
    // A zero block align (no channels, or fewer than 8 bits) is refused before the file is opened.
    if (path == nullptr || layout.BlockAlign() == 0 || Open(path) == -1)
        return kAudioFileCannotOpen;
    m_layout = layout;
    m_pcmBlockAlign = layout.BlockAlign();
    const uint32_t bufferFrames = std::max<uint32_t>(1, kBufferTarget / m_pcmBlockAlign);
    m_pcmBuffer.assign(static_cast<size_t>(bufferFrames) * m_pcmBlockAlign, 0);
    m_pcmScratch.assign(static_cast<size_t>(kScratchFrames) * layout.channels, 0);
    // Start and end coincide, so GetPcmDataBytes is 0 while writeHeader runs.
    m_dataStart = m_dataEnd = dataStart;
    if (!writeHeader())
    {
        // Discard replaces Close here, as in ClosePcmFile's failure path, so a failed header is
        // not committed.
        Discard();
        ResetPcmData();
        return kAudioFileCannotOpen;
    }
    return kAudioFileOpened;
}

bool CPcmFileWriteBase::FlushPcmBuffer()
{
    // With nothing buffered, the result still reports an earlier write failure, so a close after
    // one fails.
    if (m_bufFilled == 0)
        return !WriteFailed();
    const int written = Write(m_pcmBuffer.data(), m_bufFilled);
    if (written != static_cast<int>(m_bufFilled))
        return false;
    // m_dataEnd advances only after the whole buffer was written; a partial write leaves it and
    // m_bufFilled unchanged.
    m_dataEnd += m_bufFilled;
    m_bufFilled = 0;
    return true;
}

bool CPcmFileWriteBase::ClosePcmFile(const std::function<bool()>& finish)
{
    if (!IsFileOpen())
    {
        ResetPcmData();
        return false;
    }
    bool ok = FlushPcmBuffer();
    // RIFF and IFF pad a chunk body of odd length to an even one; the sample
    // data's chunk is odd exactly when the samples are.
    if (ok && ((m_dataEnd - m_dataStart) & 1) != 0)
    {
        const uint8_t pad = 0;
        // The pad goes right after the last sample byte and is not counted in m_dataEnd. Example:
        // 3 frames of 24-bit mono are 9 bytes, so one zero byte follows.
        ok = Seek(m_dataEnd, SEEK_SET) == m_dataEnd && Write(&pad, 1) == 1;
    }
    // finish runs only after the samples and the pad were written.
    ok = ok && finish();
    if (ok)
        ok = Close() == 0;
    else
        Discard();
    ResetPcmData();
    return ok;
}

int64_t CPcmFileWriteBase::GetCurSamplePosition()
{
    if (!IsFileOpen() || m_pcmBlockAlign == 0)
        return 0;
    // Buffered bytes count, so unflushed frames are included: 8192 bytes flushed and 400 buffered
    // at align 4 give 2148.
    return (m_dataEnd - m_dataStart + m_bufFilled) / m_pcmBlockAlign;
}

uint32_t CPcmFileWriteBase::WriteAudioData(int32_t** src, uint32_t n)
{
    const uint16_t align = m_pcmBlockAlign;
    if (!IsFileOpen() || WriteFailed() || src == nullptr || align == 0 || m_pcmBuffer.empty())
        return 0;
    // Take only the frames that keep the sample data within the limit.
    const uint64_t taken = static_cast<uint64_t>(m_dataEnd - m_dataStart) + m_bufFilled;
    // Example: limit 1000 with 990 bytes taken and align 4 leaves 2 frames; at or past the limit
    // nothing is taken.
    const uint64_t room = taken >= m_maxDataBytes ? 0 : (m_maxDataBytes - taken) / align;
    const uint32_t todo = static_cast<uint32_t>(std::min<uint64_t>(n, room));
    const uint32_t capacity = static_cast<uint32_t>(m_pcmBuffer.size());

    uint32_t done = 0;
    while (done < todo)
    {
        // Since capacity is a multiple of align and m_bufFilled advances by whole frames, each
        // pass fills the free space exactly.
        const uint32_t frames = std::min(todo - done, (capacity - m_bufFilled) / align);
        uint8_t* bytes = m_pcmBuffer.data() + m_bufFilled;
        // done is passed as the source frame offset, so each pass encodes the next frames of the
        // caller's buffers.
        if (m_layout.bigEndian)
            CPcmUtil::EncodeStreamMsb1(src, bytes, frames, m_layout.channels, m_layout.bits, done);
        else
            CPcmUtil::EncodeStreamLsb1(src, bytes, frames, m_layout.channels, m_layout.bits, done);
        m_bufFilled += frames * align;
        done += frames;
        if (m_bufFilled == capacity)
        {
            const uint32_t buffered = m_bufFilled / align;
            // On a failed flush, the buffered frames never reached the file, so they are
            // subtracted from the count. Example: done 20000 with 16384 buffered returns 3616.
            if (!FlushPcmBuffer())
                return done - std::min(done, buffered);
        }
    }
    return done;
}

uint32_t CPcmFileWriteBase::WriteAudioData(float** src, uint32_t n)
{
    if (!IsFileOpen() || src == nullptr || m_pcmScratch.empty())
        return 0;
    const uint16_t channels = m_layout.channels;
    int32_t* scratch[2] = {m_pcmScratch.data(), m_pcmScratch.data() + (channels > 1 ? kScratchFrames : 0)};
    uint32_t done = 0;
    while (done < n)
    {
        const uint32_t frames = std::min(n - done, kScratchFrames);
        // The float bit patterns are copied into the integer scratch so that the integer writer
        // stores them unchanged.
        if (m_layout.floatSamples)
        {
            for (uint16_t c = 0; c < channels; ++c)
                std::memcpy(scratch[c], src[c] + done, static_cast<size_t>(frames) * sizeof(float));
        }
        else
        {
            // Conversion reads src from frame offset done and writes scratch from 0.
            CPcmUtil::FloatToSignedInt(src, scratch, frames, channels, done, 0);
        }
        const uint32_t written = WriteAudioData(scratch, frames);
        done += written;
        // A short integer write (size limit or failed flush) ends the loop, and done counts only
        // frames the file took.
        if (written < frames)
            break;
    }
    return done;
}
