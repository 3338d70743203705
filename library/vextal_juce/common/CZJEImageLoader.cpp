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
using ShouldStop = CZJEImageLoader::ShouldStop;

// The framework's pixels are in memory blue, green, red (and alpha), which the
// decoders below write directly.
static_assert(juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                  juce::PixelARGB::indexA == 3,
              "ARGB pixels are stored as blue, green, red, alpha");
static_assert(juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
              "RGB pixels are stored as blue, green, red");
static_assert(sizeof(juce::PixelARGB) == 4 && sizeof(juce::PixelRGB) == 3, "pixels are packed");

// What a decode was asked for: the largest side of the picture made (0: the
// picture's full size) and whom to ask whether to go on (none: always).
struct DecodeRequest
{
    uint32_t maxSide;
    const ShouldStop* shouldStop;

    bool Reduced() const { return maxSide != 0; }
    bool Stopped() const { return shouldStop != nullptr && (*shouldStop)(); }
};

// The largest picture a decode takes: on a side and in all.
struct PictureLimits
{
    uint32_t side;
    uint64_t pixels;
};

PictureLimits PictureLimitsFor(const DecodeRequest& request, uint64_t reducedPixels)
{
    if (request.Reduced())
        return {CZJEImageLoader::kMaxReducedSide, reducedPixels};
    return {CZJEImageLoader::kMaxSide, CZJEImageLoader::kMaxPixels};
}

// Whether a picture of width x height is decoded within limits from data that
// can fill at most mostPixels of it.
bool SizeAllowed(uint32_t width, uint32_t height, uint64_t mostPixels, const PictureLimits& limits)
{
    const uint64_t pixels = uint64_t(width) * height;
    return width >= 1 && height >= 1 && width <= limits.side && height <= limits.side &&
           pixels <= limits.pixels &&
           pixels <= std::max(mostPixels, CZJEImageLoader::kMaxPixelsWhateverTheData);
}

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t n)
{
    return size >= n && std::memcmp(data, signature, n) == 0;
}

// The whole number a picture of width x height is divided by so that neither
// side exceeds maxSide (1 at full size).
uint32_t PictureReductionFor(uint32_t width, uint32_t height, uint32_t maxSide)
{
    if (maxSide == 0)
        return 1;
    const uint32_t longer = std::max(width, height);
    return std::max<uint32_t>(1, (longer + maxSide - 1) / maxSide);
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

// Straight (not premultiplied) alpha made premultiplied; opaque pixels, most
// of most pictures, stay as they are.
void Premultiply(uint8_t* pixels, uint32_t count)
{
    auto* pixel = reinterpret_cast<juce::PixelARGB*>(pixels);
    for (uint32_t x = 0; x < count; ++x)
    {
        if (pixel[x].getAlpha() != 255)
            pixel[x].premultiply();
    }
}

// The picture a decoder makes, of a source picture of width x height. At full
// size (a reduction of 1) the decoder writes the picture's rows directly;
// reduced by n, each pixel of the picture is the mean of a box of n x n
// source pixels (fewer at the right and bottom edges), summed as the decoder
// adds its rows, so that the memory taken is that of the picture made
// whatever the source's size.
class PictureTarget
{
public:
    // False when the picture cannot be made. RGB pictures take blue, green
    // and red bytes, ARGB ones premultiplied blue, green, red and alpha.
    bool Make(juce::Image::PixelFormat format, uint32_t width, uint32_t height, uint32_t reduction,
              bool clear)
    {
        m_channels = format == juce::Image::RGB ? 3 : 4;
        m_sourceWidth = width;
        m_sourceHeight = height;
        m_reduction = reduction;
        m_width = (width + reduction - 1) / reduction;
        m_height = (height + reduction - 1) / reduction;
        m_image = NewPicture(format, m_width, m_height, clear || reduction > 1);
        if (!m_image.isValid())
            return false;
        const juce::Image::BitmapData bitmap(m_image, juce::Image::BitmapData::readWrite);
        m_data = bitmap.data;
        m_stride = static_cast<size_t>(bitmap.lineStride);
        if (reduction > 1)
            m_sums.assign(size_t(m_width) * m_height * m_channels, 0);
        return true;
    }

    uint32_t Reduction() const { return m_reduction; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    size_t Channels() const { return m_channels; }

    // At full size: row y of the picture.
    uint8_t* Row(uint32_t y) { return m_data + size_t(y) * m_stride; }

    // Reduced: adds count pixels of source row y, the i-th at x = firstX + i
    // x step (a power of two), in the picture's own layout.
    void Add(uint32_t y, uint32_t firstX, uint32_t step, const uint8_t* pixels, uint32_t count)
    {
        if (m_channels == 3)
            AddPixels<3>(y, firstX, step, pixels, count);
        else
            AddPixels<4>(y, firstX, step, pixels, count);
    }

    // The picture; reduced, the mean of each box.
    juce::Image Finish()
    {
        if (m_reduction > 1)
            Average();
        m_sums = {};
        return std::move(m_image);
    }

private:
    // Box by box: the pixels of each summed apart, then added to its sums.
    // The steps of a PNG's passes are powers of two.
    template <size_t Channels>
    void AddPixels(uint32_t y, uint32_t firstX, uint32_t step, const uint8_t* pixels, uint32_t count)
    {
        uint32_t* row = m_sums.data() + size_t(y / m_reduction) * m_width * Channels;
        const int stepShift = __builtin_ctz(step);
        uint32_t x = firstX;
        uint32_t box = x / m_reduction;
        uint32_t boxEnd = (box + 1) * m_reduction;
        for (uint32_t i = 0; i < count;)
        {
            const uint32_t inBox = std::min(count - i, ((boxEnd - x - 1) >> stepShift) + 1);
            uint32_t sums[Channels] = {};
            for (uint32_t k = 0; k < inBox; ++k, pixels += Channels)
            {
                for (size_t c = 0; c < Channels; ++c)
                    sums[c] += pixels[c];
            }
            uint32_t* sum = row + size_t(box) * Channels;
            for (size_t c = 0; c < Channels; ++c)
                sum[c] += sums[c];
            i += inBox;
            x += inBox << stepShift;
            if (x < boxEnd + m_reduction)
            {
                ++box;
                boxEnd += m_reduction;
            }
            else // a step longer than a box
            {
                box = x / m_reduction;
                boxEnd = (box + 1) * m_reduction;
            }
        }
    }

    // The boxes' sums made means: each box holds reduction x reduction
    // source pixels, fewer where the source ends.
    void Average()
    {
        for (uint32_t y = 0; y < m_height; ++y)
        {
            const uint32_t boxHeight = std::min(m_reduction, m_sourceHeight - y * m_reduction);
            const uint32_t* sum = m_sums.data() + size_t(y) * m_width * m_channels;
            uint8_t* pixel = Row(y);
            for (uint32_t x = 0; x < m_width; ++x)
            {
                const uint32_t boxWidth = std::min(m_reduction, m_sourceWidth - x * m_reduction);
                const uint32_t count = boxWidth * boxHeight;
                for (size_t c = 0; c < m_channels; ++c)
                    pixel[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
                sum += m_channels;
                pixel += m_channels;
            }
        }
    }

    juce::Image m_image;
    uint8_t* m_data = nullptr;
    size_t m_stride = 0;
    size_t m_channels = 4;
    uint32_t m_sourceWidth = 0;
    uint32_t m_sourceHeight = 0;
    uint32_t m_reduction = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    // Reduced: the sum of each channel of each box. A box holds at most 4096
    // x 4096 pixels (65,535 pixels reduced to 16), whose bytes sum below 2^32.
    std::vector<uint32_t> m_sums;
};
static_assert(uint64_t(255) * 4096 * 4096 < (uint64_t(1) << 32), "a box's sums fit in 32 bits");
static_assert((CZJEImageLoader::kMaxReducedSide + CZJEImageLoader::kMinReducedToSide - 1) /
                      CZJEImageLoader::kMinReducedToSide <=
                  4096,
              "a box is at most 4096 pixels on a side");

// ---------------------------------------------------------------------------
// PNG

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

// The PNG's bytes as libpng reads them.
struct PngSource
{
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadPngData(png_structp png, png_bytep out, size_t n)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > source->size - source->at)
        png_error(png, "the data ends early");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

// libpng's errors leave the decoder (its default handler would print them);
// its warnings are of no use here.
void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// What a PNG's decode makes, kept out of the function that libpng may leave
// by a long jump: the picture, a row to decode into and the request.
class PngPicture
{
public:
    PngPicture(const uint8_t* data, size_t size, const DecodeRequest& request)
        : m_data(data), m_size(size), m_request(request)
    {
    }

    // Called once libpng has read the header: makes the picture; false
    // refuses it.
    bool Begin(uint32_t width, uint32_t height)
    {
        m_width = width;
        m_height = height;
        if (!SizeAllowed(width, height, MostPngPixels(m_data, m_size),
                         PictureLimitsFor(m_request, CZJEImageLoader::kMaxReducedPixels)))
            return false;
        const uint32_t reduction = PictureReductionFor(width, height, m_request.maxSide);
        if (reduction > 1)
            m_row.resize(size_t(width) * 4);
        return target.Make(juce::Image::ARGB, width, height, reduction, false);
    }

    // Reduced: the row decoded into row(), count pixels of source row y at
    // x = firstX + i x step, added to the picture.
    uint8_t* Row() { return m_row.data(); }
    void AddRow(uint32_t y, uint32_t firstX, uint32_t step, uint32_t count)
    {
        Premultiply(m_row.data(), count);
        target.Add(y, firstX, step, m_row.data(), count);
    }

    bool Stopped() const { return m_request.Stopped(); }

    CZJEImageLoader::Reduced Finish()
    {
        if (target.Reduction() == 1)
        {
            for (uint32_t y = 0; y < target.Height(); ++y)
                Premultiply(target.Row(y), target.Width());
        }
        return {target.Finish(), m_width, m_height};
    }

    PictureTarget target;

private:
    const uint8_t* m_data;
    size_t m_size;
    DecodeRequest m_request;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint8_t> m_row;
};

// Asks libpng for 8-bit blue, green, red and alpha whatever the file holds
// (palette and grey expanded, the transparent colour made alpha, 16 bits
// cut to their high 8), and reads its rows into the picture; false on any error, or
// when the picture is refused or abandoned. Only plain C objects live here
// between setjmp and longjmp.
bool ReadPngRows(png_structp png, png_infop info, PngPicture& picture)
{
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (!picture.Begin(width, height))
        return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const bool whole = picture.target.Reduction() == 1;
    const int passes = whole ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    if (whole)
    {
        // Each pass fills its own pixels of every row.
        for (int pass = 0; pass < passes; ++pass)
        {
            for (uint32_t y = 0; y < height; ++y)
            {
                if (picture.Stopped())
                    return false;
                png_read_row(png, picture.target.Row(y), nullptr);
            }
        }
        return true;
    }
    // Reduced: an interlaced picture's passes come as small pictures of
    // their own, whose pixels lie at steps of the source.
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass)
    {
        const uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        const uint32_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        if (rows == 0 || columns == 0)
            continue; // libpng skips empty passes
        for (uint32_t row = 0; row < rows; ++row)
        {
            if (picture.Stopped())
                return false;
            png_read_row(png, picture.Row(), nullptr);
            if (interlaced)
                picture.AddRow(PNG_ROW_FROM_PASS_ROW(row, pass), PNG_PASS_START_COL(pass),
                               1u << PNG_PASS_COL_SHIFT(pass), columns);
            else
                picture.AddRow(row, 0, 1, columns);
        }
    }
    return true;
}

bool RunPng(const uint8_t* data, size_t size, PngPicture& picture)
{
    PngSource source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, ReadPngData);
    png_set_user_limits(png, CZJEImageLoader::kMaxReducedSide, CZJEImageLoader::kMaxReducedSide);
    // The chunks' CRCs check the data; zlib's checksum of the inflated rows
    // (a sixth of the time of a large picture) would check it again.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    const bool read = ReadPngRows(png, info, picture);
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

CZJEImageLoader::Reduced DecodePng(const uint8_t* data, size_t size, const DecodeRequest& request)
{
    PngPicture picture(data, size, request);
    if (!RunPng(data, size, picture))
        return {};
    return picture.Finish();
}

// ---------------------------------------------------------------------------
// JPEG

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

// libjpeg reports here before each part of the coded data it takes in (a row
// of blocks of a scan, or the header of the next scan) and each row it gives
// out; the decode is left when the caller asks, and when its scans exceed
// their bounds: libjpeg only warns of a scan that repeats another, and a scan
// passes over every block of its components even when it holds nothing for
// them.
struct JpegProgress
{
    jpeg_progress_mgr manager;
    std::jmp_buf* jump;
    const DecodeRequest* request;
    int scan;
    uint64_t blockScans;
};

uint64_t JpegBlocksOfScan(j_decompress_ptr info)
{
    uint64_t blocks = 0;
    for (int i = 0; i < info->comps_in_scan; ++i)
        blocks +=
            uint64_t(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
    return blocks;
}

void OnJpegProgress(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
    if (info->input_scan_number != progress->scan)
    {
        progress->scan = info->input_scan_number;
        progress->blockScans += JpegBlocksOfScan(info);
    }
    if (progress->scan > CZJEImageLoader::kMaxJpegScans ||
        progress->blockScans > CZJEImageLoader::kMaxJpegBlockScans || progress->request->Stopped())
        std::longjmp(*progress->jump, 1);
}

// What a JPEG's header states: the picture's size, its blocks (of all its
// components), whether it is progressive and how many bytes follow the
// header, which hold the coded picture. With them, the scale (in eighths)
// that the picture is decoded at, the size it then has, and the last
// coefficient (in the order coded) that the decode uses of each component's
// blocks, by the component's id.
struct JpegHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t blocks = 0;
    bool progressive = false;
    size_t codedBytes = 0;
    unsigned scale = 8;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    std::array<uint8_t, 256> lastCoefficient{};
};

// The last coefficient, in the order coded (zigzag), that libjpeg's inverse
// DCT of a block to size x size pixels uses: those of the size x size lowest
// frequencies, the last of which is the one at (size - 1, size - 1), on the
// diagonal 2 x (size - 1) of the block. The even diagonals are coded from
// their lowest row up.
uint8_t LastCoefficientUsed(int size)
{
    if (size >= 8)
        return 63;
    const int diagonal = 2 * (size - 1);
    int index = 0;
    for (int d = 0; d < diagonal; ++d)
        index += std::min(d, 7) - std::max(0, d - 7) + 1;
    return static_cast<uint8_t>(index + std::min(diagonal, 7) - (size - 1));
}

int ScaledBlockSize(const jpeg_component_info& component)
{
#if JPEG_LIB_VERSION >= 70
    return std::max(component.DCT_h_scaled_size, component.DCT_v_scaled_size);
#else
    return component.DCT_scaled_size;
#endif
}

// Where the decode of a JPEG goes, and what it may take: the picture, a row
// to decode into when the picture is reduced, and the request.
struct JpegOutput
{
    PictureTarget* target;
    uint8_t* row;
    const DecodeRequest* request;
    bool smoothing;
};

// The largest scale (in eighths, 1 at least) at which libjpeg decodes the
// picture within maxSide on each side; 8 at full size.
void ChooseJpegScale(j_decompress_ptr info, uint32_t maxSide, JpegHeader& header)
{
    for (header.scale = 8;; --header.scale)
    {
        info->scale_num = header.scale;
        info->scale_denom = 8;
        jpeg_calc_output_dimensions(info);
        if (maxSide == 0 || header.scale == 1 ||
            (info->output_width <= maxSide && info->output_height <= maxSide))
            break;
    }
    header.scaledWidth = info->output_width;
    header.scaledHeight = info->output_height;
}

void ReadJpegHeader(j_decompress_ptr info, uint32_t maxSide, JpegHeader& header)
{
    header.width = info->image_width;
    header.height = info->image_height;
    header.progressive = info->progressive_mode != 0;
    header.codedBytes = info->src->bytes_in_buffer;
    header.blocks = 0;
    for (int i = 0; i < info->num_components; ++i)
        header.blocks += uint64_t(info->comp_info[i].width_in_blocks) * info->comp_info[i].height_in_blocks;
    ChooseJpegScale(info, maxSide, header);
    header.lastCoefficient.fill(63);
    for (int i = 0; i < info->num_components; ++i)
    {
        const jpeg_component_info& component = info->comp_info[i];
        header.lastCoefficient[size_t(component.component_id & 0xFF)] =
            LastCoefficientUsed(ScaledBlockSize(component));
    }
}

// Decodes the rows libjpeg gives into the picture; false when the caller
// asks to stop.
bool ReadJpegRows(j_decompress_ptr info, const JpegOutput& output)
{
    PictureTarget& target = *output.target;
    while (info->output_scanline < info->output_height)
    {
        if (output.request->Stopped())
            return false;
        const uint32_t y = info->output_scanline;
        JSAMPROW row = target.Reduction() == 1 ? target.Row(y) : output.row;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (target.Reduction() > 1)
            target.Add(y, 0, 1, output.row, info->output_width);
    }
    return true;
}

// Reads the header into header (the scale chosen for maxSide) and, when
// output is not null, decodes the picture at that scale. False on any
// decoding error, when the decode is abandoned, or when the picture is not
// the size of the header given.
bool RunJpeg(const uint8_t* data, size_t size, uint32_t maxSide, JpegHeader& header, const JpegOutput* output)
{
    jpeg_decompress_struct info;
    JpegError error;
    JpegProgress progress;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = CZJEImageLoader::kMaxJpegMemory;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (output == nullptr)
    {
        ReadJpegHeader(&info, maxSide, header);
        jpeg_destroy_decompress(&info);
        return true;
    }
    progress.manager.progress_monitor = OnJpegProgress;
    progress.jump = &error.jump;
    progress.request = output->request;
    progress.scan = 0;
    progress.blockScans = 0;
    info.progress = &progress.manager;
    info.scale_num = header.scale;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGR;
    info.do_block_smoothing = output->smoothing ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    const bool read = info.output_width == header.scaledWidth && info.output_height == header.scaledHeight &&
                      info.output_components == 3 && ReadJpegRows(&info, *output);
    // What follows the last row is not read: the picture is whole.
    jpeg_destroy_decompress(&info);
    return read;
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

// Reduced, a JPEG's work is bounded by its blocks, not by its pixels.
bool JpegAllowed(const JpegHeader& header, const DecodeRequest& request)
{
    return SizeAllowed(header.width, header.height, MostJpegPixels(header),
                       PictureLimitsFor(request, UINT64_MAX)) &&
           header.blocks <= CZJEImageLoader::kMaxJpegBlockScans;
}

// The end of a scan's coded data that starts at `at`: the next marker but a
// restart marker (a 0xFF byte in the data is followed by a 0x00).
size_t JpegEndOfScanData(const uint8_t* data, size_t size, size_t at)
{
    while (at + 1 < size)
    {
        const void* found = std::memchr(data + at, 0xFF, size - at - 1);
        if (found == nullptr)
            return size;
        at = size_t(static_cast<const uint8_t*>(found) - data);
        const uint8_t next = data[at + 1];
        if (next != 0x00 && (next < 0xD0 || next > 0xD7))
            return at;
        at += 2;
    }
    return size;
}

// Whether a progressive scan (its header at `at`) codes only coefficients
// that the decode does not use: those past the last one used of each of its
// components (a scan of later coefficients holds a single component).
bool JpegScanUnused(const uint8_t* data, size_t at, const JpegHeader& header)
{
    const size_t components = data[at + 4];
    const uint8_t firstCoefficient = data[at + 5 + 2 * components];
    for (size_t i = 0; i < components; ++i)
    {
        if (firstCoefficient <= header.lastCoefficient[data[at + 5 + 2 * i]])
            return false;
    }
    return true;
}

// A progressive JPEG without its scans of coefficients that a reduced decode
// does not use: scaled to n eighths, libjpeg makes each block's n x n pixels
// from its n x n lowest frequencies alone (reduced to an eighth, a block of
// the full-resolution component gives one pixel, the mean its first
// coefficient tells), and the scans of the others, most of the coded data,
// would be decoded for nothing. False, with out unchanged, when the markers
// are not as they should be: the file is then decoded as it stands.
bool JpegWithoutUnusedScans(const uint8_t* data, size_t size, const JpegHeader& header,
                            std::vector<uint8_t>& out)
{
    std::vector<uint8_t> kept(data, data + 2); // the start of the image
    size_t at = 2;
    while (at + 1 < size)
    {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) // a fill byte
        {
            ++at;
            continue;
        }
        if (marker == 0xD9) // the end of the image
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || at + 4 > size)
            return false;
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        const size_t segmentEnd = at + 2 + length;
        if (length < 2 || segmentEnd > size)
            return false;
        size_t end = segmentEnd;
        bool keep = true;
        if (marker == 0xDA) // a scan: its header, then its coded data
        {
            if (length < 6 || at + 5 + 2 * size_t(data[at + 4]) >= segmentEnd)
                return false;
            keep = !JpegScanUnused(data, at, header);
            end = JpegEndOfScanData(data, size, segmentEnd);
        }
        if (keep)
            kept.insert(kept.end(), data + at, data + end);
        at = end;
    }
    kept.insert(kept.end(), {0xFF, 0xD9});
    out = std::move(kept);
    return true;
}

CZJEImageLoader::Reduced DecodeJpeg(const uint8_t* data, size_t size, const DecodeRequest& request)
{
    JpegHeader header;
    if (!RunJpeg(data, size, request.maxSide, header, nullptr) || !JpegAllowed(header, request))
        return {};
    std::vector<uint8_t> stripped;
    const bool strip = request.Reduced() && header.progressive && header.scale < 8 &&
                       JpegWithoutUnusedScans(data, size, header, stripped);
    PictureTarget target;
    const uint32_t reduction = PictureReductionFor(header.scaledWidth, header.scaledHeight, request.maxSide);
    if (!target.Make(juce::Image::RGB, header.scaledWidth, header.scaledHeight, reduction, false))
        return {};
    std::vector<uint8_t> row(reduction > 1 ? size_t(header.scaledWidth) * 3 : 0);
    // Block smoothing guesses the coefficients a progressive file has not
    // given yet: those left out here are not wanted.
    const JpegOutput output{&target, row.data(), &request, !strip};
    if (!(strip ? RunJpeg(stripped.data(), stripped.size(), request.maxSide, header, &output)
                : RunJpeg(data, size, request.maxSide, header, &output)))
        return {};
    return {target.Finish(), header.width, header.height};
}

// ---------------------------------------------------------------------------
// GIF

// GIF: the first image of the file on a canvas of the logical screen size,
// with the transparent colour of its graphic control extension. Every read is
// checked against the data (the framework's GIF loader reads out of bounds on
// damaged files).
class GifReader
{
public:
    GifReader(const uint8_t* data, size_t size, const DecodeRequest& request)
        : m_data(data), m_size(size), m_request(request)
    {
    }

    CZJEImageLoader::Reduced Decode()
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
    CZJEImageLoader::Reduced DecodeImage(uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& globalTable, int transparent)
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
        const PictureLimits limits = PictureLimitsFor(m_request, CZJEImageLoader::kMaxReducedPixels);
        if (!SizeAllowed(width, height, mostPixels, limits) ||
            !SizeAllowed(frame.width, frame.height, mostPixels, limits))
            return {};

        // Transparent where the image draws nothing.
        PictureTarget target;
        if (!target.Make(juce::Image::ARGB, width, height,
                         PictureReductionFor(width, height, m_request.maxSide), true))
            return {};
        ImagePainter painter(frame, width, height, Pixels(table, transparent), target, m_request);
        if (!Lzw(compressed, minimumCodeSize, painter))
            return {};
        return {target.Finish(), width, height};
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

    // Paints an image's colour indices, as the LZW data gives them (its rows
    // as stored), onto the screen, but for those outside it.
    class ImagePainter
    {
    public:
        // On a screen of screenWidth x screenHeight, which target makes.
        ImagePainter(const Frame& frame, uint32_t screenWidth, uint32_t screenHeight,
                     const std::array<juce::PixelARGB, 256>& pixels, PictureTarget& target,
                     const DecodeRequest& request)
            : m_frame(frame), m_screenWidth(screenWidth), m_screenHeight(screenHeight), m_pixels(pixels),
              m_target(target), m_request(request), m_indices(frame.width),
              m_row(target.Reduction() > 1 ? frame.width : 0),
              m_pixelsLeft(uint64_t(frame.width) * frame.height)
        {
        }

        uint64_t PixelsLeft() const { return m_pixelsLeft; }

        // Takes n indices, which PixelsLeft() allows; false when the caller
        // asks to stop.
        bool Put(const uint8_t* indices, size_t n)
        {
            while (n > 0)
            {
                const size_t taken = std::min<size_t>(n, m_frame.width - m_filled);
                std::memcpy(m_indices.data() + m_filled, indices, taken);
                m_filled += static_cast<uint32_t>(taken);
                m_pixelsLeft -= taken;
                indices += taken;
                n -= taken;
                if (m_filled == m_frame.width && !EndRow())
                    return false;
            }
            return true;
        }

        // The pixels the data did not reach: colour 0.
        bool FillRest()
        {
            static const uint8_t kZeros[256] = {};
            while (m_pixelsLeft > 0)
            {
                if (!Put(kZeros, static_cast<size_t>(std::min<uint64_t>(m_pixelsLeft, sizeof(kZeros)))))
                    return false;
            }
            return true;
        }

    private:
        bool EndRow()
        {
            m_filled = 0;
            const uint32_t stored = m_storedRow++;
            if (m_request.Stopped())
                return false;
            const uint32_t y =
                m_frame.top + (m_frame.interlaced ? InterlacedRow(stored, m_frame.height) : stored);
            if (y >= m_screenHeight || m_frame.left >= m_screenWidth)
                return true;
            const uint32_t shown = std::min(m_frame.width, m_screenWidth - m_frame.left);
            if (m_target.Reduction() == 1)
            {
                auto* line = reinterpret_cast<juce::PixelARGB*>(m_target.Row(y)) + m_frame.left;
                for (uint32_t x = 0; x < shown; ++x)
                    line[x] = m_pixels[m_indices[x]];
                return true;
            }
            for (uint32_t x = 0; x < shown; ++x)
                m_row[x] = m_pixels[m_indices[x]];
            m_target.Add(y, m_frame.left, 1, reinterpret_cast<const uint8_t*>(m_row.data()), shown);
            return true;
        }

        const Frame& m_frame;
        const uint32_t m_screenWidth;
        const uint32_t m_screenHeight;
        const std::array<juce::PixelARGB, 256> m_pixels;
        PictureTarget& m_target;
        const DecodeRequest& m_request;
        std::vector<uint8_t> m_indices;
        std::vector<juce::PixelARGB> m_row;
        uint64_t m_pixelsLeft;
        uint32_t m_filled = 0;
        uint32_t m_storedRow = 0;
    };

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

    // Decodes the LZW stream onto the painter; pixels the stream does not
    // reach are colour 0. False when the stream is damaged before its first
    // pixel or the decode is abandoned.
    static bool Lzw(const std::vector<uint8_t>& in, int minimumCodeSize, ImagePainter& out)
    {
        const int clear = 1 << minimumCodeSize;
        const int end = clear + 1;
        std::vector<uint16_t> prefix(4096);
        std::vector<uint8_t> suffix(4096);
        std::vector<uint8_t> stack(4097);
        std::vector<uint8_t> string(4097);
        for (int i = 0; i < clear; ++i)
            suffix[size_t(i)] = static_cast<uint8_t>(i);

        int codeSize = minimumCodeSize + 1;
        int next = end + 1;
        int previous = -1;
        uint8_t first = 0;
        size_t bitPos = 0;
        bool any = false;
        const size_t totalBits = in.size() * 8;
        while (out.PixelsLeft() > 0 && bitPos + size_t(codeSize) <= totalBits)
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
                if (!out.Put(&first, 1))
                    return false;
                any = true;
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
            const size_t given = static_cast<size_t>(std::min<uint64_t>(depth, out.PixelsLeft()));
            for (size_t i = 0; i < given; ++i)
                string[i] = stack[depth - 1 - i];
            if (!out.Put(string.data(), given))
                return false;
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
        return any && out.FillRest();
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    DecodeRequest m_request;
};

CZJEImageLoader::Reduced DecodePicture(const void* data, size_t size, const DecodeRequest& request)
{
    if (data == nullptr || size == 0)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(bytes, size, request);
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
        return DecodeJpeg(bytes, size, request);
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return GifReader(bytes, size, request).Decode();
    return {};
}
} // namespace

juce::Image CZJEImageLoader::Decode(const void* data, size_t size)
{
    return DecodePicture(data, size, DecodeRequest{0, nullptr}).image;
}

CZJEImageLoader::Reduced CZJEImageLoader::DecodeReduced(const void* data, size_t size, uint32_t maxSide,
                                                        const ShouldStop& shouldStop)
{
    const DecodeRequest request{std::clamp(maxSide, kMinReducedToSide, kMaxReducedToSide),
                                shouldStop ? &shouldStop : nullptr};
    return DecodePicture(data, size, request);
}
