/*
 * Tests the preview that shows a thumbnail and size text for the picture in a selected file: first
 * the pure sizing rule, then the delayed read driven by the message loop, the clearing for a file
 * without a picture, and a very large picture. WritePicture writes the pictures these tests
 * select.
 */
#include "src/jucer_components/EmbeddedImagePreviewComponent.h"

#include "tests/common/file/RiffTestFiles.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Writes a dark cyan picture with a yellow ellipse inset by a sixth of the width, so snapshots of
// it are not blank, and returns the same file for chaining.
juce::File WritePicture(const juce::File& file, juce::ImageFileFormat&& format, int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::darkcyan);
    g.setColour(juce::Colours::yellow);
    g.fillEllipse(image.getBounds().toFloat().reduced(w / 6.0f));
    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first to
    // keep a rerun from leaving two images in one file.
    file.deleteFile();
    juce::FileOutputStream out(file);
    format.writeImageToStream(image, out);
    return file;
}
} // namespace

TEST(EmbeddedImagePreviewComponent, ThumbnailsFitTheWidthAndLeaveRoomForTheText)
{
    using P = EmbeddedImagePreviewComponent;
    // A 100 x 50 picture that fits in 160 x 120 keeps its size, so small pictures are not
    // enlarged; the larger ones keep roughly their aspect (640 x 480 gives 91 x 68).
    EXPECT_EQ(P::thumbnailSize(100, 50, 160, 120), juce::Rectangle<int>(100, 50));
    EXPECT_EQ(P::thumbnailSize(640, 480, 160, 120), juce::Rectangle<int>(91, 68));
    EXPECT_EQ(P::thumbnailSize(1000, 100, 160, 120), juce::Rectangle<int>(155, 16));
}

// The preview reads the file the selection stops at, 100 ms later; a file
// without a picture clears it.
TEST(EmbeddedImagePreviewComponent, ShowsThePictureOfTheSelectedFileAndClearsForOthers)
{
    juce::ScopedJuceInitialiser_GUI gui;
    rifftest::TempFolder folder;
    const juce::File root(folder.Path().string());
    const juce::File png = WritePicture(root.getChildFile("cover.png"), juce::PNGImageFormat(), 320, 240);
    const juce::File jpeg = WritePicture(root.getChildFile("photo.jpg"), juce::JPEGImageFormat(), 200, 400);
    const juce::File text = root.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("not a picture"));

    EmbeddedImagePreviewComponent preview;
    preview.setSize(160, 120);
    preview.selectedFileChanged(png);
    // Nothing is read at the moment of the call; the read waits on the message loop.
    EXPECT_FALSE(preview.getThumbnail().isValid());
    ASSERT_TRUE(uitest::PumpUntil([&] { return preview.getThumbnail().isValid(); }));
    // 320 x 240 has the ratio of 640 x 480 in the sizing test, so it gets the same 91 x 68.
    EXPECT_EQ(preview.getThumbnail().getBounds(), juce::Rectangle<int>(91, 68));
    EXPECT_TRUE(preview.getInformationText().startsWith("PNG\n320 x 240 pixels\n"));
    const juce::Image drawn = preview.createComponentSnapshot(preview.getLocalBounds());
    EXPECT_TRUE(uitest::IsDrawn(drawn));
    uitest::SavePng(drawn, "EmbeddedImagePreview_png");

    // Quick moves read only the last file.
    preview.selectedFileChanged(text);
    // The text file is passed over before its read, so the wait is for the JPEG's text.
    preview.selectedFileChanged(jpeg);
    ASSERT_TRUE(uitest::PumpUntil([&] { return preview.getInformationText().startsWith("JPEG"); }));
    EXPECT_TRUE(preview.getInformationText().startsWith("JPEG\n200 x 400 pixels\n"));

    preview.selectedFileChanged(text);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !preview.getThumbnail().isValid(); }));
    EXPECT_EQ(preview.getInformationText(), "");
    // With the thumbnail cleared, the snapshot has nothing drawn.
    EXPECT_FALSE(uitest::IsDrawn(preview.createComponentSnapshot(preview.getLocalBounds())));
}

// A picture far larger than the preview (a 5,000 x 5,000 cover) is shown,
// decoded reduced, with its own size in the text.
TEST(EmbeddedImagePreviewComponent, PreviewsLargePicturesWithTheirOwnSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    rifftest::TempFolder folder;
    const std::filesystem::path cover = folder.Path() / "cover.jpg";
    rifftest::WriteBytes(cover, vxtest::pictures::PhotoJpeg(5000, 5000, false));

    EmbeddedImagePreviewComponent preview;
    preview.setSize(160, 120);
    preview.selectedFileChanged(juce::File(cover.string()));
    ASSERT_TRUE(uitest::PumpUntil([&] { return preview.getThumbnail().isValid(); }));
    // The square picture is limited by the same 68-pixel height as the 640 x 480 case.
    EXPECT_EQ(preview.getThumbnail().getBounds(), juce::Rectangle<int>(68, 68));
    EXPECT_TRUE(preview.getInformationText().startsWith("JPEG\n5000 x 5000 pixels\n"))
        << preview.getInformationText();
    uitest::SavePng(preview.createComponentSnapshot(preview.getLocalBounds()), "EmbeddedImagePreview_large");
}
