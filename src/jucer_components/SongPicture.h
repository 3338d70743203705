#pragma once

#include "library/vextal_juce/common/CZJEImageLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace Vextal
{
// A song's picture as the interface shows it: read from a picture file (JPEG
// or PNG) or from the picture inside an audio file, and decoded reduced to
// kSongPictureSide on its longer side at most, however large the picture
// (CZJEImageLoader::DecodeReduced). The bytes read are the picture's own:
// what the song's exports carry is never this reduced picture.
struct SongPicture
{
    juce::Image image;  // invalid when there is no picture, or it cannot be read
    uint32_t width = 0; // the size the picture's file states
    uint32_t height = 0;
    juce::String format; // "PNG", "JPEG" or "GIF"
    size_t bytes = 0;    // the size of the picture's file
};

// The largest side a song's picture is decoded at: the picture well and the
// chooser's preview draw it within 160 x 120, and have room here for a
// display scaled several times.
constexpr uint32_t kSongPictureSide = 1024;

// The picture at path (empty: none). shouldStop, asked now and then while the
// picture is decoded, abandons the load (the picture is then invalid). Any
// thread.
SongPicture LoadSongPicture(const juce::String& path, const CZJEImageLoader::ShouldStop& shouldStop = {});
} // namespace Vextal
