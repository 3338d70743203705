/*
 * Previews the picture a file chooser has selected, reading it only once the selection has been
 * still for 100 ms. Each selection change restarts a one-shot timer. When the timer fires, the
 * picture is loaded, scaled to fit and described in three lines: format, pixel size and byte size.
 * paint draws the thumbnail centred across the width, with the text just below it and the pair
 * centred vertically. A file that does not load leaves the preview blank.
 */
#include "src/jucer_components/EmbeddedImagePreviewComponent.h"

#include "src/jucer_components/SongPicture.h"

#include <algorithm>

namespace
{
juce::String Describe(const Vextal::SongPicture& picture)
{
    // The third line is JUCE's readable form of picture.bytes, the file's stored byte count, not
    // the size of the decoded image.
    return picture.format + "\n" + juce::String(picture.width) + " x " + juce::String(picture.height) +
           " pixels\n" + juce::File::descriptionOfSizeInBytes(static_cast<juce::int64>(picture.bytes));
}
} // namespace

EmbeddedImagePreviewComponent::EmbeddedImagePreviewComponent() = default;
EmbeddedImagePreviewComponent::~EmbeddedImagePreviewComponent() = default;

void EmbeddedImagePreviewComponent::selectedFileChanged(const juce::File& newSelectedFile)
{
    // Selecting the same file again keeps the current preview and does not restart the delay.
    if (newSelectedFile == m_file)
        return;
    m_file = newSelectedFile;
    // startTimer restarts a running countdown, so moving quickly through the list loads only the
    // file the selection settles on.
    startTimer(100);
}

void EmbeddedImagePreviewComponent::timerCallback()
{
    // Stopped at once, so each selection change produces exactly one load.
    stopTimer();
    // Cleared before loading, so a file that fails to load leaves an empty preview rather than the
    // previous file's picture.
    m_thumbnail = juce::Image();
    m_text.clear();
    repaint();
    load();
}

// The picture is decoded reduced (at most kSongPictureSide on a side), so that
// a large one does not hold the chooser for long; the text tells its own size.
void EmbeddedImagePreviewComponent::load()
{
    const Vextal::SongPicture picture = Vextal::LoadSongPicture(m_file.getFullPathName());
    if (!picture.image.isValid())
        return;
    m_text = Describe(picture);
    // Sized from the picture's own width and height, not from the reduced image's.
    const auto thumb = thumbnailSize(static_cast<int>(picture.width), static_cast<int>(picture.height),
                                     getWidth(), getHeight());
    // max(1, ...) keeps both sides positive: a preview under 52 pixels tall makes the scale
    // negative, and a tiny one rounds it to zero.
    m_thumbnail = picture.image.rescaled(std::max(1, thumb.getWidth()), std::max(1, thumb.getHeight()),
                                         juce::Graphics::mediumResamplingQuality);
    repaint();
}

juce::Rectangle<int> EmbeddedImagePreviewComponent::thumbnailSize(int w, int h, int previewWidth,
                                                                  int previewHeight)
{
    if (w <= 0 || h <= 0)
        return {};
    // Width gets 97% of the preview, height loses 52 pixels for the text, and the scale never goes
    // above 1. Example: a 1000 x 500 picture in a 200 x 300 preview gives min(0.194, 0.496, 1) =
    // 0.194, so the thumbnail is 194 x 97.
    const double scale = std::min({0.97 * previewWidth / w, (previewHeight - 52.0) / h, 1.0});
    return {juce::roundToInt(w * scale), juce::roundToInt(h * scale)};
}

void EmbeddedImagePreviewComponent::paint(juce::Graphics& g)
{
    if (!m_thumbnail.isValid())
        return;
    // Centres the thumbnail and a 43-pixel text allowance as one block. With a height of 300 and a
    // thumbnail 97 tall, top = (300 - 140) / 2 = 80.
    const int top = (getHeight() - (m_thumbnail.getHeight() + 43)) / 2;
    g.drawImageWithin(m_thumbnail, 0, top, getWidth(), m_thumbnail.getHeight(),
                      juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(13.0f));
    // The text starts 4 pixels under the thumbnail and takes at most 3 lines, squeezed down to 0.7
    // of its width if needed.
    g.drawFittedText(m_text, 0, top + m_thumbnail.getHeight() + 4, getWidth(), 100,
                     juce::Justification::centredTop, 3, 0.7f);
}
