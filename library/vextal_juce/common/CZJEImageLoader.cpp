#include "library/vextal_juce/common/CZJEImageLoader.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <sys/mman.h>

namespace
{
// The framework's pixels are in memory blue, green, red (and alpha), which the
// decoders below write directly.
static_assert(juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                  juce::PixelARGB::indexA == 3,
              "ARGB pixels are stored as blue, green, red, alpha");
static_assert(juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
              "RGB pixels are stored as blue, green, red");

// Whether a picture of width x height is decoded from data that can fill at
// most mostPixels of it.
bool SizeAllowed(uint32_t width, uint32_t height, uint64_t mostPixels)
{
    const uint64_t pixels = uint64_t(width) * height;
    return width >= 1 && height >= 1 && width <= CZJEImageLoader::kMaxSide &&
           height <= CZJEImageLoader::kMaxSide && pixels <= CZJEImageLoader::kMaxPixels &&
           pixels <= std::max(mostPixels, CZJEImageLoader::kMaxPixelsWhateverTheData);
}

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t n)
{
    return size >= n && std::memcmp(data, signature, n) == 0;
}

// A picture of width x height (transparent black when cleared) whose memory
// the system fills in huge pages (2 MB) where it allows them. The first write
// to each page of fresh memory stops the program while the system finds the
// page and clears it: a picture of 64 MB in pages of 4 KB took 16,384 such
// stops, some half a second on a loaded virtual machine, and a fraction of
// that in huge pages. Only the huge pages that lie whole in the picture's
// memory are asked for.
juce::Image NewPicture(juce::Image::PixelFormat format, uint32_t width, uint32_t height, bool clear)
{
    juce::Image image(format, static_cast<int>(width), static_cast<int>(height), clear);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(bitmap.data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bitmap.data) + bitmap.size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    return image;
}

// Straight (not premultiplied) alpha made premultiplied, row by row.
void Premultiply(const juce::Image::BitmapData& bitmap)
{
    for (int y = 0; y < bitmap.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*>(bitmap.getLinePointer(y));
        for (int x = 0; x < bitmap.width; ++x)
            pixel[x].premultiply();
    }
}

// The most pixels a PNG's data can fill. Deflate gives at most 1032 bytes for
// one of its own (a 258-byte copy in two one-bit codes), and a picture of
// width x height holds at least width x height x bits per pixel / 8 bytes
// once inflated, however its rows are filtered or interlaced. The header
// (IHDR, the first chunk, which libpng has checked) states the bits.
uint64_t MostPngPixels(const uint8_t* data, size_t size)
{
    constexpr size_t kHeaderAt = 16;
    const uint8_t depth = data[kHeaderAt + 8];
    const uint8_t colourType = data[kHeaderAt + 9];
    const uint64_t samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return uint64_t(size) * 1032 * 8 / std::max<uint64_t>(1, samples * depth);
}

// PNG through libpng's simplified interface, which keeps its error handling to
// itself (the framework's own PNG loader crashes on damaged files), decoded
// into the picture's rows.
juce::Image DecodePng(const uint8_t* data, size_t size)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0)
        return {};
    if (!SizeAllowed(png.width, png.height, MostPngPixels(data, size)))
    {
        png_image_free(&png);
        return {};
    }
    png.format = PNG_FORMAT_BGRA;
    juce::Image image = NewPicture(juce::Image::ARGB, png.width, png.height, false);
    {
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
        if (png_image_finish_read(&png, nullptr, bitmap.data, bitmap.lineStride, nullptr) == 0)
            return {};
        Premultiply(bitmap);
    }
    return image;
}

// JPEG through libjpeg with an error handler that leaves the decoder (the
// framework's handler returns into libjpeg, which then crashes on damaged
// files). Only plain C objects live between setjmp and longjmp.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}

// What a JPEG's header states: the picture's size, and how many bytes follow
// it, which hold the coded picture.
struct JpegHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    size_t codedBytes = 0;
};

// Rows of width x height pixels to decode a JPEG into, each stride bytes after
// the one before: blue, green and red bytes for every pixel.
struct JpegRows
{
    uint8_t* first;
    size_t stride;
    uint32_t width;
    uint32_t height;
};

// Reads the header into header and, when rows is not null, decodes the picture
// into them. False on any decoding error, or when the picture is not the size
// of the rows.
bool RunJpeg(const uint8_t* data, size_t size, JpegHeader& header, const JpegRows* rows)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    header.width = info.image_width;
    header.height = info.image_height;
    header.codedBytes = info.src->bytes_in_buffer;
    if (rows == nullptr)
    {
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (info.output_width != rows->width || info.output_height != rows->height || info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rows->first + size_t(info.output_scanline) * rows->stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The most pixels a JPEG's coded data can fill. Every 8 x 8 block of the
// picture's full-resolution component takes at least one bit of it (the code
// of the block's first coefficient, alone in the first scan of a progressive
// file), so each byte fills at most 512 pixels. (An arithmetic-coded file may
// take less, and is refused beyond that: such files are rare.)
uint64_t MostJpegPixels(const JpegHeader& header)
{
    return uint64_t(header.codedBytes) * 512;
}

// JPEG decoded into the picture's rows.
juce::Image DecodeJpeg(const uint8_t* data, size_t size)
{
    JpegHeader header;
    if (!RunJpeg(data, size, header, nullptr) ||
        !SizeAllowed(header.width, header.height, MostJpegPixels(header)))
        return {};
    juce::Image image = NewPicture(juce::Image::RGB, header.width, header.height, false);
    {
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        const JpegRows rows{bitmap.data, size_t(bitmap.lineStride), header.width, header.height};
        if (!RunJpeg(data, size, header, &rows))
            return {};
    }
    return image;
}

// GIF: the first image of the file on a canvas of the logical screen size,
// with the transparent colour of its graphic control extension. Every read is
// checked against the data (the framework's GIF loader reads out of bounds on
// damaged files).
class GifReader
{
public:
    GifReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    juce::Image Decode()
    {
        uint8_t screen[7];
        if (!Skip(6) || !Read(screen, 7))
            return {};
        const uint32_t width = LittleEndian16(screen);
        const uint32_t height = LittleEndian16(screen + 2);
        std::vector<uint8_t> globalTable;
        if ((screen[4] & 0x80) != 0 && !ReadTable(screen[4], globalTable))
            return {};

        int transparent = -1;
        std::vector<uint8_t> block;
        for (;;)
        {
            uint8_t introducer = 0;
            if (!Read(&introducer, 1))
                return {};
            if (introducer == 0x21) // extension
            {
                uint8_t label = 0;
                if (!Read(&label, 1))
                    return {};
                block.clear();
                if (!ReadSubBlocks(block))
                    return {};
                if (label == 0xF9 && block.size() >= 4)
                    transparent = (block[0] & 1) != 0 ? block[3] : -1;
            }
            else if (introducer == 0x2C) // image
            {
                return DecodeImage(width, height, globalTable, transparent);
            }
            else
            {
                return {}; // the trailer or anything else before an image
            }
        }
    }

private:
    bool Read(uint8_t* dst, size_t n)
    {
        if (n > m_size - m_pos)
            return false;
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    bool Skip(size_t n)
    {
        if (n > m_size - m_pos)
            return false;
        m_pos += n;
        return true;
    }

    bool ReadTable(uint8_t packed, std::vector<uint8_t>& table)
    {
        table.resize(size_t(3) << ((packed & 7) + 1));
        return Read(table.data(), table.size());
    }

    bool ReadSubBlocks(std::vector<uint8_t>& out)
    {
        for (;;)
        {
            uint8_t n = 0;
            if (!Read(&n, 1))
                return false;
            if (n == 0)
                return true;
            const size_t at = out.size();
            out.resize(at + n);
            if (!Read(out.data() + at, n))
                return false;
        }
    }

    // Where an image lies on the screen.
    struct Frame
    {
        uint32_t left;
        uint32_t top;
        uint32_t width;
        uint32_t height;
        bool interlaced;
    };

    static uint32_t LittleEndian16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

    // The most pixels an image's LZW data can fill: each code gives at most
    // 4096 of them (the longest string of a table of 4096) and takes at least
    // minimumCodeSize + 1 bits.
    static uint64_t MostLzwPixels(size_t bytes, int minimumCodeSize)
    {
        return uint64_t(bytes) * 8 / uint64_t(minimumCodeSize + 1) * 4096;
    }

    // The image after its introducer, on a screen of width x height; refused
    // when the screen or the image is larger than its data can fill.
    juce::Image DecodeImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& globalTable,
                            int transparent)
    {
        uint8_t descriptor[9];
        if (!Read(descriptor, 9))
            return {};
        const Frame frame{LittleEndian16(descriptor), LittleEndian16(descriptor + 2),
                          LittleEndian16(descriptor + 4), LittleEndian16(descriptor + 6),
                          (descriptor[8] & 0x40) != 0};
        std::vector<uint8_t> localTable;
        if ((descriptor[8] & 0x80) != 0 && !ReadTable(descriptor[8], localTable))
            return {};
        const std::vector<uint8_t>& table = localTable.empty() ? globalTable : localTable;
        uint8_t minimumCodeSize = 0;
        std::vector<uint8_t> compressed;
        if (table.empty() || !Read(&minimumCodeSize, 1) || minimumCodeSize < 2 || minimumCodeSize > 11 ||
            !ReadSubBlocks(compressed))
            return {};
        const uint64_t mostPixels = MostLzwPixels(compressed.size(), minimumCodeSize);
        if (!SizeAllowed(width, height, mostPixels) || !SizeAllowed(frame.width, frame.height, mostPixels))
            return {};
        std::vector<uint8_t> indices(size_t(frame.width) * frame.height, 0);
        if (!Lzw(compressed, minimumCodeSize, indices))
            return {};

        // Transparent where the image draws nothing.
        juce::Image image = NewPicture(juce::Image::ARGB, width, height, true);
        {
            const juce::Image::BitmapData screen(image, juce::Image::BitmapData::readWrite);
            Paint(indices, frame, table, transparent, screen);
        }
        return image;
    }

    // The pixel of each colour index: the table's colours opaque, the
    // transparent colour and indices past the table transparent.
    static std::array<juce::PixelARGB, 256> Pixels(const std::vector<uint8_t>& table, int transparent)
    {
        std::array<juce::PixelARGB, 256> pixels;
        pixels.fill(juce::PixelARGB(0, 0, 0, 0));
        for (size_t i = 0; i < table.size() / 3 && i < pixels.size(); ++i)
        {
            if (int(i) != transparent)
                pixels[i] = juce::PixelARGB(255, table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
        }
        return pixels;
    }

    // Paints an image's colour indices (its rows as stored) onto the screen,
    // but for those outside it.
    static void Paint(const std::vector<uint8_t>& indices, const Frame& frame,
                      const std::vector<uint8_t>& table, int transparent,
                      const juce::Image::BitmapData& screen)
    {
        const std::array<juce::PixelARGB, 256> pixels = Pixels(table, transparent);
        const uint32_t screenWidth = static_cast<uint32_t>(screen.width);
        const uint32_t shown = frame.left < screenWidth ? std::min(frame.width, screenWidth - frame.left) : 0;
        for (uint32_t row = 0; row < frame.height; ++row)
        {
            const uint32_t y = frame.top + (frame.interlaced ? InterlacedRow(row, frame.height) : row);
            if (y >= static_cast<uint32_t>(screen.height))
                continue;
            auto* line =
                reinterpret_cast<juce::PixelARGB*>(screen.getLinePointer(static_cast<int>(y))) + frame.left;
            const uint8_t* index = indices.data() + size_t(row) * frame.width;
            for (uint32_t x = 0; x < shown; ++x)
                line[x] = pixels[index[x]];
        }
    }

    // The image row that the n-th stored row of an interlaced image fills.
    static uint32_t InterlacedRow(uint32_t n, uint32_t height)
    {
        const uint32_t pass1 = (height + 7) / 8;
        const uint32_t pass2 = (height + 3) / 8;
        const uint32_t pass3 = (height + 1) / 4;
        if (n < pass1)
            return n * 8;
        n -= pass1;
        if (n < pass2)
            return 4 + n * 8;
        n -= pass2;
        if (n < pass3)
            return 2 + n * 4;
        n -= pass3;
        return 1 + n * 2;
    }

    // Decodes the LZW stream into out; pixels the stream does not reach stay 0.
    static bool Lzw(const std::vector<uint8_t>& in, int minimumCodeSize, std::vector<uint8_t>& out)
    {
        const int clear = 1 << minimumCodeSize;
        const int end = clear + 1;
        std::vector<uint16_t> prefix(4096);
        std::vector<uint8_t> suffix(4096);
        std::vector<uint8_t> stack(4097);
        for (int i = 0; i < clear; ++i)
            suffix[size_t(i)] = static_cast<uint8_t>(i);

        int codeSize = minimumCodeSize + 1;
        int next = end + 1;
        int previous = -1;
        uint8_t first = 0;
        size_t bitPos = 0;
        size_t written = 0;
        const size_t totalBits = in.size() * 8;
        while (written < out.size() && bitPos + size_t(codeSize) <= totalBits)
        {
            int code = 0;
            for (int b = 0; b < codeSize; ++b, ++bitPos)
                code |= ((in[bitPos >> 3] >> (bitPos & 7)) & 1) << b;
            if (code == clear)
            {
                codeSize = minimumCodeSize + 1;
                next = end + 1;
                previous = -1;
                continue;
            }
            if (code == end)
                break;
            if (previous < 0)
            {
                if (code >= clear)
                    return false;
                first = static_cast<uint8_t>(code);
                out[written++] = first;
                previous = code;
                continue;
            }
            int current = code;
            size_t depth = 0;
            if (code > next || code >= 4096)
                return false;
            if (code == next)
            {
                stack[depth++] = first;
                current = previous;
            }
            while (current >= clear)
            {
                if (depth >= stack.size() - 1)
                    return false;
                stack[depth++] = suffix[size_t(current)];
                current = prefix[size_t(current)];
            }
            first = static_cast<uint8_t>(current);
            stack[depth++] = first;
            while (depth > 0 && written < out.size())
                out[written++] = stack[--depth];
            if (next < 4096)
            {
                prefix[size_t(next)] = static_cast<uint16_t>(previous);
                suffix[size_t(next)] = first;
                ++next;
                if (next == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            previous = code;
        }
        return written > 0;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
} // namespace

juce::Image CZJEImageLoader::Decode(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(bytes, size);
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
        return DecodeJpeg(bytes, size);
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return GifReader(bytes, size).Decode();
    return {};
}
