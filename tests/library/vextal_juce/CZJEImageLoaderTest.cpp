#include "library/vextal_juce/common/CZJEImageLoader.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        {}, {'B', 'M', 0, 0, 0, 0}, {0x89, 'P', 'N', 'G'}, {0xFF, 0xD8, 0xFF}, {'G', 'I', 'F', '8', '9', 'a'},
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(DecodeImage(bytes).isValid()) << bytes.size();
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
