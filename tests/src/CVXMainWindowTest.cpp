#include "src/CVXMainWindow.h"

#include "library/vextal_juce/CZJEText.h"
#include "src/CustomAlertWindow.h"
#include "src/JuceDialogPresenter.h"
#include "src/jucer_components/MainComponent.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/ScriptedDialogPresenter.h"
#include "src/songlist/SonglistFile.h"
#include "tests/src/ModalDriver.h"
#include "tests/src/jucer_components/PlayerPanelTestSupport.h"
#include "tests/support/FfmpegFixtures.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using CZJEText::Text;
using Vextal::CommandManager;

namespace
{
class CVXMainWindowTest : public paneltest::PanelTest
{
protected:
    explicit CVXMainWindowTest(const char* language = "en") : PanelTest(language) {}

    void SetUp() override
    {
        PanelTest::SetUp();
        m_commands = std::make_unique<CommandManager>(*m_host, [] {});
        m_scoped = std::make_unique<ScopedSingletonInstance<CommandManager>>(m_commands.get());
    }
    void TearDown() override
    {
        m_window.reset();
        Dispatch(300);
        m_scoped.reset();
        m_commands.reset();
        PanelTest::TearDown();
    }

    CVXMainWindow& Open()
    {
        m_window = std::make_unique<CVXMainWindow>(m_host.get());
        Dispatch(50);
        return *m_window;
    }

    // The window's content drawn as it is on screen.
    void Save(const juce::String& name)
    {
        uitest::SavePng(m_window->getContentComponent()->createComponentSnapshot(
                            m_window->getContentComponent()->getLocalBounds()),
                        name);
    }

    // Drops three songs and files that give none (a text, an Apple Lossless
    // file, a FIFO, and a name that is not UTF-8 as the framework gives it,
    // with U+FFFD in place of the stray byte) on the window, with the
    // interface's own boxes: the songs are added, and then one warning
    // names the others with why. Its picture is saved as
    // "AddFailed_<language>".
    void DropAMixAndReadTheWarning(const juce::String& language)
    {
        juce::StringArray dropped;
        for (const char* name : {"one.wav", "two.wav", "three.wav"})
            dropped.add(juce::String(WriteSong(name, 4410).string()));
        const juce::File notes((m_folder / "notes.txt").string());
        ASSERT_TRUE(notes.replaceWithText("not audio"));
        ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, m_folder / "pipe.wav"));
        juce::StringArray expected = {"notes.txt", "pipe.wav", Text("Songlist_NotAudioFile"),
                                      Text("Songlist_CannotOpenFile")};
        dropped.addArray({notes.getFullPathName(), juce::String((m_folder / "pipe.wav").string())});
        const juce::String unreadable = juce::String::fromUTF8("Don\xEF\xBF\xBDt Stop.wav");
        dropped.add(
            juce::File(juce::String(m_folder.Path().string())).getChildFile(unreadable).getFullPathName());
        // Shown with "?", which the interface's face has a glyph for.
        expected.addArray({"Don?t Stop.wav", Text("Songlist_NameNotReadable")});
        const std::string lossless = (m_folder / "lossless.m4a").string();
        if (vxtest::RunFfmpeg("-i '" + dropped[0].toStdString() + "' -c:a alac '" + lossless + "'"))
        {
            dropped.add(juce::String(lossless));
            expected.addArray({"lossless.m4a", Text("Songlist_FormatNotRead")});
        }
        CVXMainWindow& window = Open();
        std::unique_ptr<Vextal::DialogPresenter> scripted = Vextal::DialogManager::takePresenter();
        Vextal::DialogManager::setPresenter(std::make_unique<Vextal::JuceDialogPresenter>(false));
        juce::String title;
        juce::String detail;
        uitest::ModalDriver driver({[&]
                                    {
                                        auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                                        if (alert == nullptr || !alert->isShowing())
                                            return false;
                                        title = alert->getName();
                                        if (auto* block = uitest::FindComponent<juce::TextEditor>(alert))
                                            detail = block->getText();
                                        uitest::SavePng(uitest::Snapshot(*alert), "AddFailed_" + language);
                                        uitest::PressKey(*alert, juce::KeyPress(juce::KeyPress::returnKey));
                                        return true;
                                    }});
        window.filesDropped(dropped, 0, 0);
        EXPECT_EQ(m_host->GetNumSongs(), 3);
        EXPECT_TRUE(uitest::PumpUntil([&] { return driver.succeeded(); }, 30000)) << driver.failedStep();
        Vextal::DialogManager::setPresenter(std::move(scripted));
        EXPECT_EQ(title, Text("Common_WarningDialogTitle"));
        for (const juce::String& text : expected)
            EXPECT_TRUE(detail.contains(text)) << text << " not in " << detail;
        EXPECT_FALSE(detail.contains("one.wav")) << detail;
    }

    Vextal::ScopedScriptedDialogs m_dialogs;
    std::unique_ptr<CommandManager> m_commands;
    std::unique_ptr<ScopedSingletonInstance<CommandManager>> m_scoped;
    std::unique_ptr<CVXMainWindow> m_window;
};

class CVXMainWindowJapaneseTest : public CVXMainWindowTest
{
protected:
    CVXMainWindowJapaneseTest() : CVXMainWindowTest("ja") {}
};

// Only the height changes: the width stays that of the content, the height
// keeps between the first height and the tallest work area, also when the
// stored height is larger; the height is stored when the window goes.
TEST_F(CVXMainWindowTest, SizeRules)
{
    CVXMainWindow& window = Open();
    const int width = window.getWidth();
    const int height = window.getHeight();
    EXPECT_EQ(window.getContentComponent()->getWidth(), Vextal::MainComponent::kWidth);
    const auto* constrainer = window.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), width);
    EXPECT_EQ(constrainer->getMaximumWidth(), width);
    EXPECT_EQ(constrainer->getMinimumHeight(), height);
    const int tallest = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getHeight();
    EXPECT_LE(constrainer->getMaximumHeight(), tallest);

    window.toggleZoom();
    EXPECT_TRUE(window.isZoomed());
    EXPECT_EQ(window.getHeight(), constrainer->getMaximumHeight());
    EXPECT_EQ(window.getWidth(), width);
    window.toggleZoom();
    EXPECT_FALSE(window.isZoomed());
    EXPECT_EQ(window.getHeight(), height);

    // The system enlarging the window is taken back within the limits.
    window.setBounds(window.getX(), window.getY(), width + 100, tallest + 500);
    EXPECT_EQ(window.getWidth(), width);
    EXPECT_LE(window.getHeight(), constrainer->getMaximumHeight());
    m_window.reset();
    EXPECT_EQ(m_preferences.ReadInteger(CVXMainWindow::kWidthKey, 0), width);

    m_preferences.WriteInteger(CVXMainWindow::kHeightKey, 100000);
    CVXMainWindow& tall = Open();
    EXPECT_EQ(tall.getHeight(), tall.getConstrainer()->getMaximumHeight());
    m_window.reset();
    m_preferences.WriteInteger(CVXMainWindow::kHeightKey, 10);
    EXPECT_EQ(Open().getHeight(), height);
}

// The title names the songlist, with the modified mark while it is changed;
// the Window item shows the title and is ticked.
TEST_F(CVXMainWindowTest, TitleAndModifiedMark)
{
    CVXMainWindow& window = Open();
    EXPECT_EQ(window.getName(), "untitled.vxsl - Vextal ");
    m_host->SetVXSLPath(juce::File((m_folder / "Mix.vxsl").string()));
    EXPECT_EQ(window.getName(), "Mix.vxsl - Vextal");
    EXPECT_FALSE(window.isModifiedMarkShown());
    m_host->setVXSLChanged(true);
    EXPECT_EQ(window.getName(), "*Mix.vxsl - Vextal");
    EXPECT_TRUE(window.isModifiedMarkShown());

    juce::ApplicationCommandInfo info(CVXMainWindow::kWindowItem);
    window.getCommandInfo(CVXMainWindow::kWindowItem, info);
    EXPECT_EQ(info.shortName, window.getName());
    EXPECT_NE(info.flags & juce::ApplicationCommandInfo::isTicked, 0);
    Save("MainWindow_en");
}

TEST_F(CVXMainWindowJapaneseTest, DrawsInJapanese)
{
    AddSongs(3);
    Open();
    Save("MainWindow_ja");
}

// Files that give no song are told after a drop (as after every add: the
// command line and a second start drop their files too), in the interface's
// language.
TEST_F(CVXMainWindowTest, AFailedAddIsToldWithTheNames)
{
    DropAMixAndReadTheWarning("en");
}

TEST_F(CVXMainWindowJapaneseTest, AFailedAddIsToldWithTheNames)
{
    DropAMixAndReadTheWarning("ja");
}

// One songlist dropped on an empty list opens it; on a list with songs, or
// with other files, everything dropped is added as songs in one step.
TEST_F(CVXMainWindowTest, DroppedSonglist)
{
    AddSongs(2);
    const juce::File songlist((m_folder / "two.vxsl").string());
    ASSERT_TRUE(m_host->saveProjectInternal(songlist));
    CVXMainWindow& window = Open();
    const juce::StringArray dropped{songlist.getFullPathName()};
    EXPECT_TRUE(window.isInterestedInFileDrag(dropped));

    window.filesDropped(dropped, 0, 0);
    EXPECT_EQ(m_host->GetNumSongs(), 4) << "added as songs to a list with songs";
    EXPECT_TRUE(m_commands->canUndo());

    m_host->RemoveTracks({0, 1, 2, 3});
    ASSERT_EQ(m_host->GetNumSongs(), 0);
    window.filesDropped(dropped, 0, 0);
    EXPECT_EQ(m_host->GetNumSongs(), 2) << "opened on an empty list";
    EXPECT_EQ(m_host->GetSonglistFile(), songlist);
}
} // namespace
