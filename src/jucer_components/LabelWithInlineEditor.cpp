/*
 * Builds and runs the in-place editor of a juce::Label subclass. createEditorComponent makes
 * either an UndoDisabledTextEditor or a plain juce::TextEditor and copies the label's font,
 * colours and justification into it. It also applies the stored input restrictions and
 * input-method settings, and attaches a WholeTextArea listener that keeps the text area as tall as
 * the editor's visible area. Two class-wide atomics are shared by every label; only the undo
 * choice is read when an editor is made. Editor events go to the framework's Label handlers first,
 * then to the one Listener only if the label still exists.
 */
#include "src/jucer_components/LabelWithInlineEditor.h"

#include "library/util/ImeUtil.h"
#include "src/jucer_components/LabelKeyboardFocusTraverser.h"
#include "src/jucer_components/UndoDisabledTextEditor.h"

#include <atomic>

namespace
{
// Read each time an editor is created, so a change reaches only editors opened afterwards.
std::atomic<bool> g_undoDisabled{true};
// Only stored and returned here; nothing in this code scales a font by it.
std::atomic<float> g_fontSizeRatio{1.0f};

// The colours an editor takes from its label.
const int kEditorColourIds[] = {
    juce::TextEditor::backgroundColourId,     juce::TextEditor::textColourId,
    juce::TextEditor::highlightColourId,      juce::TextEditor::highlightedTextColourId,
    juce::CaretComponent::caretColourId,      juce::TextEditor::outlineColourId,
    juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId};

// Moves the caret one character left and back: the editor then shows text
// that arrived while it was composing.
void NudgeCaret(juce::TextEditor& editor)
{
    const int caret = editor.getCaretPosition();
    // Nothing to nudge at the start of the text (caret 0), or while a selection exists, where
    // moving the caret would change the selection.
    if (caret < 1 || !editor.getHighlightedRegion().isEmpty())
        return;
    // Left then right without selecting puts the caret back on the same index, for example 5 to 4
    // to 5, so the text and caret end where they were.
    editor.moveCaretLeft(false, false);
    editor.moveCaretRight(false, false);
}

// Keeps the component an editor draws its text in as tall as the editor's
// visible area. The framework sizes it to the height of the font's line and
// clips the drawing there, which cuts the ink that the tails of g, j, p, q
// and y draw below the font's descent.
class WholeTextArea : public juce::ComponentListener
{
public:
    // Takes the last Viewport among the editor's children and listens to the component it shows;
    // with no viewport or no viewed component the object does nothing.
    explicit WholeTextArea(juce::TextEditor& editor)
    {
        for (juce::Component* child : editor.getChildren())
            if (auto* viewport = dynamic_cast<juce::Viewport*>(child))
                m_viewport = viewport;
        if (m_viewport == nullptr || m_viewport->getViewedComponent() == nullptr)
            return;
        m_textArea = m_viewport->getViewedComponent();
        m_textArea->addComponentListener(this);
    }
    ~WholeTextArea() override
    {
        // The SafePointer is null once the text area has been deleted, so an area that is already
        // gone is not touched.
        if (m_textArea != nullptr)
            m_textArea->removeComponentListener(this);
    }

    // Grows only, never shrinks: an 18 px area in a 24 px viewport becomes 24 px, while a taller
    // area is left as it is so it can scroll. The setSize call comes back here with the height
    // equal to the visible height, so the recursion stops.
    void componentMovedOrResized(juce::Component& area, bool, bool wasResized) override
    {
        if (!wasResized || m_viewport == nullptr)
            return;
        const int visible = m_viewport->getMaximumVisibleHeight();
        if (area.getHeight() < visible)
            area.setSize(area.getWidth(), visible);
    }

private:
    // SafePointers turn null when the editor's components are deleted, which happens when the
    // editor closes before this listener is reset.
    juce::Component::SafePointer<juce::Viewport> m_viewport;
    juce::Component::SafePointer<juce::Component> m_textArea;
};
} // namespace

LabelWithInlineEditor::LabelWithInlineEditor(const juce::String& name, const juce::String& text,
                                             bool frameworkEditorOnly)
    : juce::Label(name, text), m_frameworkEditorOnly(frameworkEditorOnly)
{
}

LabelWithInlineEditor::~LabelWithInlineEditor()
{
    // The editor is deleted first, so its text area is gone and the reset below finds a null
    // SafePointer and unregisters nothing.
    hideEditor(true);
    m_wholeTextArea.reset();
}

void LabelWithInlineEditor::setInputRestrictions(int maxLength, const juce::String& allowedCharacters,
                                                 eInputType type)
{
    // Stored for editors created later; an open editor also takes the new values at once below.
    m_maxLength = maxLength;
    m_allowedCharacters = allowedCharacters;
    m_inputType = type;
    if (auto* editor = getCurrentTextEditor())
    {
        editor->setInputRestrictions(maxLength, allowedCharacters);
        applyInputMethod(*editor);
    }
}

void LabelWithInlineEditor::setText(const juce::String& newText, juce::NotificationType notification)
{
    // Discarding the pending edit first means a later commit of the editor's old text cannot
    // overwrite newText.
    hideEditor(true);
    juce::Label::setText(newText, notification);
}

void LabelWithInlineEditor::setUndoDisabled(bool disabled)
{
    g_undoDisabled = disabled;
}

bool LabelWithInlineEditor::isUndoDisabled()
{
    return g_undoDisabled;
}

void LabelWithInlineEditor::setFontSizeRatio(float ratio)
{
    g_fontSizeRatio = ratio;
}

float LabelWithInlineEditor::getFontSizeRatio()
{
    return g_fontSizeRatio;
}

juce::TextEditor* LabelWithInlineEditor::createEditorComponent()
{
    // The undo choice is read here, so each editor keeps the kind it was created with.
    auto* editor = g_undoDisabled ? new UndoDisabledTextEditor(getName()) : new juce::TextEditor(getName());
    // A password character of 0 shows characters as typed.
    editor->setPasswordCharacter(0);
    editor->setFont(getFont());
    // setFont covers text added later; applyFontToAllText also restyles any text already in the
    // editor.
    editor->applyFontToAllText(getFont());
    // Looked up on the label, so colours set on it or inherited under these editor IDs carry over
    // to the editor.
    for (const int id : kEditorColourIds)
        editor->setColour(id, findColour(id));
    editor->setInputRestrictions(m_maxLength, m_allowedCharacters);
    editor->setPopupMenuEnabled(false);
    // The text where the label draws it, placed by the label's
    // justification in the height inside the border (no top indent), and
    // drawn whole down to the border.
    editor->setJustification(getJustificationType());
    // Left indent kept, top indent removed, so the text sits where the label's justification
    // places it.
    editor->setIndents(editor->getLeftIndent(), 0);
    // Replacing the pointer drops the listener of any earlier editor before the new one is
    // attached.
    m_wholeTextArea = std::make_unique<WholeTextArea>(*editor);
    applyInputMethod(*editor);
    return editor;
}

void LabelWithInlineEditor::applyInputMethod(juce::TextEditor& editor) const
{
    // kInputMethodDisabled turns the input method off; kInputMethodOn also switches it on;
    // kInputMethodEnabled leaves its on/off state alone.
    ImeUtil::setEnabled(&editor, m_inputType != kInputMethodDisabled);
    if (m_inputType == kInputMethodOn)
        ImeUtil::setOnOff(&editor, true);
    ImeUtil::setFont(&editor, getFont());
}

void LabelWithInlineEditor::focusGained(FocusChangeType cause)
{
    // Only Tab-driven focus opens the editor; clicks reach it through the label's own
    // editable-on-click handling.
    if ((isEditableOnSingleClick() || isEditableOnDoubleClick()) && isEnabled() &&
        cause == focusChangedByTabKey)
        showEditor();
}

void LabelWithInlineEditor::textEditorTextChanged(juce::TextEditor& editor)
{
    // The caret is nudged only while this label or its editor has focus, or while a modal
    // component blocks it.
    if (hasKeyboardFocus(true) || isCurrentlyBlockedByAnotherModalComponent())
        NudgeCaret(editor);
    // The framework handler or the listener may delete this label, so the pointer is checked
    // before the listener is called.
    const SafePointer<LabelWithInlineEditor> self(this);
    juce::Label::textEditorTextChanged(editor);
    if (self != nullptr && m_listener != nullptr)
        m_listener->OnLabelEditorTextChanged(*this);
}

void LabelWithInlineEditor::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    closeEditor(editor, true);
}

void LabelWithInlineEditor::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    closeEditor(editor, false);
}

void LabelWithInlineEditor::closeEditor(juce::TextEditor& editor, bool commit)
{
    // The composition is cleared and the input method disabled before the editor closes, so
    // unfinished input is not carried into the committed text.
    ImeUtil::clearInputString(&editor);
    ImeUtil::setEnabled(&editor, false);
    const SafePointer<LabelWithInlineEditor> self(this);
    if (commit)
        juce::Label::textEditorReturnKeyPressed(editor);
    else
        juce::Label::textEditorEscapeKeyPressed(editor);
    // Nothing is reported if the framework handler deleted this label, or if no listener is set.
    if (self == nullptr || m_listener == nullptr)
        return;
    if (commit)
        m_listener->OnLabelEditorReturnKeyPressed(*this);
    else
        m_listener->OnLabelEditorEscapeKeyPressed(*this);
}

std::unique_ptr<juce::ComponentTraverser> LabelWithInlineEditor::createKeyboardFocusTraverser()
{
    // Wraps the parent's traverser so Tab follows the parent's order; a label with no parent falls
    // back to the default keyboard traverser.
    auto* parent = getParentComponent();
    return std::make_unique<LabelKeyboardFocusTraverser>(
        parent != nullptr ? parent->createKeyboardFocusTraverser()
                          : std::make_unique<juce::KeyboardFocusTraverser>());
}
