#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// Decodes images from the bytes of an image file: the interface images at
// their full size, and the pictures of songs reduced to the size the
// interface shows them at.
//
// Use it in place of juce::ImageFileFormat: the framework's PNG and JPEG
// loaders, built over the system's libpng and libjpeg, crash on damaged files
// (their error handlers return into the libraries), and its GIF loader reads
// out of bounds. Here PNG goes through libpng row by row, JPEG through libjpeg,
// each with an error handler that leaves the decoder, and GIF through a
// bounds-checked reader of the file's first image. Each writes the picture's
// rows directly, or sums them into the boxes of pixels of a reduced picture,
// so that a reduced picture's memory grows with the picture made, not with
// the size the file states.
//
// Any thread: it keeps no state. A decode asks its caller now and then (at
// least once for every few rows, and for every part of a JPEG's coded data)
// whether to go on, so that a thread can abandon it at once.
class CZJEImageLoader
{
public:
    // The largest picture Decode makes at full size: 16384 pixels on a side
    // and 2^24 in all (4096 x 4096, 64 MB of pixels). The interface's own
    // images are far smaller.
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 24;
    // A picture may be larger than its data can fill (a GIF's screen around a
    // smaller first image, a file whose data ends early), but only this large:
    // a few bytes must not cost the time and memory of a huge picture. A
    // picture this large takes 4 MB and a few milliseconds.
    static constexpr uint64_t kMaxPixelsWhateverTheData = uint64_t(1) << 20;

    // DecodeReduced takes pictures up to the largest sides the formats state
    // (65,535 pixels) within bounds of the time and memory a decode may take,
    // each of which lets a decode end within a second in some 300 MB, and
    // each far beyond ordinary pictures (a 24-megapixel photograph, a 5,000 x
    // 5,000 cover):
    // - a PNG or GIF is decoded whole, every pixel of it, however reduced:
    //   at most 2^26 pixels (8192 x 8192);
    static constexpr uint32_t kMaxReducedSide = 65535;
    static constexpr uint64_t kMaxReducedPixels = uint64_t(1) << 26;
    // - a JPEG is decoded 8 x 8 block by block (each block giving a single
    //   pixel when reduced to an eighth), and a progressive one in scans that
    //   each pass over the blocks of some of its components: at most 1,000
    //   scans, and 2^25 blocks decoded in all its scans (a baseline picture
    //   of 1.4 gigapixels with its colour subsampled; a scan that holds
    //   nothing for a block still costs its time);
    static constexpr int kMaxJpegScans = 1000;
    static constexpr uint64_t kMaxJpegBlockScans = uint64_t(1) << 25;
    // - libjpeg keeps every coefficient of a progressive (or multi-scan)
    //   picture until its last scan, two bytes each, however reduced: at most
    //   192 MiB, a 67-megapixel picture (8,000 x 8,000) with its colour
    //   subsampled, 33 megapixels without.
    static constexpr long kMaxJpegMemory = 192L << 20;
    // The smallest and the largest side a reduced picture is asked for: the
    // sums of a reduced picture's boxes take 16 bytes for each of its pixels.
    static constexpr uint32_t kMinReducedToSide = 16;
    static constexpr uint32_t kMaxReducedToSide = 2048;

    // Asked during a decode; true abandons it (the decode then gives no
    // picture). Called on the decoding thread.
    using ShouldStop = std::function<bool()>;

    // The image encoded in data (PNG, JPEG or GIF, told by its signature) at
    // its full size; an invalid image when there are no bytes, the format is
    // another, the data is damaged, the picture is larger than kMaxSide or
    // kMaxPixels, or larger than kMaxPixelsWhateverTheData and than its data
    // can fill (the most pixels a byte of it can give in its format: 512 for
    // JPEG, some 8,000 for PNG, some 11,000 for GIF).
    static juce::Image Decode(const void* data, size_t size);

    // A picture decoded to fit maxSide (kMinReducedToSide to
    // kMaxReducedToSide) on each side, and the size its file states.
    struct Reduced
    {
        juce::Image image; // invalid when the picture was refused or abandoned
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // The picture encoded in data reduced, its proportions kept, so that
    // neither side exceeds maxSide: a JPEG through libjpeg's own scaling (to
    // an eighth at most) and then, as PNG and GIF, by averaging boxes of
    // pixels as its rows are decoded. A picture that fits is decoded whole.
    // Refused as Decode refuses, but for size: up to kMaxReducedSide and the
    // bounds of work above. shouldStop (none: never) abandons the decode.
    static Reduced DecodeReduced(const void* data, size_t size, uint32_t maxSide,
                                 const ShouldStop& shouldStop = {});
};
