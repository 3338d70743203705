#include "src/JuceDialogPresenter.h"

#include "src/songlist/DialogManager.h"

#include "src/CustomAlertWindow.h"
#include "src/OpenFilesBrowser.h"
#include "src/TempDialogWindow.h"
#include "src/jucer_components/EmbeddedImagePreviewComponent.h"

#include <memory>

namespace Vextal
{
namespace
{
constexpr int kCheckBoxHeight = 24;

int FlagsOf(ChooserMode mode)
{
    using B = juce::FileBrowserComponent;
    switch (mode)
    {
    case ChooserMode::openFiles:
        return B::openMode | B::canSelectFiles | B::canSelectMultipleItems;
    case ChooserMode::chooseFolder:
        return B::openMode | B::canSelectDirectories;
    case ChooserMode::saveFile:
        return B::saveMode | B::canSelectFiles;
    case ChooserMode::openFile:
    default:
        return B::openMode | B::canSelectFiles;
    }
}

// A long detail below the message, as its own read-only block: as wide as
// the framework makes a box for message and detail together (paths then
// wrap less), and as tall as its lines, at most square (it scrolls then).
// The block is a custom component of the box, so the box counts its height
// once; the framework's text blocks take their width from the box, which
// only grows once sized for the joined text.
std::unique_ptr<juce::TextEditor> AddDetail(juce::AlertWindow& alert, const DialogBox& box)
{
    if (box.detail.isEmpty())
        return nullptr;
    alert.setMessage(box.message + "\n\n" + box.detail);
    // Four fifths rounded up: the box takes a custom component's width as
    // that of four fifths of it.
    const int width = alert.getWidth() - alert.getWidth() / 5;
    alert.setMessage(box.message);

    const juce::Font font = alert.getLookAndFeel().getAlertWindowMessageFont();
    auto block = std::make_unique<juce::TextEditor>();
    block->setColour(juce::TextEditor::textColourId, alert.findColour(juce::AlertWindow::textColourId));
    for (const int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                         juce::TextEditor::shadowColourId})
        block->setColour(id, juce::Colours::transparentBlack);
    block->setReadOnly(true);
    block->setMultiLine(true, true);
    block->setCaretVisible(false);
    block->setScrollbarsShown(true);
    block->setWantsKeyboardFocus(false);
    block->setFont(font);
    block->setText(box.detail, false);

    juce::AttributedString text;
    text.append(box.detail, font);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, static_cast<float>(width) - 8.0f);
    block->setSize(width, juce::jmin(width, static_cast<int>(layout.getHeight() + font.getHeight())));
    alert.addCustomComponent(block.get());
    return block;
}
} // namespace

void JuceDialogPresenter::installAsWindowPresenter()
{
    DialogManager::setWindowPresenterFactory([] { return std::make_unique<JuceDialogPresenter>(true); });
}

JuceDialogPresenter::JuceDialogPresenter(bool nativeChoosers) : m_nativeChoosers(nativeChoosers) {}

DialogAnswer JuceDialogPresenter::runBox(const DialogBox& box)
{
    // Made before the box, which borrows them and goes first.
    std::unique_ptr<juce::ToggleButton> check;
    std::unique_ptr<juce::TextEditor> detail;
    CustomAlertWindow alert(box.title, box.message, box.icon);
    for (const auto& button : box.buttons)
        alert.addButton(button);
    detail = AddDetail(alert, box);
    if (box.checkBox.has_value())
    {
        check = std::make_unique<juce::ToggleButton>(box.checkBox->text);
        // The box writes a custom component's name above it: the text is
        // the button's alone.
        check->setName({});
        check->setSize(0, kCheckBoxHeight);
        check->changeWidthToFitText();
        check->setToggleState(box.checkBox->ticked, juce::dontSendNotification);
        alert.addCustomComponent(check.get());
    }
    // The box takes every key: a button with the focus would take Return for
    // itself, and the leftmost button is Cancel.
    for (auto* child : alert.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->setWantsKeyboardFocus(false);
    }
    alert.setWantsKeyboardFocus(true);
    alert.toFront(true);
    const int result = alert.runModalLoop();
    return {result, check != nullptr && check->getToggleState()};
}

bool JuceDialogPresenter::runChooser(const DialogChooser& chooser, juce::Array<juce::File>& chosen)
{
    const bool native = m_nativeChoosers && !chooser.picturePreview;
    if (chooser.mode == ChooserMode::openFiles && !(native && juce::FileChooser::isPlatformDialogAvailable()))
        return OpenFilesBrowser::choose(chooser.title, chooser.start, chooser.filter, chosen);
    juce::FileChooser fileChooser(chooser.title, chooser.start, chooser.filter, native, false, nullptr);
    std::unique_ptr<EmbeddedImagePreviewComponent> preview;
    if (chooser.picturePreview)
    {
        preview = std::make_unique<EmbeddedImagePreviewComponent>();
        preview->setSize(kPreviewWidth, kPreviewHeight);
    }
    if (!fileChooser.showDialog(FlagsOf(chooser.mode), preview.get()))
        return false;
    chosen = fileChooser.getResults();
    return !chosen.isEmpty();
}

int JuceDialogPresenter::runDialog(const juce::String& title, juce::Component& content,
                                   juce::Component* centreAround)
{
    TempDialogWindow window(title);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(&content, true);
    window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
    window.setResizable(true, false);
    const int result = window.runModalLoop();
    window.clearContentComponent();
    return result;
}
} // namespace Vextal
