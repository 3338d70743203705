/*
 * Implements the picture well, whose loads run on a worker thread and whose views are switched on
 * the message thread. setFilePath stores the path under m_lock, increments m_pathChanges and
 * starts the load timer. The timer starts the thread only when none is running. run calls m_loader
 * with a stop check tied to that counter and keeps the result only if the counter has not moved,
 * then posts an async update. handleAsyncUpdate copies the shared state under the lock and chooses
 * the placeholder, the picture or the no-picture view. Each view sets the visibility of the
 * picture button, placeholder button, delete button and label, and showMessage relays them out.
 */
#include "src/jucer_components/FileImageComponent.h"

#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/Resource/CVXResourceManager.h"
#include "src/jucer_components/SongPicture.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/VXUtil.h"

#include <utility>

namespace Vextal
{
namespace
{
// The band of the message below the placeholder, and the message's font:
// "Not a readable picture" fits the well's 160 pixels.
constexpr int kLabelHeight = 20;
constexpr float kMessageFontHeight = 14.0f;
// Strength of the white hover overlay and the black pressed overlay on the picture.
constexpr float kOverlayAlpha = 0.15f;

// The picture at path, reduced to the size the well can show; an invalid
// image when there is none or the load was given up.
juce::Image LoadWellPicture(const juce::String& path, const CZJEImageLoader::ShouldStop& shouldStop)
{
    // Only the image is kept; the format and size that LoadSongPicture also reports are dropped.
    return LoadSongPicture(path, shouldStop).image;
}

// The picture on an image button: rescaled with the button, proportions
// kept; a white overlay while the mouse is over it, a black one while held.
void SetButtonPicture(juce::ImageButton& button, const juce::Image& picture)
{
    button.setImages(false, true, true, picture, 1.0f, juce::Colours::transparentBlack, picture, 1.0f,
                     juce::Colours::white.withAlpha(kOverlayAlpha), picture, 1.0f,
                     juce::Colours::black.withAlpha(kOverlayAlpha));
}

void PrepareImageButton(juce::ImageButton& button)
{
    // The well's buttons never take keyboard focus, whether clicked or tabbed to.
    button.setWantsKeyboardFocus(false);
    button.setMouseClickGrabsKeyboardFocus(false);
}
} // namespace

FileImageComponent::FileImageComponent(PictureLoader loader)
    : juce::Thread("image loading thread"),
      m_loader(loader ? std::move(loader) : PictureLoader(LoadWellPicture)),
      m_placeholder(CVXResourceManager::Get(kImageNoPicture)), m_pictureButton("picture"),
      m_placeholderButton("placeholder"),
      m_deleteButton("delete picture", CVXResourceManager::Get(kImageButtonRemovePicture), 3, 1, 2, 0, 0,
                     1.0f)
{
    setColour(dragHighlightColourId, juce::Colours::black.withAlpha(0.5f));
    // Both buttons start hidden; the placeholder is shown below, and the picture button stays
    // hidden until a load succeeds.
    for (juce::ImageButton* button : {&m_pictureButton, &m_placeholderButton})
    {
        PrepareImageButton(*button);
        button->addListener(this);
        addChildComponent(*button);
    }
    SetButtonPicture(m_placeholderButton, m_placeholder);
    m_placeholderButton.setVisible(true);
    m_deleteButton.setWantsKeyboardFocus(false);
    m_deleteButton.setMouseClickGrabsKeyboardFocus(false);
    m_deleteButton.addListener(this);
    // The delete button is a child of the picture button, so it hides with it and is positioned in
    // its coordinates.
    m_pictureButton.addChildComponent(m_deleteButton);
    // The well listens to both buttons for mouse enter and exit; the destructor removes these
    // listeners.
    m_pictureButton.addMouseListener(this, false);
    m_deleteButton.addMouseListener(this, false);

    m_label.setJustificationType(juce::Justification::centred);
    m_label.setFont(m_label.getFont().withHeight(kMessageFontHeight));
    m_label.setBorderSize({1, 2, 1, 2});
    m_label.setEnabled(false);
    m_label.setInterceptsMouseClicks(false, false);
    m_label.setText(CZJEResource::GetText("Other_NoPicture"), juce::dontSendNotification);
    addAndMakeVisible(m_label);
    // Copies the well's label text colour to the label once at construction.
    colourChanged();
}

FileImageComponent::~FileImageComponent()
{
    // The timer stops first, so no new load can start while the thread is being shut down.
    stopTimer();
    // The load gives up at the decode's next few rows.
    signalThreadShouldExit();
    // A timeout of -1 waits with no time limit.
    waitForThreadToExit(-1);
    // Drops any queued update, so handleAsyncUpdate never runs on a destroyed well.
    cancelPendingUpdate();
    m_pictureButton.removeMouseListener(this);
    m_deleteButton.removeMouseListener(this);
}

void FileImageComponent::setFilePath(const juce::String& path, bool notify)
{
    VX_ASSERT_MESSAGE_THREAD();
    {
        const juce::ScopedLock sl(m_lock);
        // Only a repeated non-empty path returns early. Clearing an empty well again still resets
        // the view and notifies.
        if (m_path.isNotEmpty() && m_path == path)
            return;
        m_path = path;
        // Incremented under the same lock run takes before storing a result, so a load either sees
        // the change and gives up or stores a result that handleAsyncUpdate ignores as stale.
        ++m_pathChanges;
        // No load follows an empty path, so the old picture and the placeholder flag are dropped
        // here.
        if (path.isEmpty())
        {
            m_picture = {};
            m_loadedPath = {};
            m_placeholderShown = false;
        }
    }
    m_pictureButton.setVisible(false);
    m_deleteButton.setVisible(false);
    m_placeholderButton.setVisible(true);
    if (path.isNotEmpty())
    {
        m_label.setText(CZJEResource::GetText("Other_LoadingPicture"), juce::dontSendNotification);
        // Restarting the timer means several paths set within 100 ms lead to a single load.
        startTimer(kLoadDelayMs);
    }
    else
    {
        m_label.setText(CZJEResource::GetText("Other_NoPicture"), juce::dontSendNotification);
    }
    showMessage(true);
    if (notify)
        notifyListeners();
}

juce::String FileImageComponent::getFilePath() const
{
    const juce::ScopedLock sl(m_lock);
    return m_path;
}

void FileImageComponent::setMessage(const juce::String& text, bool replacePicture)
{
    VX_ASSERT_MESSAGE_THREAD();
    m_label.setText(text, juce::dontSendNotification);
    if (!replacePicture)
        return;
    {
        const juce::ScopedLock sl(m_lock);
        // The flag stays set until a later load stores its picture or the path is cleared.
        m_placeholderShown = true;
    }
    // Applied through handleAsyncUpdate, which shows the placeholder in the picture button with
    // the message band kept.
    triggerAsyncUpdate();
}

juce::Point<int> FileImageComponent::deleteButtonCorner(int pictureWidth, int pictureHeight, int wellWidth,
                                                        int wellHeight)
{
    const double w = pictureWidth, h = pictureHeight, W = wellWidth, H = wellHeight;
    // Compares aspect ratios to find which side touches the well. A 200 x 400 picture in a 160 x
    // 160 well gives x = 160 - 40 - 0.5 = 119.5, so the corner is (119, 0). A 400 x 200 picture
    // gives y = (160 - 80) / 2 + 0.5 = 40.5, so the corner is (160, 40). The zero checks avoid
    // division by zero.
    if (w * H < h * W)
    {
        const double fittedWidth = h > 0 ? w * H / h : 0.0;
        return {static_cast<int>(W - (W - fittedWidth) / 2.0 - 0.5), 0};
    }
    const double fittedHeight = w > 0 ? h * W / w : 0.0;
    return {wellWidth, static_cast<int>((H - fittedHeight) / 2.0 + 0.5)};
}

// A message shows in a band below the placeholder, never over its drawing;
// a picture without a message fills the well.
void FileImageComponent::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    // A visible message takes a 20-pixel band from the bottom first; both buttons share what is
    // left.
    if (m_label.isVisible())
        m_label.setBounds(area.removeFromBottom(kLabelHeight));
    m_pictureButton.setBounds(area);
    m_placeholderButton.setBounds(area);
    // Uses whatever image the picture button holds, which is the placeholder after setMessage.
    // Without an image, the delete button is not moved.
    const juce::Image shown = m_pictureButton.getNormalImage();
    if (!shown.isValid())
        return;
    const juce::Point<int> corner =
        deleteButtonCorner(shown.getWidth(), shown.getHeight(), area.getWidth(), area.getHeight());
    m_deleteButton.setTopRightPosition(corner.x, corner.y);
}

void FileImageComponent::showMessage(bool shown)
{
    m_label.setVisible(shown);
    // Changing visibility does not call resized, so it is called directly to give the band to the
    // buttons or take it back.
    resized();
}

void FileImageComponent::paintOverChildren(juce::Graphics& g)
{
    if (!m_dragHighlight)
        return;
    g.setColour(findColour(dragHighlightColourId));
    g.drawRect(getLocalBounds(), 2);
}

void FileImageComponent::colourChanged()
{
    m_label.setColour(juce::Label::textColourId, findColour(juce::Label::textColourId));
}

// The delete button shows while the mouse is over the picture or over the
// button itself; moving between the two keeps it.
void FileImageComponent::mouseEnter(const juce::MouseEvent& e)
{
    // Shown only while a real picture button is visible.
    if (e.eventComponent == &m_pictureButton && m_pictureButton.isVisible())
        m_deleteButton.setVisible(true);
}

void FileImageComponent::mouseExit(const juce::MouseEvent& e)
{
    const juce::Point<int> at = e.getScreenPosition();
    // Moving from the picture onto the delete button, or back, lands inside the other's screen
    // bounds and keeps the button. Leaving both hides it.
    if (e.eventComponent == &m_pictureButton && !m_deleteButton.getScreenBounds().contains(at))
        m_deleteButton.setVisible(false);
    else if (e.eventComponent == &m_deleteButton && !m_pictureButton.getScreenBounds().contains(at))
        m_deleteButton.setVisible(false);
    else
        return;
    // Once the delete button hides, the picture button is set back to its normal state, so no
    // hover or pressed overlay stays.
    m_pictureButton.setState(juce::Button::buttonNormal);
}

bool FileImageComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Accepts exactly one existing file, and only while the well is enabled.
    if (files.size() != 1 || !isEnabled())
        return false;
    const juce::File file(files[0]);
    if (!file.existsAsFile())
        return false;
    // The extension without its dot, matched ignoring case: "cover.PNG" gives "PNG".
    const juce::String extension = file.getFileExtension().fromFirstOccurrenceOf(".", false, false);
    return getImageFileExtensions(true).contains(extension, true);
}

void FileImageComponent::fileDragEnter(const juce::StringArray&, int, int)
{
    setDragHighlight(true);
}

void FileImageComponent::fileDragExit(const juce::StringArray&)
{
    setDragHighlight(false);
}

void FileImageComponent::filesDropped(const juce::StringArray& files, int, int)
{
    // The highlight goes off before anything else, including on an empty drop.
    setDragHighlight(false);
    if (files.isEmpty())
        return;
    // Only the first file is used, and listeners are told.
    setFilePath(files[0], true);
    if (auto* window = getTopLevelComponent())
        window->toFront(true);
}

void FileImageComponent::buttonClicked(juce::Button* button)
{
    if (button == &m_deleteButton)
    {
        m_deleteButton.setVisible(false);
        setFilePath({}, true);
    }
    else
    {
        // A click on either the picture or the placeholder opens the chooser.
        browse();
    }
}

void FileImageComponent::timerCallback()
{
    // While a load runs, the timer keeps firing every 100 ms, so the newer path loads as soon as
    // the thread ends.
    if (isThreadRunning())
        return;
    stopTimer();
    startThread();
}

// A load given up (the path changed, or the well is going) keeps nothing:
// the timer loads the path now set.
void FileImageComponent::run()
{
    juce::String path;
    uint64_t changes = 0;
    {
        const juce::ScopedLock sl(m_lock);
        path = m_path;
        changes = m_pathChanges.load();
    }
    // Reads the counter without the lock, so the loader can poll it cheaply between rows.
    const auto shouldStop = [this, changes] { return threadShouldExit() || m_pathChanges.load() != changes; };
    juce::Image picture = m_loader(path, shouldStop);
    {
        const juce::ScopedLock sl(m_lock);
        // Checked again under the lock, so a path set while the decode was finishing is never
        // paired with this picture.
        if (shouldStop())
            return;
        m_picture = std::move(picture);
        m_loadedPath = path;
        // A finished load clears the setMessage placeholder, and the new picture shows.
        m_placeholderShown = false;
    }
    // Components may only be touched on the message thread, so the view is updated there.
    triggerAsyncUpdate();
}

void FileImageComponent::handleAsyncUpdate()
{
    juce::String path, loadedPath;
    juce::Image picture;
    bool placeholder = false;
    {
        const juce::ScopedLock sl(m_lock);
        path = m_path;
        loadedPath = m_loadedPath;
        // Copied under the lock, so the components are changed without holding it.
        picture = m_picture;
        placeholder = m_placeholderShown;
    }
    // The placeholder flag wins over any loaded picture.
    if (placeholder)
        showPicture(m_placeholder, true);
    else if (loadedPath != path)
        return; // a newer load follows
    else if (picture.isValid())
        showPicture(picture, false);
    else
        showNoPicture(path);
}

void FileImageComponent::showPicture(const juce::Image& picture, bool placeholder)
{
    SetButtonPicture(m_pictureButton, picture);
    m_pictureButton.setVisible(true);
    m_placeholderButton.setVisible(false);
    // For the placeholder the message band stays visible; a real picture hides it and fills the
    // well.
    showMessage(placeholder);
    repaint();
}

void FileImageComponent::showNoPicture(const juce::String& path)
{
    // A non-empty path that gave no picture reads as invalid; an empty path reads as no picture.
    m_label.setText(CZJEResource::GetText(path.isNotEmpty() ? "Other_InvalidPicture" : "Other_NoPicture"),
                    juce::dontSendNotification);
    showMessage(true);
    m_deleteButton.setVisible(false);
    m_pictureButton.setVisible(false);
    m_placeholderButton.setVisible(true);
}

void FileImageComponent::setDragHighlight(bool on)
{
    m_dragHighlight = on;
    repaint();
}

void FileImageComponent::browse()
{
    juce::String path;
    // A cancelled chooser or an empty choice leaves the current path.
    if (DialogManager::browseToOpen(path, DialogManager::kPictureFile) && path.isNotEmpty())
        setFilePath(path, true);
}

void FileImageComponent::notifyListeners()
{
    CallListenersLocked([this](FileImageComponentListener& l) { l.fileImageComponentChanged(this); });
}
} // namespace Vextal
