/*
 * Wraps a JUCE DocumentWindow that is also its own MenuBarModel. It passes menu queries on to a
 * separate model, zooms the height only, and restacks the application's modal windows over it.
 * Zoom state lives in m_zoomed, m_normalWidth/Height and m_lastBounds. resized() records the
 * normal size only on resizes it did not cause, because setSizeCentred() raises m_resizing around
 * its own resizes. Focus changes, activation and bringing to front all restart one 50 ms timer, so
 * a burst of events leads to a single keepModalWindowsInFront() pass.
 */
#include "src/NativeDocumentWindow.h"

#include "library/vextal_juce/linux/CZJEWindowStacking.h"

namespace
{
constexpr int kModalCheckDelayMs = 50;
const juce::String kModifiedMark("*");
} // namespace

NativeDocumentWindow::NativeDocumentWindow(const juce::String& title, juce::Colour background,
                                           int requiredButtons)
    : juce::DocumentWindow(title, background, requiredButtons), m_title(title)
{
}

NativeDocumentWindow::~NativeDocumentWindow()
{
    // Members and bases are destroyed after this body, and the MenuBarModel part goes before the
    // DocumentWindow part. So the timer is stopped, and the menu bar that uses this window as its
    // model is removed, while both parts are still whole.
    stopTimer();
    juce::DocumentWindow::setMenuBar(nullptr);
}

void NativeDocumentWindow::setNameAndModified(const juce::String& title, bool modified)
{
    m_title = title;
    m_modified = modified;
    setName(modified ? kModifiedMark + title : title);
}

void NativeDocumentWindow::setMenuBar(juce::MenuBarModel* model)
{
    if (m_menuModel != nullptr)
        m_menuModel->setApplicationCommandManagerToWatch(nullptr);
    m_menuModel = model;
    if (m_menuModel != nullptr)
        m_menuModel->setApplicationCommandManagerToWatch(getCommandManager());
    // The base's menu bar gets this window, not the model, so every query goes through the
    // overrides below and menuOpening() can run first.
    juce::DocumentWindow::setMenuBar(model != nullptr ? this : nullptr);
    // The window stops watching with the model too, so that the command
    // manager may be deleted once the menu bar is cleared.
    setApplicationCommandManagerToWatch(model != nullptr ? getCommandManager() : nullptr);
}

juce::StringArray NativeDocumentWindow::getMenuBarNames()
{
    return m_menuModel != nullptr ? m_menuModel->getMenuBarNames() : juce::StringArray();
}

juce::PopupMenu NativeDocumentWindow::getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName)
{
    // This is called before the model builds the menu, so an override can refresh the state the
    // menu reads; with no model, an empty menu is returned.
    menuOpening();
    return m_menuModel != nullptr ? m_menuModel->getMenuForIndex(topLevelMenuIndex, menuName)
                                  : juce::PopupMenu();
}

void NativeDocumentWindow::menuItemSelected(int menuItemID, int topLevelMenuIndex)
{
    if (m_menuModel != nullptr)
        m_menuModel->menuItemSelected(menuItemID, topLevelMenuIndex);
}

// ---------------------------------------------------------------------------
// Size and zoom

int NativeDocumentWindow::getTitleBarHeight() const
{
    if (isUsingNativeTitleBar() && isOnDesktop())
        if (juce::ComponentPeer* peer = getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return frame->getTop();
    return juce::DocumentWindow::getTitleBarHeight();
}

juce::BorderSize<int> NativeDocumentWindow::getBorderThickness()
{
    if (isUsingNativeTitleBar() && isOnDesktop())
        return {};
    return juce::DocumentWindow::getBorderThickness();
}

void NativeDocumentWindow::setResizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    m_maxWidth = maxWidth;
    // Only the maximum height loses the title bar, and it never drops below the minimum: with
    // maxHeight 800 and a 28-pixel title bar the limit is 772, but with minHeight 900 it stays
    // 900.
    m_maxHeight = juce::jmax(minHeight, maxHeight - getTitleBarHeight());
    juce::DocumentWindow::setResizeLimits(m_minWidth, m_minHeight, m_maxWidth, m_maxHeight);
}

void NativeDocumentWindow::centreWithSize(int width, int height, int monitorIndex)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty())
    {
        setSize(width, height);
        return;
    }
    // An index past the end falls back to the last display, and the window is shifted down by half
    // the title-bar height. For example, a 1920x1080 area, an 800x600 window and a 28-pixel bar
    // give x 560 and y 254; setBoundsConstrained then keeps the window on screen.
    const juce::Rectangle<int> area = displays[juce::jmin(monitorIndex, displays.size() - 1)].userArea;
    setBoundsConstrained({area.getX() + (area.getWidth() - width) / 2,
                          area.getY() + (area.getHeight() - height + getTitleBarHeight()) / 2, width,
                          height});
}

void NativeDocumentWindow::setSizeCentred(int width, int height)
{
    const juce::Rectangle<int> previous = m_lastBounds.isEmpty() ? getBounds() : m_lastBounds;
    // m_resizing stays raised for the duration, so the resized() that this setBounds triggers
    // returns early and neither records the size as normal nor flips m_zoomed.
    const juce::ScopedValueSetter<int> guard(m_resizing, m_resizing + 1);
    setBounds(juce::Rectangle<int>(width, height).withCentre(previous.getCentre()));
    m_lastBounds = getBounds();
}

void NativeDocumentWindow::resized()
{
    juce::DocumentWindow::resized();
    if (m_resizing > 0)
        return;
    const juce::ScopedValueSetter<int> guard(m_resizing, m_resizing + 1);
    const int width = getWidth();
    const int height = getHeight();
    const bool tooWide = m_maxWidth > 0 && width > m_maxWidth;
    const bool tooTall = m_maxHeight > 0 && height > m_maxHeight;
    if (!tooWide && !tooTall)
    {
        m_zoomed = false;
        m_normalWidth = width;
        m_normalHeight = height;
        m_lastBounds = getBounds();
        return;
    }
    // The system enlarged the window (its maximise button): back within the
    // limits, or to the size before when it was zoomed already.
    if (m_zoomed && m_normalWidth > 0 && m_normalHeight > 0)
        setSizeCentred(m_normalWidth, m_normalHeight);
    else
        setSizeCentred(tooWide ? m_maxWidth : width, tooTall ? m_maxHeight : height);
    // The maximise button therefore toggles: one enlargement zooms, and the next one while zoomed
    // restores the normal size.
    m_zoomed = !m_zoomed;
}

void NativeDocumentWindow::toggleZoom()
{
    if (!isShowing())
    {
        setMinimised(false);
        return;
    }
    if (!m_zoomed)
    {
        // The width stays, and the height goes to the limit, or stays when there is none.
        // m_normalWidth/Height still hold the size from before the zoom, because setSizeCentred's
        // resize is not recorded.
        setSizeCentred(getWidth(), m_maxHeight > 0 ? m_maxHeight : getHeight());
        m_zoomed = true;
    }
    else if (m_normalWidth > 0 && m_normalHeight > 0)
    {
        setSizeCentred(m_normalWidth, m_normalHeight);
        m_zoomed = false;
    }
    else
    {
        setFullScreen(false);
    }
}

// ---------------------------------------------------------------------------
// Modal windows of the application in front

NativeDocumentWindow::FocusWatcher::FocusWatcher(NativeDocumentWindow& window) : m_window(window)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

NativeDocumentWindow::FocusWatcher::~FocusWatcher()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void NativeDocumentWindow::FocusWatcher::globalFocusChanged(juce::Component*)
{
    m_window.startTimer(kModalCheckDelayMs);
}

void NativeDocumentWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    startTimer(kModalCheckDelayMs);
}

// The framework calls this before it restacks the modal windows over this
// one (ModalComponentManager::bringModalComponentsToFront), and a click on a
// window the dialogs block restacks them again; the check runs once those
// have been sent.
void NativeDocumentWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();
    startTimer(kModalCheckDelayMs);
}

void NativeDocumentWindow::timerCallback()
{
    stopTimer();
    keepModalWindowsInFront();
}

void NativeDocumentWindow::keepModalWindowsInFront()
{
    // The modal components, from the one entered first (lowest) up.
    auto& modals = *juce::ModalComponentManager::getInstance();
    juce::Component* owner = this;
    for (int i = modals.getNumModalComponents(); --i >= 0;)
    {
        juce::Component* modal = modals.getModalComponent(i);
        if (modal == nullptr || modal == this || !modal->isOnDesktop())
            continue;
        // Each modal is made transient for the one entered before it (the first one for this
        // window) and raised. With A and then B open, A stacks over the window and B over A.
        CZJEWindowStacking::SetTransientFor(*modal, *owner);
        CZJEWindowStacking::Raise(*modal);
        owner = modal;
    }
    juce::Component* top = juce::Component::getCurrentlyModalComponent();
    // Focus is pulled back only when all of these hold: at least one desktop modal was stacked,
    // the last one stacked is the current modal, this window is active, and that modal blocks
    // input to this window.
    if (owner != this && top == owner && isActiveWindow() && !top->canModalEventBeSentToComponent(this))
    {
        top->toFront(true);
        top->grabKeyboardFocus();
    }
}
