/*
 * Loads a song's picture. An image reader made for the path loads the file's bytes,
 * CZJEImageLoader decodes them reduced to kSongPictureSide, and those same undecoded bytes give
 * the format name and the byte count. Every failure, from an empty path to a stopped decode,
 * yields a default SongPicture.
 */
#include "src/jucer_components/SongPicture.h"

#include "common/file/CImageFileReadBase.h"
#include "common/file/VextalFileUtil.h"

#include <memory>

namespace Vextal
{
namespace
{
// The name of the picture format of the encoded bytes ("PNG", "JPEG", "GIF").
juce::String PictureFormatName(const void* data, size_t size)
{
    // false: the stream reads the caller's bytes in place, so they must outlive it; here they
    // belong to the reader, which lives until LoadSongPicture returns.
    juce::MemoryInputStream stream(data, size, false);
    auto* format = juce::ImageFileFormat::findImageFormatForStream(stream);
    return format != nullptr ? format->getFormatName() : juce::String();
}
} // namespace

SongPicture LoadSongPicture(const juce::String& path, const CZJEImageLoader::ShouldStop& shouldStop)
{
    if (path.isEmpty())
        return {};
    std::unique_ptr<CImageFileReadBase> reader(
        VextalFileUtil::CreateImageFileReadObject(path.toWideCharPointer()));
    if (reader == nullptr || reader->LoadImage() == 0)
        return {};
    const size_t size = reader->GetLoadedImageSize();
    CZJEImageLoader::Reduced decoded =
        CZJEImageLoader::DecodeReduced(reader->GetImagePtr(), size, kSongPictureSide, shouldStop);
    if (!decoded.image.isValid())
        return {};
    return {std::move(decoded.image), decoded.width, decoded.height,
            PictureFormatName(reader->GetImagePtr(), size), size};
}
} // namespace Vextal
