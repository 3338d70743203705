// Modal dialogs stay above the window they belong to, on a display without a
// window manager (the test's own): clicks on the main window and a choice
// list opening in the dialog never leave the dialog under the window. Driven
// with real X input (xdotool); the stacking is read from the X server.

#include "src/CustomAlertWindow.h"
#include "src/NativeDocumentWindow.h"
#include "tests/src/ScopedInterface.h"
#include "tests/src/XDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string IdOf(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    return "0x" +
           juce::String::toHexString(
               static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle())))
               .toStdString();
}

// The windows on the root, top first, as the server stacks them.
std::vector<std::string> StackingOrder()
{
    std::vector<std::string> ids;
    std::istringstream lines(xdrive::Run("xwininfo -root -children"));
    for (std::string line; std::getline(lines, line);)
    {
        const auto start = line.find("0x");
        if (start != std::string::npos && line.rfind("     ", 0) == 0)
            ids.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return ids;
}

// Whether the dialog's window is stacked above the main window's.
bool IsAbove(juce::Component& dialog, juce::Component& main)
{
    const std::vector<std::string> order = StackingOrder();
    const auto d = std::find(order.begin(), order.end(), IdOf(dialog));
    const auto m = std::find(order.begin(), order.end(), IdOf(main));
    return d != order.end() && m != order.end() && d < m;
}

std::string TransientFor(juce::Component& dialog)
{
    const std::string property = xdrive::Run("xprop -id " + IdOf(dialog) + " WM_TRANSIENT_FOR");
    const auto hash = property.find("# ");
    return hash == std::string::npos ? std::string() : property.substr(hash + 2);
}

class ModalWindowStackingTest : public testing::Test
{
protected:
    ModalWindowStackingTest() : m_main("Main", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        m_main.setUsingNativeTitleBar(true);
        m_main.setBounds(20, 20, 800, 600);
        m_main.setVisible(true);
        m_dialog.addComboBox("choice", {"One", "Two", "Three"});
        m_dialog.addButton({"OK", 1, juce::KeyPress(juce::KeyPress::returnKey), {}});
    }
    ~ModalWindowStackingTest() override
    {
        m_dialog.exitModalState(0);
        m_dialog.setVisible(false);
    }

    // Opens the dialog over the main window and waits until it is shown and
    // has the keyboard focus.
    void Open()
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return m_main.isShowing() && !IdOf(m_main).empty(); }));
        m_dialog.setCentrePosition(m_main.getBounds().getCentre());
        m_dialog.enterModalState(true);
        ASSERT_TRUE(uitest::PumpUntil([&] { return m_dialog.isShowing() && m_dialog.isActiveWindow(); }));
    }

    // Waits until the dialog is above the main window and transient for it.
    bool InFront()
    {
        return uitest::PumpUntil(
            [&] { return TransientFor(m_dialog) == IdOf(m_main) && IsAbove(m_dialog, m_main); });
    }

    // What InFront waits for, for a failure's message.
    std::string State()
    {
        std::string order;
        for (const std::string& id : StackingOrder())
            order += id + " ";
        return "transient for " + TransientFor(m_dialog) + ", main " + IdOf(m_main) + ", dialog " +
               IdOf(m_dialog) + ", top first: " + order;
    }

    // Saves the screen as name once it shows the dialog drawn over the main
    // window (the dialog's pale face, not the window's dark grey, inside its
    // bounds); false when it never does.
    bool SaveScreenWithTheDialog(const std::string& name)
    {
        const juce::File file = uitest::OutputFolder().getChildFile(name + ".png");
        const juce::Point<int> inside = m_dialog.getScreenBounds().getTopLeft() + juce::Point<int>(8, 8);
        return uitest::PumpUntil(
            [&]
            {
                file.deleteFile();
                if (!xdrive::Screenshot("root", file.getFullPathName().toStdString()))
                    return false;
                const juce::Image screen = juce::ImageFileFormat::loadFrom(file);
                return screen.isValid() && screen.getPixelAt(inside.x, inside.y) ==
                                               m_dialog.findColour(juce::AlertWindow::backgroundColourId);
            },
            20000);
    }

    juce::ScopedJuceInitialiser_GUI m_gui;
    uitest::ScopedInterface m_interface{"en"};
    NativeDocumentWindow m_main;
    Vextal::CustomAlertWindow m_dialog{"Options", "Choose one.", juce::MessageBoxIconType::NoIcon};
};
} // namespace

// The dialog opens above the main window and transient for it; a click on
// the main window beside the dialog leaves the dialog above. The framework used to make the dialog's window
// anew, placed it under the main window, and with no window manager nothing brought it back.
TEST_F(ModalWindowStackingTest, AClickOnTheMainWindowLeavesTheDialogAbove)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and import are needed";
    Open();
    ASSERT_TRUE(InFront()) << State();
    const std::string dialogWindow = IdOf(m_dialog);
    // The click brings the main window to the front first.
    struct : juce::ComponentListener
    {
        void componentBroughtToFront(juce::Component&) override { ++count; }
        int count = 0;
    } fronts;
    m_main.addComponentListener(&fronts);
    xdrive::Run("xdotool mousemove 60 580 click 1");
    ASSERT_TRUE(uitest::PumpUntil([&] { return fronts.count > 0; }));
    m_main.removeComponentListener(&fronts);
    EXPECT_TRUE(InFront()) << State();
    EXPECT_EQ(IdOf(m_dialog), dialogWindow) << "the dialog's window was made anew";
    EXPECT_TRUE(SaveScreenWithTheDialog("ModalDialogAfterAClickOnTheMainWindow"));
}

// Opening the dialog's choice list, and closing it, leaves the dialog above
// the main window.
TEST_F(ModalWindowStackingTest, AChoiceListOpeningLeavesTheDialogAbove)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and import are needed";
    Open();
    ASSERT_TRUE(InFront()) << State();
    juce::ComboBox* choice = m_dialog.getComboBoxComponent("choice");
    ASSERT_NE(choice, nullptr);
    const juce::Point<int> at = choice->getScreenBounds().getCentre();
    xdrive::Run("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    ASSERT_TRUE(uitest::PumpUntil([&] { return choice->isPopupActive(); }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return IsAbove(m_dialog, m_main); }));
    EXPECT_TRUE(SaveScreenWithTheDialog("ModalDialogWithItsChoiceListOpen"));
    xdrive::Run("xdotool key Escape");
    ASSERT_TRUE(uitest::PumpUntil([&] { return !choice->isPopupActive(); }));
    EXPECT_TRUE(InFront()) << State();
}
