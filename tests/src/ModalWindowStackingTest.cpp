// Modal dialogs stay above the window they belong to, on a display without a
// window manager (the test's own): clicks on the main window and a choice
// list opening in the dialog never leave the dialog under the window, also
// when the dialog was opened from a sheet of the application's window. Driven
// with real X input (xdotool); the stacking is read from the X server.

#include "src/CVXMainWindow.h"
#include "src/CustomAlertWindow.h"
#include "src/JuceDialogPresenter.h"
#include "src/NativeDocumentWindow.h"
#include "src/jucer_components/CVXLayerList.h"
#include "src/jucer_components/DiscBurnSheet.h"
#include "src/jucer_components/MainComponent.h"
#include "src/jucer_components/OutputSheetBase.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/DialogManager.h"
#include "tests/src/ModalDriver.h"
#include "tests/src/ScopedInterface.h"
#include "tests/src/XDriver.h"
#include "tests/src/jucer_components/PlayerPanelTestSupport.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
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

// Counts the times a window is brought to the front (a click on it does).
struct FrontCount : juce::ComponentListener
{
    void componentBroughtToFront(juce::Component&) override { ++count; }
    int count = 0;
};

// The stacking of the two windows, for a failure's message.
std::string Stacking(juce::Component& dialog, juce::Component& main)
{
    std::string order;
    for (const std::string& id : StackingOrder())
        order += id + " ";
    return "transient for " + TransientFor(dialog) + ", main " + IdOf(main) + ", dialog " + IdOf(dialog) +
           ", top first: " + order;
}

// Photographs the screen into OutputFolder()/<name>.png; true when the
// picture shows the dialog drawn over the windows below it (inside its
// top-left corner, the screen has the dialog's own colour there).
bool PhotographShowing(juce::Component& dialog, const std::string& name)
{
    const juce::File file = uitest::OutputFolder().getChildFile(name + ".png");
    file.deleteFile();
    if (!xdrive::Screenshot("root", file.getFullPathName().toStdString()))
        return false;
    const juce::Image screen = juce::ImageFileFormat::loadFrom(file);
    const juce::Point<int> inside(8, 8);
    const juce::Point<int> at = dialog.getScreenPosition() + inside;
    const juce::Image own = dialog.createComponentSnapshot({inside.x, inside.y, 1, 1});
    return screen.isValid() && screen.getPixelAt(at.x, at.y) == own.getPixelAt(0, 0);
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
    std::string State() { return Stacking(m_dialog, m_main); }

    // Saves the screen as name once it shows the dialog drawn over the main
    // window; false when it never does.
    bool SaveScreenWithTheDialog(const std::string& name)
    {
        return uitest::PumpUntil([&] { return PhotographShowing(m_dialog, name); }, 20000);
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
    FrontCount fronts;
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

namespace
{
// A dialog opened from a sheet of the application's window: the command
// that opens the sheet, the sheet, and the sheet's button that opens the
// dialog.
struct SheetDialog
{
    const char* name;
    int command;
    std::function<CZfcSheet*(Vextal::MainComponent&)> sheet;
    std::function<juce::Button&(CZfcSheet&)> opener;

    // The case's name in the test's name.
    friend void PrintTo(const SheetDialog& dialog, std::ostream* out) { *out << dialog.name; }
};

juce::Button& EditButton(CZfcSheet& sheet)
{
    return dynamic_cast<Vextal::OutputSheetBase&>(sheet).getEditButton();
}

const SheetDialog kSheetDialogs[] = {
    {"ExportOptions", Vextal::MainComponent::kExport, &Vextal::MainComponent::getExportSheet, EditButton},
    {"DiscBurnOptions", Vextal::MainComponent::kBurnDisc, &Vextal::MainComponent::getDiscBurnSheet,
     EditButton},
    {"EraseQuestion", Vextal::MainComponent::kBurnDisc, &Vextal::MainComponent::getDiscBurnSheet,
     [](CZfcSheet& sheet) -> juce::Button&
     { return dynamic_cast<Vextal::DiscBurnSheet&>(sheet).getEraseButton(); }},
};

// The application's window with a song, over the simulated drive holding a
// rewritable disc with songs, its boxes shown as windows.
class SheetDialogStackingTest : public paneltest::PanelTest, public testing::WithParamInterface<SheetDialog>
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(juce::File((m_folder / "drive").string()).createDirectory());
        AddSongOfSeconds("one", 1.0);
        m_commands = std::make_unique<Vextal::CommandManager>(*m_host, [] {});
        m_scopedCommands =
            std::make_unique<ScopedSingletonInstance<Vextal::CommandManager>>(m_commands.get());
        m_presenter = Vextal::DialogManager::takePresenter();
        Vextal::DialogManager::setPresenter(std::make_unique<Vextal::JuceDialogPresenter>(false));
        m_window = std::make_unique<CVXMainWindow>(m_host.get());
    }
    void TearDown() override
    {
        m_window.reset();
        uitest::Drain();
        Vextal::DialogManager::setPresenter(std::move(m_presenter));
        m_scopedCommands.reset();
        m_commands.reset();
        PanelTest::TearDown();
    }

    // Opens the case's sheet through its command; null when it does not
    // open.
    CZfcSheet* OpenSheet(const SheetDialog& dialog)
    {
        Vextal::MainComponent& content = *m_window->getMainComponent();
        m_commands->invokeDirectly(dialog.command, false);
        CZfcSheet* sheet = nullptr;
        uitest::PumpUntil(
            [&]
            {
                sheet = dialog.sheet(content);
                return sheet != nullptr && sheet->GetState() == CZfcSheet::kOpen;
            },
            20000);
        return sheet != nullptr && sheet->GetState() == CZfcSheet::kOpen ? sheet : nullptr;
    }

    // A point of the song list, on the screen, that neither the sheet nor
    // the dialog covers: near its bottom-left corner.
    juce::Point<int> SongListPoint()
    {
        const juce::Rectangle<int> list = m_window->getMainComponent()->getSongListPanel()->getScreenBounds();
        return {list.getX() + 12, list.getBottom() - 12};
    }

    uitest::ScopedEnvironment m_drive{"VEXTAL_SIMULATED_DRIVE", juce::String((m_folder / "drive").string())};
    uitest::ScopedEnvironment m_disc{"VEXTAL_SIMULATED_DISC", "audio-cd-rw"};
    std::unique_ptr<Vextal::CommandManager> m_commands;
    std::unique_ptr<ScopedSingletonInstance<Vextal::CommandManager>> m_scopedCommands;
    std::unique_ptr<Vextal::DialogPresenter> m_presenter;
    std::unique_ptr<CVXMainWindow> m_window;
};
} // namespace

// A real click on the song list while a dialog of a sheet is open leaves the
// dialog above the main window, drawn. The click brought the main window to
// the front, and the framework, restacking the modal windows after it, put
// the window that holds the modal sheet above the dialog; unless the
// keyboard focus happened to move, nothing raised the dialog again. Raised,
// the dialog was drawn only once another event came.
TEST_P(SheetDialogStackingTest, AClickOnTheSongListLeavesTheDialogAbove)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and import are needed";
    const SheetDialog& c = GetParam();
    CVXMainWindow& main = *m_window;
    ASSERT_TRUE(uitest::PumpUntil([&] { return main.isShowing() && !IdOf(main).empty(); }));
    CZfcSheet* sheet = OpenSheet(c);
    ASSERT_NE(sheet, nullptr);
    juce::Button& opener = c.opener(*sheet);
    ASSERT_TRUE(uitest::PumpUntil([&] { return opener.isEnabled(); }, 20000));

    // The click brings the main window to the front first.
    FrontCount fronts;
    juce::Component::SafePointer<juce::Component> dialog;
    std::string stacking = "no dialog";
    const juce::Point<int> at = SongListPoint();
    uitest::ModalDriver driver({
        // The dialog shows above the main window.
        [&]
        {
            dialog = juce::Component::getCurrentlyModalComponent();
            return dialog != nullptr && dialog != sheet && dialog->isShowing() && IsAbove(*dialog, main);
        },
        [&]
        {
            EXPECT_FALSE(sheet->getScreenBounds().contains(at));
            EXPECT_FALSE(dialog->getScreenBounds().contains(at));
            main.addComponentListener(&fronts);
            xdrive::Run("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                        " click 1");
            return true;
        },
        // The click has come and been handled. The framework handles the
        // events that one of its requests read from the server meanwhile
        // only when more arrive: the hand on the mouse moves it a little.
        [&]
        {
            if (fronts.count > 0)
                return true;
            xdrive::Run("xdotool mousemove_relative 1 0 mousemove_relative -- -1 0");
            return false;
        },
        [&]
        {
            stacking = Stacking(*dialog, main);
            return IsAbove(*dialog, main);
        },
        [&]
        { return PhotographShowing(*dialog, std::string("ModalDialogAfterAClickOnTheSongList_") + c.name); },
        [&]
        {
            dialog->exitModalState(0);
            return true;
        },
    });
    opener.triggerClick();
    EXPECT_TRUE(uitest::PumpUntil([&] { return driver.succeeded() || driver.failedStep() >= 0; }, 60000));
    main.removeComponentListener(&fronts);
    EXPECT_TRUE(driver.succeeded()) << "step " << driver.failedStep() << "; " << stacking;
    dynamic_cast<Vextal::OutputSheetBase&>(*sheet).getCancelButton().triggerClick();
    EXPECT_TRUE(uitest::PumpUntil([&] { return sheet->GetState() == CZfcSheet::kClosed; }));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SheetDialogStackingTest, testing::ValuesIn(kSheetDialogs),
                         [](const testing::TestParamInfo<SheetDialog>& info) { return info.param.name; });
