#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vextal
{
// The framework's file browser in a modal box for choosing files to open,
// several at once (the Add Songs chooser where the desktop has no chooser of
// its own). The framework's own chooser takes only files that exist, so a
// broken link among the chosen files was left out without a word, and alone
// could not be chosen: here every file selected in the list is chosen, broken
// links included, and Open takes any selection, so that what gives no song
// is told afterwards. Folders are opened, never chosen.
//
// Message thread only.
class OpenFilesBrowser
{
public:
    OpenFilesBrowser() = delete;

    // Runs the box from start (a folder, or File() for the home folder) with
    // the files that match filter ("*.wav;*.mp3") listed; false when it is
    // cancelled or nothing is chosen.
    static bool choose(const juce::String& title, const juce::File& start, const juce::String& filter,
                       juce::Array<juce::File>& chosen);
};

namespace openfilesbrowser
{
// The files selected in the browser's list, whether they exist or not.
inline juce::Array<juce::File> SelectedInList(juce::FileBrowserComponent& browser)
{
    juce::Array<juce::File> files;
    if (auto* list = browser.getDisplayComponent())
        for (int i = 0; i < list->getNumSelectedFiles(); ++i)
            if (const juce::File file = list->getSelectedFile(i); !file.isDirectory())
                files.add(file);
    return files;
}

// The box's Open button, which the box enables only for files that exist.
inline juce::Button* OpenButtonOf(juce::Component& box, const juce::String& verb)
{
    for (auto* child : box.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child);
            button != nullptr && button->getButtonText() == verb)
            return button;
        if (auto* found = OpenButtonOf(*child, verb))
            return found;
    }
    return nullptr;
}

// Lets Open take any selection of files in the list, and a double click
// open a broken link: the box enables Open only for files that exist and
// opens only those. Each is done once the box has had its say, whichever of
// the browser's listeners hears first.
class OpenForAnySelection : public juce::FileBrowserListener
{
public:
    OpenForAnySelection(juce::FileBrowserComponent& browser, juce::Component& box, juce::Button* open)
        : m_browser(&browser), m_box(&box), m_open(open)
    {
        browser.addListener(this);
    }
    ~OpenForAnySelection() override
    {
        if (m_browser != nullptr)
            m_browser->removeListener(this);
    }
    OpenForAnySelection(const OpenForAnySelection&) = delete;
    OpenForAnySelection& operator=(const OpenForAnySelection&) = delete;

    void selectionChanged() override
    {
        juce::MessageManager::callAsync(
            [browser = m_browser, open = m_open]
            {
                if (browser != nullptr && open != nullptr && !SelectedInList(*browser).isEmpty())
                    open->setEnabled(true);
            });
    }
    void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked(const juce::File& file) override
    {
        if (file.exists())
            return;
        juce::MessageManager::callAsync(
            [box = m_box]
            {
                if (box != nullptr)
                    box->exitModalState(1);
            });
    }
    void browserRootChanged(const juce::File&) override {}

private:
    juce::Component::SafePointer<juce::FileBrowserComponent> m_browser;
    juce::Component::SafePointer<juce::Component> m_box;
    juce::Component::SafePointer<juce::Button> m_open;
};
} // namespace openfilesbrowser

inline bool OpenFilesBrowser::choose(const juce::String& title, const juce::File& start,
                                     const juce::String& filter, juce::Array<juce::File>& chosen)
{
    using Browser = juce::FileBrowserComponent;
    const juce::WildcardFileFilter wildcard(filter, {}, {});
    Browser browser(Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems, start,
                    &wildcard, nullptr);
    juce::FileChooserDialogBox box(title, {}, browser, false,
                                   browser.findColour(juce::AlertWindow::backgroundColourId));
    const openfilesbrowser::OpenForAnySelection openForAny(
        browser, box, openfilesbrowser::OpenButtonOf(box, browser.getActionVerb()));
    if (!box.show())
        return false;
    chosen = openfilesbrowser::SelectedInList(browser);
    return !chosen.isEmpty();
}
} // namespace Vextal
