// Fuzz target for the picture decoder: the input is decoded as an image file
// (PNG, JPEG or GIF by its signature), at full size and reduced as songs'
// pictures are. A picture at full size must keep to the size limits and,
// beyond a million pixels, to what its data can fill: at most 4096 pixels for
// every 3 bits (a GIF's LZW codes, the loosest bound of the formats). A
// reduced picture must keep to the side asked for, and a picture decoded at
// full size must decode reduced as well, of the same stated size.

#include "library/vextal_juce/common/CZJEImageLoader.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Touches the corners, so that a picture short of its size shows.
void TouchCorners(const juce::Image& image)
{
    image.getPixelAt(0, 0);
    image.getPixelAt(image.getWidth() - 1, image.getHeight() - 1);
}

void CheckReduced(const uint8_t* data, size_t size, const juce::Image& whole, uint32_t side)
{
    const CZJEImageLoader::Reduced reduced = CZJEImageLoader::DecodeReduced(data, size, side);
    if (whole.isValid() && (!reduced.image.isValid() || int64_t(reduced.width) != whole.getWidth() ||
                            int64_t(reduced.height) != whole.getHeight()))
        __builtin_trap();
    if (!reduced.image.isValid())
        return;
    const int64_t width = reduced.image.getWidth();
    const int64_t height = reduced.image.getHeight();
    if (width < 1 || height < 1 || width > side || height > side || width > reduced.width ||
        height > reduced.height)
        __builtin_trap();
    TouchCorners(reduced.image);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::Image image = CZJEImageLoader::Decode(data, size);
    if (image.isValid())
    {
        const int64_t width = image.getWidth();
        const int64_t height = image.getHeight();
        if (width < 1 || height < 1 || width > CZJEImageLoader::kMaxSide ||
            height > CZJEImageLoader::kMaxSide || uint64_t(width * height) > CZJEImageLoader::kMaxPixels)
            __builtin_trap();
        if (uint64_t(width * height) >
            std::max(CZJEImageLoader::kMaxPixelsWhateverTheData, uint64_t(size) * 8 / 3 * 4096))
            __builtin_trap();
        TouchCorners(image);
    }
    for (const uint32_t side : {CZJEImageLoader::kMinReducedToSide, 100u})
        CheckReduced(data, size, image, side);
    return 0;
}
