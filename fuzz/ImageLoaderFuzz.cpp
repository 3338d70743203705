// Fuzz target for the picture decoder: the input is decoded as an image file
// (PNG, JPEG or GIF by its signature), and a picture it yields must keep to
// the size limits and, beyond a million pixels, to what its data can fill: at
// most 4096 pixels for every 3 bits (a GIF's LZW codes, the loosest bound of
// the formats).

#include "library/vextal_juce/common/CZJEImageLoader.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::Image image = CZJEImageLoader::Decode(data, size);
    if (!image.isValid())
        return 0;
    const int64_t width = image.getWidth();
    const int64_t height = image.getHeight();
    if (width < 1 || height < 1 || width > CZJEImageLoader::kMaxSide || height > CZJEImageLoader::kMaxSide ||
        uint64_t(width * height) > CZJEImageLoader::kMaxPixels)
        __builtin_trap();
    if (uint64_t(width * height) >
        std::max(CZJEImageLoader::kMaxPixelsWhateverTheData, uint64_t(size) * 8 / 3 * 4096))
        __builtin_trap();
    // Touch the corners, so that a picture short of its size shows.
    image.getPixelAt(0, 0);
    image.getPixelAt(static_cast<int>(width - 1), static_cast<int>(height - 1));
    return 0;
}
