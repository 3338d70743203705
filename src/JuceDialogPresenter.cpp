#include "src/JuceDialogPresenter.h"

#include "src/songlist/DialogManager.h"

#include "library/vextal_juce/CZJELineBreaker.h"
#include "src/CustomAlertWindow.h"
#include "src/OpenFilesBrowser.h"
#include "src/TempDialogWindow.h"
#include "src/jucer_components/EmbeddedImagePreviewComponent.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vextal
{
namespace
{
constexpr int kCheckBoxHeight = 24;
// The framework's room above each custom component of a box, how much
// shorter than the screen it keeps a box, and where it puts the buttons'
// foot: at this part of the box's height.
constexpr int kComponentGap = 10;
constexpr int kScreenMargin = 50;
constexpr float kButtonsFoot = 0.95f;
// A detail block shows at least this many lines, however short the screen.
constexpr int kFewestBlockLines = 4;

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

// The room a text editor keeps right of its text, inside its indents: the
// framework's own, which it does not tell.
constexpr int kEditorRightEdgeSpace = 2;

// A read-only block of text in alert's colours and message font.
std::unique_ptr<juce::TextEditor> MakeTextBlock(juce::AlertWindow& alert)
{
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
    block->setFont(alert.getLookAndFeel().getAlertWindowMessageFont());
    return block;
}

// The room block keeps across beside its text: its border, its indent and
// the space right of the text, and a pixel to spare, since the editor
// measures a line word by word.
int SideRoom(const juce::TextEditor& block)
{
    return block.getBorder().getLeftAndRight() + block.getLeftIndent() + kEditorRightEdgeSpace + 1;
}

float LongestLine(const juce::StringArray& lines, const juce::Font& font)
{
    float longest = 0.0f;
    for (const auto& line : lines)
        longest = std::max(longest, font.getStringWidthFloat(line.trimEnd()));
    return longest;
}

// Puts text in block broken into lines by the boxes' rule, for the block's
// width less its side room and room more pixels; true when all of them show.
// A line break ends the text: the editor cuts its text off at the foot of the
// last line, which the deepest descenders of the face (a "g") reach below.
bool SetBlockText(juce::TextEditor& block, const juce::String& text, int room)
{
    const int textWidth = block.getWidth() - SideRoom(block) - room;
    block.setText(CZJELineBreaker::Wrap(text, block.getFont(), static_cast<float>(textWidth)) + "\n", false);
    return block.getTextHeight() + block.getBorder().getTopAndBottom() <= block.getHeight();
}

// The height a detail block may take with the box still inside the screen:
// what the framework leaves below the box laid out with block at no height
// (it keeps a box this much shorter than the screen), less the check box
// below the block and the most room AddRoomAboveButtons may add; at least a
// few lines.
int TallestBlock(CustomAlertWindow& alert, juce::TextEditor& block, const DialogBox& box)
{
    block.setSize(block.getWidth(), 0);
    alert.addCustomComponent(&block);
    const int tallestBox = alert.getParentHeight() - kScreenMargin;
    const int below = box.checkBox.has_value() ? kCheckBoxHeight + kComponentGap : 0;
    const int aboveButtons =
        2 * kComponentGap +
        static_cast<int>(std::ceil(static_cast<float>(tallestBox) * (1.0f - kButtonsFoot)));
    const int room = tallestBox - alert.getHeight() - below - aboveButtons;
    alert.removeCustomComponent(alert.getNumCustomComponents() - 1);
    const int lines = kFewestBlockLines * juce::roundToInt(block.getFont().getHeight());
    return std::max(room, lines + block.getBorder().getTopAndBottom());
}

// A long detail below the message, as its own read-only block with its lines
// broken by the boxes' rule. It is at least as wide as the framework makes a
// box for message and detail together, and wider when a line of the detail
// needs it (a file's name and why it was refused then stay on one line), up
// to four fifths of the widest box. It is as tall as its lines, at most
// square and at most as tall as the screen leaves room for (it scrolls then,
// its lines broken for the room beside the scroll bar), so that a list of a
// thousand files shows in a box inside the screen. The block is a custom
// component of the box, so the box counts its height once; the framework's
// text blocks take their width from the box, which only grows once sized
// for the joined text.
std::unique_ptr<juce::TextEditor> AddDetail(CustomAlertWindow& alert, const DialogBox& box)
{
    if (box.detail.isEmpty())
        return nullptr;
    alert.setMessage(box.message + "\n\n" + box.detail);
    // Four fifths rounded up: the box takes a custom component's width as
    // that of four fifths of it.
    const int fourFifths = alert.getWidth() - alert.getWidth() / 5;
    const int widest = CustomAlertWindow::widestBox(alert) * 4 / 5;
    alert.setMessage(box.message);

    auto block = MakeTextBlock(alert);
    const int room = SideRoom(*block);
    const juce::Font font = block->getFont();
    const float longest =
        LongestLine(CZJELineBreaker::BreakLines(box.detail, font, static_cast<float>(widest - room)), font);
    const int width = std::max(fourFifths, std::min(widest, static_cast<int>(std::ceil(longest)) + room));
    block->setSize(width, 0);
    const int tallest = std::min(width, TallestBlock(alert, *block, box));
    block->setSize(width, tallest);
    if (!SetBlockText(*block, box.detail, 0))
        SetBlockText(*block, box.detail, block->getLookAndFeel().getDefaultScrollbarWidth());
    block->setSize(width, std::min(tallest, block->getTextHeight() + block->getBorder().getTopAndBottom()));
    alert.addCustomComponent(block.get());
    return block;
}

// The framework puts a box's buttons with their foot at a fixed part of the
// box's height, over the foot of what it lays out last once the box is
// taller than a few hundred pixels (a long detail): an empty component below
// the others, which makes the box taller, moves them down to a gap below it.
// Null when the buttons are clear already.
std::unique_ptr<juce::Component> AddRoomAboveButtons(CustomAlertWindow& alert)
{
    juce::Array<juce::Component*> custom;
    int lowest = 0;
    for (int i = 0; i < alert.getNumCustomComponents(); ++i)
    {
        custom.add(alert.getCustomComponent(i));
        lowest = std::max(lowest, custom.getLast()->getBottom());
    }
    int buttonsTop = alert.getHeight();
    for (auto* child : alert.getChildren())
    {
        if (dynamic_cast<juce::Button*>(child) != nullptr && !custom.contains(child))
            buttonsTop = std::min(buttonsTop, child->getY());
    }
    const int overlap = lowest + kComponentGap - buttonsTop;
    if (custom.isEmpty() || overlap <= 0)
        return nullptr;
    auto room = std::make_unique<juce::Component>();
    room->setInterceptsMouseClicks(false, false);
    // The buttons move down by kButtonsFoot of what the box grows by.
    const int grows = static_cast<int>(std::ceil(static_cast<float>(overlap) / kButtonsFoot)) + 1;
    room->setSize(1, std::max(0, grows - kComponentGap));
    alert.addCustomComponent(room.get());
    return room;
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
    std::unique_ptr<juce::Component> roomAboveButtons;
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
    roomAboveButtons = AddRoomAboveButtons(alert);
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
