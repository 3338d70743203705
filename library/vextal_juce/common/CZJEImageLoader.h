#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

// Decodes images from the bytes of an image file: the interface images and the
// pictures of songs.
//
// Use it in place of juce::ImageFileFormat: the framework's PNG and JPEG
// loaders, built over the system's libpng and libjpeg, crash on damaged files
// (their error handlers return into the libraries), and its GIF loader reads
// out of bounds. Here PNG goes through libpng's simplified interface, JPEG
// through libjpeg with an error handler that leaves the decoder, and GIF
// through a bounds-checked reader of the file's first image. Each writes the
// picture's rows directly.
//
// Any thread: it keeps no state.
class CZJEImageLoader
{
public:
    // The largest picture decoded: 16384 pixels on a side and 2^24 in all
    // (4096 x 4096, 64 MB of pixels, a 16-megapixel photograph), which decodes
    // well within a second.
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 24;
    // A picture may be larger than its data can fill (a GIF's screen around a
    // smaller first image, a file whose data ends early), but only this large:
    // a few bytes must not cost the time and memory of a huge picture. A
    // picture this large takes 4 MB and a few milliseconds.
    static constexpr uint64_t kMaxPixelsWhateverTheData = uint64_t(1) << 20;

    // The image encoded in data (PNG, JPEG or GIF, told by its signature); an
    // invalid image when there are no bytes, the format is another, the data
    // is damaged, the picture is larger than kMaxSide or kMaxPixels, or larger
    // than kMaxPixelsWhateverTheData and than its data can fill (the most
    // pixels a byte of it can give in its format: 512 for JPEG, some 8,000 for
    // PNG, some 11,000 for GIF).
    static juce::Image Decode(const void* data, size_t size);
};
