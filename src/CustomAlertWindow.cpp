#include "src/CustomAlertWindow.h"

#include "library/vextal_juce/CZJELineBreaker.h"
#include "src/CVXLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace Vextal
{
namespace
{
// The framework's layout of an alert box: the gap between the box's edges
// and the text, and the widest box as a part of the screen's width (the room
// it leaves for the icon is CVXLookAndFeel::kAlertIconSpace).
constexpr int kEdgeGap = 10;
constexpr float kWidestBox = 0.7f;

constexpr juce::juce_wchar kNoBreakSpace = 0x00A0;

// The line length the framework aims at for a text as wide as the longer of
// the title and the message on one line.
int NaturalLineLength(const juce::Font& font, const juce::String& title, const juce::String& message,
                      int widest)
{
    const int oneLine = std::max(font.getStringWidth(message), font.getStringWidth(title));
    const int side = static_cast<int>(std::sqrt(font.getHeight() * static_cast<float>(oneLine)));
    return std::min(300 + side * 2, widest);
}

// The length of message's lines in alert: as long as the framework makes them
// for a text with spaces, at most as long as fit beside the icon in the widest
// box. The box is as wide as its longest line with the icon's room and four
// gaps, until it is the widest; the text starts a gap and the icon's room
// from its left edge and ends at least a gap from its right one.
int LineLength(const juce::AlertWindow& alert, const juce::String& message)
{
    const juce::Font font = alert.getLookAndFeel().getAlertWindowMessageFont();
    const int widest = CustomAlertWindow::widestBox(alert);
    const int iconSpace =
        alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : CVXLookAndFeel::kAlertIconSpace;
    const int fits = widest - iconSpace - 4 * kEdgeGap;
    return std::max(1, std::min(NaturalLineLength(font, alert.getName(), message, widest), fits));
}
} // namespace

CustomAlertWindow::CustomAlertWindow(const juce::String& title, const juce::String& message,
                                     juce::MessageBoxIconType icon)
    : juce::AlertWindow(title, {}, icon)
{
    setMessage(message);
}

void CustomAlertWindow::setMessage(const juce::String& message)
{
    juce::AlertWindow::setMessage(wrapMessage(*this, message));
}

int CustomAlertWindow::widestBox(const juce::AlertWindow& alert)
{
    return static_cast<int>(static_cast<float>(alert.getParentWidth()) * kWidestBox);
}

juce::String CustomAlertWindow::wrapMessage(const juce::AlertWindow& alert, const juce::String& message)
{
    juce::StringArray lines =
        CZJELineBreaker::BreakLines(message, alert.getLookAndFeel().getAlertWindowMessageFont(),
                                    static_cast<float>(LineLength(alert, message)));
    // The framework lays the text out again at narrower widths too, to even
    // out its last lines, and would break these lines again at their spaces
    // into ragged ones: a no-break space, which it draws as a space, it never
    // breaks at.
    for (auto& line : lines)
        line = line.trimCharactersAtEnd(" ").replaceCharacter(' ', kNoBreakSpace);
    return lines.joinIntoString("\n");
}

void CustomAlertWindow::addButton(const DialogButton& button)
{
    juce::AlertWindow::addButton(button.text, button.result);
    m_buttons.push_back(button);
}

bool CustomAlertWindow::keyPressed(const juce::KeyPress& key)
{
    for (const auto& button : m_buttons)
    {
        if (button.answersTo(key))
        {
            exitModalState(button.result);
            return true;
        }
    }
    return juce::AlertWindow::keyPressed(key);
}

bool CustomAlertWindow::canModalEventBeSentToComponent(const juce::Component* target)
{
    return isTopLevelWindow(target);
}

bool CustomAlertWindow::isTopLevelWindow(const juce::Component* target)
{
    return dynamic_cast<const juce::TopLevelWindow*>(target) != nullptr;
}
} // namespace Vextal
