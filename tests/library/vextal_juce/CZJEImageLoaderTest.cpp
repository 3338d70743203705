#include "library/vextal_juce/common/CZJEImageLoader.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace
{
using vxtest::pictures::Bytes;

Bytes EncodeImage(juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(format.writeImageToStream(image, out));
    const auto* data = static_cast<const uint8_t*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

// A GIF of the given colour indices of kGifColours (row by row), written
// without compression: every code is a literal, with a clear code after every
// second one so that the code size stays at 3 bits.
Bytes EncodeGif(int width, int height, const std::vector<uint8_t>& indices, bool interlaced, int transparent)
{
    // The stored row order of an interlaced image.
    std::vector<int> rows;
    if (interlaced)
    {
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < height; y += start == 0 ? 8 : (start == 4 ? 8 : (start == 2 ? 4 : 2)))
                rows.push_back(y);
    }
    else
    {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }

    vxtest::pictures::LzwPacker lzw;
    int sinceClear = 2;
    for (int y : rows)
    {
        for (int x = 0; x < width; ++x)
        {
            if (sinceClear == 2)
            {
                lzw.Put(4, 3);
                sinceClear = 0;
            }
            lzw.Put(indices[static_cast<size_t>(y * width + x)], 3);
            ++sinceClear;
        }
    }
    lzw.Put(5, 3);
    return vxtest::pictures::GifFile(width, height,
                                     {{0, 0, width, height, interlaced, transparent, lzw.Finish()}});
}

juce::Image DecodeImage(const Bytes& bytes)
{
    return CZJEImageLoader::Decode(bytes.data(), bytes.size());
}

// Pixels are set one by one: drawing through a graphics context would leave
// the framework's font cache behind at exit.
void Fill(juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            image.setPixelAt(x, y, colour);
}

void ExpectColourNear(juce::Colour seen, juce::Colour expected)
{
    const int tolerance = 4;
    EXPECT_NEAR(seen.getAlpha(), expected.getAlpha(), tolerance) << seen.toDisplayString(true);
    EXPECT_NEAR(seen.getRed(), expected.getRed(), tolerance) << seen.toDisplayString(true);
    EXPECT_NEAR(seen.getGreen(), expected.getGreen(), tolerance) << seen.toDisplayString(true);
    EXPECT_NEAR(seen.getBlue(), expected.getBlue(), tolerance) << seen.toDisplayString(true);
}

juce::Image TestPicture(juce::Image::PixelFormat format)
{
    juce::Image image(format, 24, 16, true);
    Fill(image, image.getBounds(), juce::Colours::blue);
    Fill(image, {0, 0, 12, 8}, juce::Colours::yellow);
    return image;
}
} // namespace

TEST(CZJEImageLoader, DecodesPngJpegAndGif)
{
    juce::PNGImageFormat png;
    juce::Image translucent(juce::Image::ARGB, 3, 2, true);
    translucent.setPixelAt(1, 1, juce::Colour::fromRGBA(200, 100, 50, 128));
    const juce::Image fromPng = DecodeImage(EncodeImage(png, translucent));
    ASSERT_TRUE(fromPng.isValid());
    EXPECT_EQ(fromPng.getBounds(), translucent.getBounds());
    EXPECT_EQ(fromPng.getPixelAt(0, 0).getAlpha(), 0);
    const juce::Colour seen = fromPng.getPixelAt(1, 1);
    EXPECT_EQ(seen.getAlpha(), 128);
    EXPECT_NEAR(seen.getRed(), 200, 4);
    EXPECT_NEAR(seen.getGreen(), 100, 4);
    EXPECT_NEAR(seen.getBlue(), 50, 4);

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(1.0f);
    const juce::Image fromJpeg = DecodeImage(EncodeImage(jpeg, TestPicture(juce::Image::RGB)));
    ASSERT_TRUE(fromJpeg.isValid());
    EXPECT_EQ(fromJpeg.getWidth(), 24);
    EXPECT_EQ(fromJpeg.getHeight(), 16);
    EXPECT_GT(fromJpeg.getPixelAt(2, 2).getRed(), 200);
    EXPECT_LT(fromJpeg.getPixelAt(20, 12).getRed(), 50);
    EXPECT_GT(fromJpeg.getPixelAt(20, 12).getBlue(), 200);

    // Rows of distinct colours, plain and interlaced, with colour 3 transparent.
    const int w = 3;
    const int h = 11;
    std::vector<uint8_t> indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.push_back(static_cast<uint8_t>((y + x) % 4));
    for (bool interlaced : {false, true})
    {
        const juce::Image fromGif = DecodeImage(EncodeGif(w, h, indices, interlaced, 3));
        ASSERT_TRUE(fromGif.isValid()) << interlaced;
        ASSERT_EQ(fromGif.getBounds(), juce::Rectangle<int>(0, 0, w, h));
        const juce::Colour expected[4] = {juce::Colour(255, 0, 0), juce::Colour(0, 255, 0),
                                          juce::Colour(0, 0, 255), juce::Colours::transparentBlack};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(fromGif.getPixelAt(x, y), expected[(y + x) % 4])
                    << interlaced << " " << x << "," << y;
    }
}

TEST(CZJEImageLoader, RefusesOtherData)
{
    const Bytes cases[] = {
        {},
        {'B', 'M', 0, 0, 0, 0},
        {0x89, 'P', 'N', 'G'},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
        {0xFF, 0xD8, 0xFF},
        {'G', 'I', 'F', '8', '9', 'a'},
    };
    for (const auto& bytes : cases)
    {
        EXPECT_FALSE(DecodeImage(bytes).isValid()) << bytes.size();
        EXPECT_FALSE(CZJEImageLoader::DecodeReduced(bytes.data(), bytes.size(), 64).image.isValid())
            << bytes.size();
    }
    EXPECT_FALSE(CZJEImageLoader::Decode(nullptr, 10).isValid());

    // A GIF that claims a screen far beyond the size limit is refused before
    // anything is allocated for it.
    Bytes huge = EncodeGif(1, 1, {0}, false, -1);
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_FALSE(DecodeImage(huge).isValid());
}

// Damaged files give an empty image or some image, never a crash or a read
// out of bounds (the sanitizers watch the test).
TEST(CZJEImageLoader, DamagedFilesNeverCrash)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    std::vector<uint8_t> indices(15 * 9);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i % 3);
    const Bytes originals[] = {
        EncodeImage(png, TestPicture(juce::Image::ARGB)),
        EncodeImage(jpeg, TestPicture(juce::Image::RGB)),
        EncodeGif(15, 9, indices, false, -1),
    };
    juce::Random random(20240601);
    for (const Bytes& original : originals)
    {
        ASSERT_TRUE(DecodeImage(original).isValid());
        for (int trial = 0; trial < 400; ++trial)
        {
            Bytes damaged = original;
            const int changes = 1 + random.nextInt(8);
            for (int c = 0; c < changes; ++c)
            {
                const size_t at =
                    3 + static_cast<size_t>(random.nextInt(static_cast<int>(damaged.size()) - 3));
                damaged[at] = static_cast<uint8_t>(random.nextInt(256));
            }
            if (random.nextInt(4) == 0)
                damaged.resize(3 + static_cast<size_t>(random.nextInt(static_cast<int>(damaged.size()) - 3)));
            const juce::Image image = DecodeImage(damaged);
            EXPECT_TRUE(!image.isValid() || image.getWidth() * image.getHeight() > 0);
        }
    }
}

// A picture that states a size its data cannot fill is refused, in every
// format, before its pixels cost time and memory (the 52-byte GIF took more
// than ten seconds); one that fills a large size from as little data as its
// format allows decodes whole. (ImageLoaderBench times these inputs and the
// largest pictures allowed.)
TEST(CZJEImageLoader, RefusesPicturesLargerThanTheirDataCanFill)
{
    using namespace vxtest::pictures;
    const juce::Colour red = kGifColours[0];
    const juce::Colour black(0, 0, 0);
    const juce::Colour none = juce::Colours::transparentBlack;
    // Ten thousand 1 x 1 images: a red one at the top left, then green ones at
    // the bottom right.
    const Bytes redPixel = {0x44, 0x01};   // clear, colour 0, end
    const Bytes greenPixel = {0x4C, 0x01}; // clear, colour 1, end
    std::vector<GifImage> tinyImages(10000, GifImage{1023, 1023, 1, 1, false, -1, greenPixel});
    tinyImages.front() = {0, 0, 1, 1, false, -1, redPixel};
    juce::Image blue(juce::Image::RGB, 2048, 1024, false);
    Fill(blue, blue.getBounds(), juce::Colour(40, 90, 200));
    juce::JPEGImageFormat jpeg;

    struct Refused
    {
        const char* name;
        Bytes file;
    };
    const Bytes fiveBytes = {0x4C, 0x12, 0x11, 0x11, 0x51}; // ten pixels of colour 1
    const Refused refused[] = {
        {"a GIF screen of 4868 x 12033 around a 1 x 1 image, in 52 bytes", HugeScreenGif()},
        {"a GIF screen of 4096 x 4096 around a 1 x 1 image",
         GifFile(4096, 4096, {{0, 0, 1, 1, false, -1, fiveBytes}})},
        {"a GIF image of 4096 x 4096 on a 1 x 1 screen",
         GifFile(1, 1, {{0, 0, 4096, 4096, false, -1, fiveBytes}})},
        {"a PNG that states 4096 x 4096 with the data of four rows", PngOfZeros(4096, 4096, 8, 6, 4)},
        {"a JPEG that states 4096 x 4096 with the data of 24 x 16",
         RestatedJpeg(TestPicture(juce::Image::RGB), 4096, 4096, 0, false)},
        {"a PNG of 8192 x 4096 pixels, beyond the bound however full its data",
         PngOfZeros(8192, 4096, 1, 0, 4096)},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.name);
        const juce::Image image = DecodeImage(c.file);
        EXPECT_FALSE(image.isValid()) << image.getWidth() << " x " << image.getHeight();
    }

    struct Decoded
    {
        const char* name;
        Bytes file;
        int width;
        int height;
        juce::Colour topLeft;
        juce::Colour bottomRight;
    };
    const Decoded decoded[] = {
        {"a GIF of 2048 x 2048 whose LZW data gives the most pixels it can",
         GifFile(2048, 2048, {{0, 0, 2048, 2048, false, -1, LongestRunsLzw(2048 * 2048)}}), 2048, 2048, red,
         red},
        {"a GIF of ten thousand 1 x 1 images on a 1024 x 1024 screen, the first one shown",
         GifFile(1024, 1024, tinyImages), 1024, 1024, red, none},
        {"a PNG of 2048 x 2048 one-bit pixels in half a kilobyte", PngOfZeros(2048, 2048, 1, 0, 2048), 2048,
         2048, black, black},
        {"a JPEG of 2048 x 1024 in one colour", EncodeImage(jpeg, blue), 2048, 1024, blue.getPixelAt(0, 0),
         blue.getPixelAt(0, 0)},
    };
    for (const Decoded& c : decoded)
    {
        SCOPED_TRACE(c.name);
        const juce::Image image = DecodeImage(c.file);
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(c.width, c.height));
        ExpectColourNear(image.getPixelAt(0, 0), c.topLeft);
        ExpectColourNear(image.getPixelAt(c.width - 1, c.height - 1), c.bottomRight);
    }
}

namespace
{
using vxtest::pictures::PhotoJpeg;

CZJEImageLoader::Reduced DecodeReduced(const Bytes& bytes, uint32_t maxSide,
                                       const CZJEImageLoader::ShouldStop& shouldStop = {})
{
    return CZJEImageLoader::DecodeReduced(bytes.data(), bytes.size(), maxSide, shouldStop);
}

// A picture of four quarters, split at (splitX, splitY), in the colours of
// quarters (top left, top right, bottom left, bottom right).
struct Quarters
{
    uint32_t width;
    uint32_t height;
    uint32_t splitX;
    uint32_t splitY;
    juce::Colour colours[4];

    juce::Colour At(uint32_t x, uint32_t y) const
    {
        return colours[(x < splitX ? 0 : 1) + (y < splitY ? 0 : 2)];
    }

    // Red, green and blue bytes (and alpha, with alpha) of row y.
    void Row(uint32_t y, uint8_t* row, bool alpha) const
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const juce::Colour c = At(x, y);
            *row++ = c.getRed();
            *row++ = c.getGreen();
            *row++ = c.getBlue();
            if (alpha)
                *row++ = c.getAlpha();
        }
    }

    Bytes Png(bool interlaced) const
    {
        return vxtest::pictures::EncodePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, interlaced,
                                           [this](uint32_t y, uint8_t* row) { Row(y, row, true); });
    }

    Bytes Jpeg(bool progressive) const
    {
        return vxtest::pictures::EncodeJpeg(width, height, 100, progressive,
                                            [this](uint32_t y, uint8_t* row) { Row(y, row, false); });
    }

    // With colours of kGifColours, the bottom-left one transparent.
    Bytes Gif(bool interlaced) const
    {
        std::vector<uint8_t> indices;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                indices.push_back(static_cast<uint8_t>((x < splitX ? 0 : 1) + (y < splitY ? 0 : 2)));
        return EncodeGif(static_cast<int>(width), static_cast<int>(height), indices, interlaced, 2);
    }
};

// The mean of colours as premultiplied pixels average.
juce::Colour Mean(std::initializer_list<juce::Colour> colours)
{
    double sums[4] = {};
    for (const juce::Colour& c : colours)
    {
        const juce::PixelARGB p = c.getPixelARGB(); // premultiplied
        sums[0] += p.getRed();
        sums[1] += p.getGreen();
        sums[2] += p.getBlue();
        sums[3] += p.getAlpha();
    }
    const double n = double(colours.size());
    const auto byte = [n](double sum) { return static_cast<uint8_t>(std::lround(sum / n)); };
    const juce::PixelARGB mean(byte(sums[3]), byte(sums[0]), byte(sums[1]), byte(sums[2]));
    return juce::Colour(mean.getUnpremultiplied());
}
} // namespace

// A picture larger than the side asked for is decoded reduced, in every
// format and row order: each pixel the mean of a box of the picture's pixels
// (premultiplied, so that transparent pixels darken nothing), and the
// picture's own size told. A JPEG is reduced by libjpeg to an eighth first,
// then by boxes.
TEST(CZJEImageLoader, ReducesPicturesToTheSideAsked)
{
    const juce::Colour translucentWhite = juce::Colours::white.withAlpha(uint8_t(128));
    // 610 x 410 reduced by 10 to 61 x 41: the box at (30, 20) holds 25
    // pixels of each quarter.
    const Quarters png{
        610,
        410,
        305,
        205,
        {juce::Colours::red, juce::Colours::lime, juce::Colours::transparentBlack, translucentWhite}};
    const Quarters gif{610,
                       410,
                       305,
                       205,
                       {vxtest::pictures::kGifColours[0], vxtest::pictures::kGifColours[1],
                        juce::Colours::transparentBlack, vxtest::pictures::kGifColours[3]}};
    const Quarters jpeg{610,
                        410,
                        305,
                        205,
                        {juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white}};
    struct Case
    {
        const char* name;
        Bytes file;
        const Quarters* quarters;
        int width;
        int height;
        bool exactBoxes; // lossless: every box is the mean of its pixels
    };
    const Case cases[] = {
        {"PNG", png.Png(false), &png, 61, 41, true},
        {"interlaced PNG", png.Png(true), &png, 61, 41, true},
        {"GIF", gif.Gif(false), &gif, 61, 41, true},
        {"interlaced GIF", gif.Gif(true), &gif, 61, 41, true},
        // An eighth of 610 x 410 is 77 x 52, halved to 39 x 26.
        {"baseline JPEG", jpeg.Jpeg(false), &jpeg, 39, 26, false},
        {"progressive JPEG", jpeg.Jpeg(true), &jpeg, 39, 26, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CZJEImageLoader::Reduced reduced = DecodeReduced(c.file, 64);
        ASSERT_EQ(reduced.image.getBounds(), juce::Rectangle<int>(c.width, c.height));
        EXPECT_EQ(reduced.width, 610u);
        EXPECT_EQ(reduced.height, 410u);
        const Quarters& q = *c.quarters;
        ExpectColourNear(reduced.image.getPixelAt(0, 0), q.colours[0]);
        ExpectColourNear(reduced.image.getPixelAt(c.width - 1, 0), q.colours[1]);
        ExpectColourNear(reduced.image.getPixelAt(0, c.height - 1), q.colours[2]);
        ExpectColourNear(reduced.image.getPixelAt(c.width - 1, c.height - 1), q.colours[3]);
        if (c.exactBoxes)
            ExpectColourNear(reduced.image.getPixelAt(30, 20),
                             Mean({q.colours[0], q.colours[1], q.colours[2], q.colours[3]}));
        // A side that holds the picture gives it whole.
        const juce::Image whole = DecodeReduced(c.file, 1024).image;
        ASSERT_EQ(whole.getBounds(), juce::Rectangle<int>(610, 410));
        ExpectColourNear(whole.getPixelAt(0, 0), q.colours[0]);
        ExpectColourNear(whole.getPixelAt(609, 0), q.colours[1]);
        ExpectColourNear(whole.getPixelAt(0, 409), q.colours[2]);
        ExpectColourNear(whole.getPixelAt(609, 409), q.colours[3]);
    }
}

// Pictures beyond the bound of a full-size decode, as song pictures come
// (a 5,000 x 5,000 cover, a 24-megapixel photograph), are decoded reduced to
// the side asked for, their proportions kept; only those beyond the bounds of
// the work a decode may take are refused.
TEST(CZJEImageLoader, DecodesLargePicturesReduced)
{
    using namespace vxtest::pictures;
    juce::Image small(juce::Image::RGB, 24, 16, false);
    Fill(small, small.getBounds(), juce::Colour(40, 90, 200));
    struct Case
    {
        const char* name;
        Bytes file;
        uint32_t width;
        uint32_t height;
        bool decoded;
    };
    const Case cases[] = {
        {"a 5,000 x 5,000 photograph, baseline JPEG", PhotoJpeg(5000, 5000, false), 5000, 5000, true},
        {"a 6,000 x 4,000 photograph, progressive JPEG", PhotoJpeg(6000, 4000, true), 6000, 4000, true},
        {"a baseline JPEG of 16,384 x 16,384", RestatedJpeg(small, 16384, 16384, 16384 * 16384 / 512, false),
         16384, 16384, true},
        {"a PNG of 4,200 x 4,200 RGBA pixels", PngOfZeros(4200, 4200, 8, 6, 4200), 4200, 4200, true},
        {"a GIF of 4,200 x 4,200",
         GifFile(4200, 4200, {{0, 0, 4200, 4200, false, -1, LongestRunsLzw(4200 * 4200)}}), 4200, 4200, true},
        // Beyond the bounds of work.
        {"a PNG of 16,384 x 8,192 one-bit pixels", PngOfZeros(16384, 8192, 1, 0, 8192), 0, 0, false},
        {"a progressive JPEG of 16,384 x 16,384, whose coefficients would take 1.5 GB",
         RestatedJpeg(small, 16384, 16384, 16384 * 16384 / 512, true), 0, 0, false},
        {"a baseline JPEG of 65,500 x 65,500 blocks",
         RestatedJpeg(small, 65500, 65500, size_t(65500) * 65500 / 512, false), 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CZJEImageLoader::Reduced reduced = DecodeReduced(c.file, 1024);
        ASSERT_EQ(reduced.image.isValid(), c.decoded);
        if (!c.decoded)
            continue;
        EXPECT_EQ(reduced.width, c.width);
        EXPECT_EQ(reduced.height, c.height);
        const int w = reduced.image.getWidth();
        const int h = reduced.image.getHeight();
        EXPECT_LE(std::max(w, h), 1024);
        EXPECT_GE(std::max(w, h), 512);
        EXPECT_NEAR(double(w) / h, double(c.width) / c.height, 0.01);
    }
}

// Decoded at an eighth, a progressive JPEG's scans past each block's first
// coefficient are left out: the picture is the one libjpeg makes of the
// whole file at that scale, restart markers or not.
TEST(CZJEImageLoader, ReducedProgressiveJpegIsLibjpegsEighth)
{
    for (int restartRows : {0, 1})
    {
        SCOPED_TRACE(restartRows);
        const Bytes file = vxtest::pictures::EncodeJpeg(1024, 768, 85, true,
                                                        vxtest::pictures::PhotoRows(1024, 768), restartRows);
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        ASSERT_EQ(info.output_width, 128u);
        ASSERT_EQ(info.output_height, 96u);
        std::vector<uint8_t> expected(size_t(128) * 96 * 3);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = expected.data() + size_t(info.output_scanline) * 128 * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);

        const juce::Image image = DecodeReduced(file, 128).image;
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(128, 96));
        int differing = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const uint8_t* rgb = expected.data() + (size_t(y) * 128 + size_t(x)) * 3;
                differing += image.getPixelAt(x, y) != juce::Colour(rgb[0], rgb[1], rgb[2]);
            }
        EXPECT_EQ(differing, 0);
    }
}

// A progressive JPEG whose scan repeats thousands of times decoded for 20
// seconds, however small: a picture of more scans than kMaxJpegScans, or
// whose scans pass over more blocks than kMaxJpegBlockScans, is refused. A
// few repeated scans, as damaged files hold them, are decoded.
TEST(CZJEImageLoader, RefusesJpegsOfEndlessScans)
{
    using vxtest::pictures::FlatProgressiveJpeg;
    using vxtest::pictures::RepeatedScanJpeg;
    struct Case
    {
        const char* name;
        Bytes file;
        bool decoded;
    };
    const Bytes small = FlatProgressiveJpeg(256, 256);
    const Case cases[] = {
        {"2,000 copies of a scan of a 256 x 256 picture", RepeatedScanJpeg(small, 2000), false},
        {"600 copies of a scan of a 4,096 x 4,096 picture",
         RepeatedScanJpeg(FlatProgressiveJpeg(4096, 4096), 600), false},
        {"20 copies of a scan of a 256 x 256 picture", RepeatedScanJpeg(small, 20), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeImage(c.file).isValid(), c.decoded);
        EXPECT_EQ(DecodeReduced(c.file, 1024).image.isValid(), c.decoded);
    }
}

// A decode asks whether to go on for every few rows it makes, in every format
// and at every stage (a progressive JPEG's scans as much as its rows), and
// gives up at once when told: no picture, and no question after the answer.
TEST(CZJEImageLoader, GivesUpAtOnceWhenAsked)
{
    using namespace vxtest::pictures;
    const Quarters quarters{
        512,
        512,
        256,
        256,
        {juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white}};
    struct Case
    {
        const char* name;
        Bytes file;
        uint32_t maxSide;
    };
    const Case cases[] = {
        {"PNG", quarters.Png(false), 1024},
        {"interlaced PNG, reduced", quarters.Png(true), 64},
        {"GIF", quarters.Gif(false), 1024},
        {"baseline JPEG", PhotoJpeg(512, 512, false), 1024},
        {"progressive JPEG", PhotoJpeg(512, 512, true), 1024},
        {"progressive JPEG, reduced", PhotoJpeg(512, 512, true), 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int asked = 0;
        ASSERT_TRUE(DecodeReduced(c.file, c.maxSide, [&] { return ++asked < 0; }).image.isValid());
        // At least once for every 8 rows of the picture.
        EXPECT_GE(asked, 512 / 8);
        for (const int stopAt : {1, asked / 2, asked})
        {
            SCOPED_TRACE(stopAt);
            int questions = 0;
            EXPECT_FALSE(
                DecodeReduced(c.file, c.maxSide, [&] { return ++questions >= stopAt; }).image.isValid());
            EXPECT_EQ(questions, stopAt);
        }
    }
}

// A reduced picture takes the memory of the picture made, not that of the
// size its file states (the largest allocation of the decode is watched).
TEST(CZJEImageLoader, ReducedDecodeTakesTheMemoryOfThePictureMade)
{
    using namespace vxtest::pictures;
    using TestSupport::ThreadAllocationCounter;
    if (!ThreadAllocationCounter::Available())
        GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    juce::Image small(juce::Image::RGB, 24, 16, false);
    Fill(small, small.getBounds(), juce::Colour(40, 90, 200));
    const Bytes files[] = {
        PngOfZeros(4096, 4096, 8, 6, 4096),
        GifFile(4096, 4096, {{0, 0, 4096, 4096, false, -1, LongestRunsLzw(4096 * 4096)}}),
        RestatedJpeg(small, 16384, 16384, 16384 * 16384 / 512, false),
    };
    for (const Bytes& file : files)
    {
        ThreadAllocationCounter::Start();
        const bool decoded = DecodeReduced(file, 512).image.isValid();
        ThreadAllocationCounter::Stop();
        EXPECT_TRUE(decoded);
        // The picture made (1 MB) and the sums of its boxes (4 MB), not the
        // 64 MB of the whole picture.
        EXPECT_LT(ThreadAllocationCounter::Largest(), size_t(16) << 20);
    }
}
