#pragma once

// Picture files made byte by byte, for the tests and the benchmark of the
// picture decoder (CZJEImageLoader): GIFs of given images and LZW data, PNGs
// of zeros of a given header, JPEGs that state another size than the one
// they were coded at, and JPEGs and PNGs of given rows (pictures like
// photographs among them). Among them are the decoder's worst inputs:
// pictures that state a size their data cannot fill, pictures that fill a
// large size from as little data as their format allows, and a JPEG whose
// scan repeats thousands of times.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace vxtest::pictures
{
using Bytes = std::vector<uint8_t>;

// The colours of the global table of every GIF of GifFile, by index.
inline const juce::Colour kGifColours[4] = {juce::Colour(255, 0, 0), juce::Colour(0, 255, 0),
                                            juce::Colour(0, 0, 255), juce::Colour(255, 255, 255)};

// Codes packed as a GIF's LZW data is: each from the lowest free bit up.
class LzwPacker
{
public:
    void Put(int code, int size)
    {
        m_bits |= static_cast<uint32_t>(code) << m_count;
        m_count += size;
        for (; m_count >= 8; m_count -= 8, m_bits >>= 8)
            m_bytes.push_back(static_cast<uint8_t>(m_bits & 0xFF));
    }

    Bytes Finish()
    {
        if (m_count > 0)
            m_bytes.push_back(static_cast<uint8_t>(m_bits & 0xFF));
        m_bits = 0;
        m_count = 0;
        return std::move(m_bytes);
    }

private:
    Bytes m_bytes;
    uint32_t m_bits = 0;
    int m_count = 0;
};

// LZW data (minimum code size 2) of `pixels` pixels of colour 0 in the fewest
// bytes: after the first, each code stands for the string the table has just
// taken in (one pixel longer than the one before), and once the table is full
// every code stands for its longest string, some 4,000 pixels in 12 bits.
inline Bytes LongestRunsLzw(uint64_t pixels)
{
    constexpr int kClear = 4;
    constexpr int kEnd = 5;
    LzwPacker lzw;
    int size = 3;
    lzw.Put(kClear, size);
    lzw.Put(0, size);
    uint64_t given = 1;
    uint64_t length = 1; // of the last code's string
    int next = kEnd + 1;
    while (given < pixels)
    {
        if (next < 4096)
        {
            lzw.Put(next, size);
            ++length;
            if (++next == (1 << size) && size < 12)
                ++size;
        }
        else
        {
            lzw.Put(4095, size);
        }
        given += length;
    }
    lzw.Put(kEnd, size);
    return lzw.Finish();
}

// One image of a GIF: where it lies on the screen, how its rows are stored,
// the colour a graphic control extension before it makes transparent (none
// when negative) and its LZW data (minimum code size 2).
struct GifImage
{
    int left;
    int top;
    int width;
    int height;
    bool interlaced;
    int transparent;
    Bytes lzw;
};

// A GIF89a with a screen of the given size, a global table of kGifColours, the
// images and the trailer.
inline Bytes GifFile(int screenWidth, int screenHeight, const std::vector<GifImage>& images)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&gif](int v)
    {
        gif.push_back(static_cast<uint8_t>(v & 0xFF));
        gif.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    put16(screenWidth);
    put16(screenHeight);
    gif.insert(gif.end(), {0x81, 0, 0}); // a global table of 4 colours
    for (const juce::Colour& c : kGifColours)
        gif.insert(gif.end(), {c.getRed(), c.getGreen(), c.getBlue()});
    for (const GifImage& image : images)
    {
        if (image.transparent >= 0)
            gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(image.transparent), 0});
        gif.push_back(0x2C);
        put16(image.left);
        put16(image.top);
        put16(image.width);
        put16(image.height);
        gif.push_back(image.interlaced ? 0x40 : 0);
        gif.push_back(2); // minimum code size
        for (size_t at = 0; at < image.lzw.size(); at += 255)
        {
            const size_t n = std::min<size_t>(255, image.lzw.size() - at);
            gif.push_back(static_cast<uint8_t>(n));
            gif.insert(gif.end(), image.lzw.begin() + static_cast<long>(at),
                       image.lzw.begin() + static_cast<long>(at + n));
        }
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

// 52 bytes that once took the decoder more than ten seconds: a GIF whose
// screen is 4868 x 12033 pixels, with one image of 1 x 1 (colour 3
// transparent) whose LZW data gives ten pixels of colour 1.
inline Bytes HugeScreenGif()
{
    return GifFile(4868, 12033, {{0, 0, 1, 1, false, 3, {0x4C, 0x12, 0x11, 0x11, 0x51}}});
}

inline uint32_t PngCrc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBigEndian32(Bytes& bytes, uint32_t v)
{
    bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

inline void PutPngChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, PngCrc(png.data() + typeAt, png.size() - typeAt));
}

// A PNG of the given header (bits per sample, colour type) whose image data
// is `rows` rows of zeros, each with its filter byte, as small as deflate
// makes them: black, and transparent where the type has alpha. Fewer rows
// than the height make a file whose data ends early. Interlaced, the data is
// every row of the seven passes (rows is then the height).
inline Bytes PngOfZeros(uint32_t width, uint32_t height, int depth, int colourType, uint32_t rows,
                        bool interlaced = false)
{
    const int samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto rowBytes = [&](uint32_t columns)
    { return 1 + (uint64_t(columns) * static_cast<uint64_t>(samples * depth) + 7) / 8; };
    const Bytes row(rowBytes(width), 0);
    juce::MemoryOutputStream deflated;
    {
        juce::GZIPCompressorOutputStream zlib(deflated, 9);
        if (!interlaced)
        {
            for (uint32_t y = 0; y < rows; ++y)
                zlib.write(row.data(), row.size());
        }
        for (int pass = 0; interlaced && pass < 7; ++pass)
        {
            const uint32_t columns = PNG_PASS_COLS(width, pass);
            for (uint32_t y = 0; columns > 0 && y < PNG_PASS_ROWS(height, pass); ++y)
                zlib.write(row.data(), rowBytes(columns));
        }
    }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(),
                  {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, uint8_t(interlaced)});
    PutPngChunk(png, "IHDR", header);
    const auto* data = static_cast<const uint8_t*>(deflated.getData());
    PutPngChunk(png, "IDAT", Bytes(data, data + deflated.getDataSize()));
    PutPngChunk(png, "IEND", {});
    return png;
}

// The framework's JPEG of image (its best quality) made to state a size of
// width x height, with `extra` bytes of zeros added to its coded data, and
// made progressive when asked (its one scan then that of the first
// coefficient of each block), so that the decoder fills the stated size with
// what the data gives.
inline Bytes RestatedJpeg(const juce::Image& image, uint32_t width, uint32_t height, size_t extra,
                          bool progressive)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality(1.0f);
    format.writeImageToStream(image, out);
    const auto* data = static_cast<const uint8_t*>(out.getData());
    Bytes jpeg(data, data + out.getDataSize());
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;)
    {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0) // the frame header
        {
            jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<uint8_t>(height);
            jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<uint8_t>(width);
            if (progressive)
                jpeg[at + 1] = 0xC2;
        }
        if (marker == 0xDA) // the scan header: its last coefficient follows the components
        {
            if (progressive)
                jpeg[at + 5 + 2 * size_t(jpeg[at + 4]) + 1] = 0;
            break;
        }
        at += 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    jpeg.insert(jpeg.end() - 2, extra, 0); // before the end marker
    return jpeg;
}

// The bytes of a JPEG of width x height pixels at the given quality,
// baseline or progressive, whose rows (red, green and blue bytes for every
// pixel) row(y, bytes) writes; a restart marker after every `restartRows`
// rows of blocks when not 0.
template <typename RowMaker>
Bytes EncodeJpeg(uint32_t width, uint32_t height, int quality, bool progressive, RowMaker&& row,
                 int restartRows = 0)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.restart_in_rows = restartRows;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> bytes(size_t(width) * 3);
    while (info.next_scanline < height)
    {
        row(info.next_scanline, bytes.data());
        JSAMPROW rows[1] = {bytes.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(out, out + outSize);
    std::free(out);
    return jpeg;
}

// A progressive JPEG of width x height pixels of noise (every pixel random),
// at the given quality: the most coded data a picture of that size holds,
// decoded scan by scan.
inline Bytes ProgressiveNoiseJpeg(uint32_t width, uint32_t height, int quality)
{
    juce::Random random(20240613);
    return EncodeJpeg(width, height, quality, true,
                      [&random, width](uint32_t, uint8_t* row)
                      {
                          for (size_t i = 0; i < size_t(width) * 3; ++i)
                              row[i] = static_cast<uint8_t>(random.nextInt(256));
                      });
}

// The rows of a picture like a photograph: broad gradients of colour, with
// texture and a little noise over them, which a JPEG at quality 85 codes in
// some 1 bit a pixel (a 5,000 x 5,000 picture in 3 MB). Red, green and blue
// bytes for every pixel.
class PhotoRows
{
public:
    PhotoRows(uint32_t width, uint32_t height) : m_columns(size_t(width) * 3), m_rows(size_t(height) * 3)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const double u = double(x) / width;
            const double texture = 18.0 * std::sin(x * 0.05);
            m_columns[x * 3] = static_cast<int16_t>(110.0 + 80.0 * std::sin(u * 7.0) + texture);
            m_columns[x * 3 + 1] = static_cast<int16_t>(120.0 + 70.0 * std::sin(u * 3.0 + 1.0) - texture);
            m_columns[x * 3 + 2] = static_cast<int16_t>(130.0 + 60.0 * std::cos(u * 11.0 + 2.0) + texture);
        }
        for (uint32_t y = 0; y < height; ++y)
        {
            const double v = double(y) / height;
            for (int c = 0; c < 3; ++c)
                m_rows[y * 3 + size_t(c)] =
                    static_cast<int16_t>(40.0 * std::sin(v * (3.0 + 4.0 * c)) * std::cos(y * 0.07));
        }
        uint32_t noise = 12345;
        for (int8_t& n : m_noise)
        {
            noise = noise * 1103515245u + 12345u;
            n = static_cast<int8_t>(int((noise >> 16) & 15) - 8);
        }
    }

    void operator()(uint32_t y, uint8_t* row) const
    {
        const int16_t* column = m_columns.data();
        const int16_t* line = m_rows.data() + size_t(y) * 3;
        const int8_t* noise = m_noise.data();
        size_t n = (size_t(y) * 61) % m_noise.size();
        for (size_t i = 0, count = m_columns.size(); i < count; i += 3)
        {
            for (size_t c = 0; c < 3; ++c)
            {
                row[i + c] = static_cast<uint8_t>(std::clamp(column[i + c] + line[c] + noise[n], 0, 255));
                n = n + 1 == m_noise.size() ? 0 : n + 1;
            }
        }
    }

private:
    std::vector<int16_t> m_columns;
    std::vector<int16_t> m_rows;
    std::array<int8_t, 1021> m_noise{};
};

inline Bytes PhotoJpeg(uint32_t width, uint32_t height, bool progressive, int quality = 85)
{
    return EncodeJpeg(width, height, quality, progressive, PhotoRows(width, height));
}

// The bytes of a PNG of width x height pixels of the given colour type
// (PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_RGB_ALPHA) at 8 bits, interlaced or
// not, whose rows (red, green, blue and, with alpha, alpha bytes for every
// pixel) row(y, bytes) writes.
template <typename RowMaker>
Bytes EncodePng(uint32_t width, uint32_t height, int colourType, bool interlaced, RowMaker&& row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n)
        {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const size_t samples = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    std::vector<uint8_t> bytes(size_t(width) * samples);
    for (int pass = 0; pass < passes; ++pass)
    {
        for (uint32_t y = 0; y < height; ++y)
        {
            row(y, bytes.data());
            png_write_row(png, bytes.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The lengths of a JPEG's scans: each from its header to the next marker
// that is not a restart marker, in the order of the file, with where each
// begins.
inline std::vector<std::pair<size_t, size_t>> JpegScans(const Bytes& jpeg)
{
    std::vector<std::pair<size_t, size_t>> scans;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9;)
    {
        size_t end = at + 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
        if (jpeg[at + 1] == 0xDA)
        {
            while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 &&
                                              (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
                ++end;
            scans.emplace_back(at, end - at);
        }
        at = end;
    }
    return scans;
}

// The progressive JPEG with its smallest scan repeated `copies` times after
// itself (libjpeg decodes each copy again, and only warns of them): little
// data that takes long to decode, the scan passing over every block of its
// component each time.
inline Bytes RepeatedScanJpeg(const Bytes& jpeg, int copies)
{
    const auto scans = JpegScans(jpeg);
    const auto smallest = *std::min_element(scans.begin(), scans.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto scanBegin = jpeg.begin() + long(smallest.first);
    const auto scanEnd = scanBegin + long(smallest.second);
    Bytes repeated(jpeg.begin(), scanEnd);
    for (int i = 0; i < copies; ++i)
        repeated.insert(repeated.end(), scanBegin, scanEnd);
    repeated.insert(repeated.end(), scanEnd, jpeg.end());
    return repeated;
}

// A progressive JPEG of width x height pixels of one colour.
inline Bytes FlatProgressiveJpeg(uint32_t width, uint32_t height)
{
    return EncodeJpeg(width, height, 85, true,
                      [width](uint32_t, uint8_t* row)
                      { std::fill(row, row + size_t(width) * 3, uint8_t(90)); });
}
} // namespace vxtest::pictures
