/*
 * Extends the framework's AlertWindow with word-wrapped messages, a table of button keys read in
 * keyPressed, and modality rules taken from a delegate.
 */
#include "src/SemiModalAlertWindow.h"

#include "src/CustomAlertWindow.h"

SemiModalAlertWindow::SemiModalAlertWindow(const juce::String& title, const juce::String& message,
                                           juce::MessageBoxIconType icon)
    : juce::AlertWindow(title, {}, icon)
{
    setMessage(message);
}

void SemiModalAlertWindow::setMessage(const juce::String& message)
{
    juce::AlertWindow::setMessage(Vextal::CustomAlertWindow::wrapMessage(*this, message));
}

void SemiModalAlertWindow::addButtonKey(juce::Button& button, const juce::KeyPress& key)
{
    // Keys reach the window, not a button that holds the focus (which would
    // answer Return itself).
    button.setWantsKeyboardFocus(false);
    m_buttonKeys.push_back({&button, key});
}

bool SemiModalAlertWindow::keyPressed(const juce::KeyPress& key)
{
    // Escape is consumed here, before the button keys are checked, so even a button mapped to
    // Escape does not fire while Escape is swallowed.
    if (!escapeKeyPassesOn && key.isKeyCode(juce::KeyPress::escapeKey))
        return true;
    for (const ButtonKey& entry : m_buttonKeys)
    {
        juce::Button* button = entry.button.getComponent();
        // Entries are checked in the order they were added, and the first match that is still
        // alive, inside the window and enabled is clicked; a button that was deleted or moved out
        // of the window is skipped.
        if (button != nullptr && entry.key == key && isParentOf(button) && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }
    }
    return juce::AlertWindow::keyPressed(key);
}

bool SemiModalAlertWindow::canModalEventBeSentToComponent(const juce::Component* component)
{
    if (delegate != nullptr)
        return delegate->canModalEventBeSentTo(component, this);
    return Vextal::CustomAlertWindow::isTopLevelWindow(component);
}

void SemiModalAlertWindow::inputAttemptWhenModal() {}
