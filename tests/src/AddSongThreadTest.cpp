#include "src/AddSongThreadWithProgressWindow.h"
#include "src/JuceDialogPresenter.h"
#include "src/songlist/AddSongAction.h"
#include "src/songlist/AudioFileReader.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXUtil.h"

#include "tests/src/ModalDriver.h"
#include "tests/src/ScopedInterface.h"
#include "tests/support/HostTestSupport.h"
#include "tests/support/SonglistTestSupport.h"
#include "tests/support/StuckWatchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Vextal::AddSongThreadWithProgressWindow;
using Vextal::TrackInfo;
using namespace songlisttest;

namespace
{
// Runs the add-songs worker under its window over paths; the names of the
// songs it delivered, in order.
struct AddRun
{
    std::vector<std::string> names;
    int failed = 0;
    bool completed = false;
};

class AddSongThreadTest : public testing::Test
{
protected:
    AddSongThreadTest() : ui("en") {}

    AddRun Run(const juce::StringArray& paths, std::vector<uitest::ModalDriver::Step> steps = {})
    {
        AddRun run;
        AddSongThreadWithProgressWindow thread(paths);
        thread.setSongSink(
            [&run](std::vector<std::unique_ptr<TrackInfo>>& songs)
            {
                for (const auto& song : songs)
                    run.names.push_back(song->getText(TrackInfo::kSongName).toStdString());
            });
        m_thread = &thread;
        uitest::ModalDriver driver(std::move(steps));
        run.completed = thread.runThread();
        thread.deliverFinishedSongs();
        run.failed = thread.getNumFailedPaths();
        m_thread = nullptr;
        return run;
    }

    void Wav(const std::string& name, int64_t frames = 441)
    {
        std::filesystem::create_directories((m_folder / name).parent_path());
        ASSERT_TRUE(WriteRampFile(m_folder / name, "wav", frames, 44100, 2, 1));
    }
    juce::String Path(const std::string& name) const { return (m_folder / name).string(); }

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::ScopedInterface ui;
    TempFolder m_folder;
    AddSongThreadWithProgressWindow* m_thread = nullptr;
};
} // namespace

// A folder gives the songs of its files, sorted by full path without regard
// to letter case; files named as songs that give none (empty, cut short, a
// named pipe, which would block a reader and is refused unopened) are
// counted and skipped, other files (a text) are passed over, and a
// symbolic-link cycle does not keep the walk from ending. Files come before
// folders.
TEST_F(AddSongThreadTest, FolderFixtureAddsItsAudioInOrder)
{
    Wav("dir/b.wav");
    Wav("dir/A.wav");
    Wav("dir/sub/c.wav");
    juce::File(Path("dir/junk.txt")).replaceWithText("not audio");
    juce::File(Path("dir/empty.mp3")).create();
    Wav("dir/truncated.wav");
    ASSERT_EQ(::truncate((m_folder / "dir/truncated.wav").c_str(), 30), 0);
    ASSERT_EQ(::mkfifo((m_folder / "dir/pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink("..", m_folder / "dir/sub/loop");
    Wav("single.wav");

    const AddRun run = Run({Path("dir"), Path("single.wav")});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.names, (std::vector<std::string>{"single", "A", "b", "c"}));
    EXPECT_EQ(run.failed, 3) << "empty.mp3, truncated.wav, pipe.wav";
}

// A songlist file gives its songs; one that is not a songlist gives none.
TEST_F(AddSongThreadTest, SonglistFilesGiveTheirSongs)
{
    Wav("x.wav");
    std::unique_ptr<TrackInfo> song = SongOf(m_folder / "x.wav", "From list");
    ASSERT_TRUE(Vextal::SonglistFile::write({song.get(), song.get()}, juce::File(Path("l.VXSL"))));
    juce::File(Path("bad.vxsl")).replaceWithText("<nope/>");
    const AddRun run = Run({Path("l.VXSL"), Path("bad.vxsl"), Path("missing.wav")});
    EXPECT_EQ(run.names, (std::vector<std::string>{"From list", "From list"}));
    EXPECT_EQ(run.failed, 2);
}

// Cancel stops the worker before its next song: the songs delivered are
// those finished before the stop, far fewer than the songlist holds.
TEST_F(AddSongThreadTest, CancelStopsAtOnce)
{
    constexpr int kSongs = 4000;
    std::vector<std::unique_ptr<TrackInfo>> songs;
    std::vector<const TrackInfo*> records;
    for (int i = 0; i < kSongs; ++i)
    {
        songs.push_back(std::make_unique<TrackInfo>());
        songs.back()->setText(TrackInfo::kSongName, "s" + juce::String(i), false);
        records.push_back(songs.back().get());
    }
    ASSERT_TRUE(Vextal::SonglistFile::write(records, juce::File(Path("big.vxsl"))));

    size_t deliveredAtCancel = 0;
    AddRun* current = nullptr;
    AddRun run;
    const auto pressCancel = [&]
    {
        auto* alert = uitest::ModalOfType<juce::AlertWindow>();
        if (alert == nullptr || m_thread == nullptr)
            return false;
        m_thread->deliverFinishedSongs();
        if (current == nullptr || current->names.empty())
            return false;
        deliveredAtCancel = current->names.size();
        uitest::PressKey(*alert, juce::KeyPress(juce::KeyPress::escapeKey));
        return true;
    };
    // The sink of Run fills the run it returns; watch it through a second
    // sink that shares the names.
    {
        AddSongThreadWithProgressWindow thread(juce::StringArray(Path("big.vxsl")));
        thread.setSongSink(
            [&run](std::vector<std::unique_ptr<TrackInfo>>& batch)
            {
                for (const auto& s : batch)
                    run.names.push_back(s->getText(TrackInfo::kSongName).toStdString());
            });
        current = &run;
        m_thread = &thread;
        uitest::ModalDriver driver({pressCancel});
        EXPECT_FALSE(thread.runThread());
        EXPECT_TRUE(driver.succeeded());
        EXPECT_FALSE(thread.isThreadRunning());
        thread.deliverFinishedSongs();
        m_thread = nullptr;
    }
    EXPECT_GT(run.names.size(), 0u);
    EXPECT_LT(run.names.size(), static_cast<size_t>(kSongs));
    EXPECT_GE(run.names.size(), deliveredAtCancel);
    for (size_t i = 0; i < run.names.size(); ++i)
        ASSERT_EQ(run.names[i], "s" + std::to_string(i)) << "in order, none skipped";
}

namespace
{
// A reader that gives one song, named "late".
class OneSongReader : public Vextal::TrackReader
{
public:
    bool isReady() const override { return !m_done; }
    std::unique_ptr<TrackInfo> next() override
    {
        m_done = true;
        auto song = std::make_unique<TrackInfo>();
        song->setText(TrackInfo::kSongName, "late", false);
        return song;
    }
    double getCurrentProgress() const override { return 1.0; }

private:
    bool m_done = false;
};

// An add of songs to a host, whose file "slow.wav" takes until the test lets
// it go to open and pays no heed to a stop meanwhile, as a reading that
// never looks at it (a walk through a damaged file, a drive slow to answer);
// it then gives a song. Every other file is read as the application reads
// it.
class AddSongCancelTest : public hosttest::HostTest
{
protected:
    AddSongCancelTest() : ui("en") {}

    std::unique_ptr<Vextal::TrackReader> ReaderFor(const juce::String& path)
    {
        if (!path.endsWith("slow.wav"))
            return std::make_unique<Vextal::AudioFileReader>(path);
        opening.signal();
        released.wait(-1);
        return std::make_unique<OneSongReader>();
    }
    Vextal::AddSongAction::Runner Runner()
    {
        return [this](const std::shared_ptr<Vextal::AddSongWorker>& worker)
        {
            worker->setReaderFactory([this](const juce::String& path) { return ReaderFor(path); });
            m_worker = worker;
            AddSongThreadWithProgressWindow::runWithWindow(worker);
        };
    }
    juce::String Path(const std::string& name) const { return (m_folder / name).string(); }

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::ScopedInterface ui;
    juce::WaitableEvent opening{true};
    juce::WaitableEvent released{true};
    std::shared_ptr<Vextal::AddSongWorker> m_worker;
};
} // namespace

// The window shows the name of the file being read and no caption of its
// own above it: nothing before the first file, and the name once it is
// read.
TEST_F(AddSongCancelTest, TheWindowShowsTheFileNameWithoutACaption)
{
    WriteSong("slow.wav", 441);
    // The names the window writes above its components.
    const auto captions = [](juce::AlertWindow& alert)
    {
        juce::StringArray names;
        for (int i = 0; i < alert.getNumCustomComponents(); ++i)
            names.add(alert.getCustomComponent(i)->getName());
        names.removeEmptyStrings();
        return names.joinIntoString(", ").toStdString();
    };
    vxtest::StuckWatchdog watchdog("the add waited for the opening of a file", [this] { released.signal(); });
    AddSongThreadWithProgressWindow thread(juce::StringArray(Path("slow.wav")));
    thread.setReaderFactory([this](const juce::String& path) { return ReaderFor(path); });
    uitest::ModalDriver driver({[&]
                                {
                                    auto* alert = uitest::ModalOfType<juce::AlertWindow>();
                                    if (alert == nullptr)
                                        return false;
                                    EXPECT_EQ(captions(*alert), "");
                                    return true;
                                },
                                [&]
                                {
                                    auto* alert = uitest::ModalOfType<juce::AlertWindow>();
                                    auto* name =
                                        alert != nullptr
                                            ? dynamic_cast<juce::Label*>(alert->getCustomComponent(0))
                                            : nullptr;
                                    if (!opening.wait(0) || name == nullptr || name->getText() != "slow.wav")
                                        return false;
                                    EXPECT_EQ(captions(*alert), "");
                                    const juce::Image shot = uitest::Snapshot(*alert);
                                    EXPECT_TRUE(uitest::IsDrawn(shot));
                                    uitest::SavePng(shot, "AddingSongsWindow_en");
                                    released.signal();
                                    return true;
                                }});
    EXPECT_TRUE(thread.runThread());
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
}

// Cancel ends the add at once while a file is being opened, however long
// the opening takes: the window closes, the add ends with the songs
// finished before the cancel, and the opening, once it returns, adds
// nothing more and leaves its thread to end by itself.
TEST_F(AddSongCancelTest, CancelEndsTheAddWhileAFileOpens)
{
    WriteSong("a.wav", 441);
    WriteSong("slow.wav", 441);
    vxtest::StuckWatchdog watchdog("Cancel waited for the opening of a file", [this] { released.signal(); });
    uitest::ModalDriver driver({[&]
                                {
                                    auto* alert = uitest::ModalOfType<juce::AlertWindow>();
                                    if (alert == nullptr || !opening.wait(0))
                                        return false;
                                    uitest::PressKey(*alert, juce::KeyPress(juce::KeyPress::escapeKey));
                                    return true;
                                }});
    Vextal::AddSongAction add(*m_host, {Path("a.wav"), Path("slow.wav")}, Vextal::AddSongAction::kAppend,
                              Runner());
    EXPECT_TRUE(add.perform());
    watchdog.Finish();
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE(Vextal::AddSongAction::isRunning());
    ASSERT_EQ(m_host->GetNumSongs(), 1);
    EXPECT_EQ(m_host->GetSong(0)->getText(TrackInfo::kSongName), "a");

    released.signal();
    EXPECT_TRUE(AddSongThreadWithProgressWindow::waitForCancelledWork(30000)) << "the opening has returned";
    EXPECT_TRUE(m_worker->takeFinishedSongs().empty()) << "the song read after the cancel";
    EXPECT_EQ(m_worker->getNumFailedPaths(), 0);
    EXPECT_EQ(m_host->GetNumSongs(), 1);
}

namespace
{
// The file browser of the modal chooser, once it shows.
juce::FileBrowserComponent* ChooserBrowser()
{
    auto* box = uitest::ModalOfType<juce::FileChooserDialogBox>();
    return box != nullptr && box->isShowing() ? uitest::FindComponent<juce::FileBrowserComponent>(box)
                                              : nullptr;
}

juce::Button* ChooserOpenButton()
{
    auto* browser = ChooserBrowser();
    return browser != nullptr ? uitest::FindButton(uitest::ModalOfType<juce::FileChooserDialogBox>(),
                                                   browser->getActionVerb())
                              : nullptr;
}

class AddSongsChooserTest : public testing::Test
{
protected:
    AddSongsChooserTest() : ui("en") {}

    juce::File File(const char* name) const { return m_root.getChildFile(name); }

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::ScopedInterface ui;
    TempFolder m_folder;
    juce::File m_root{m_folder.Path().string()};
};
} // namespace

// The Add Songs chooser (the framework's browser, where the desktop has no
// chooser of its own) chooses every file selected in its list, broken
// links too, so that the add tells them as files that cannot be opened:
// among other files, alone (Open takes them) and by a double click. Cancel
// chooses nothing.
TEST_F(AddSongsChooserTest, TheAddSongsChooserChoosesBrokenLinks)
{
    ASSERT_TRUE(File("a.wav").create());
    std::filesystem::create_symlink(m_folder.Path() / "nowhere.wav", m_folder.Path() / "gone.wav");
    using Step = uitest::ModalDriver::Step;
    // The list of the folder, once both files show in it.
    const auto list = []() -> juce::ListBox*
    {
        auto* browser = ChooserBrowser();
        if (browser == nullptr)
            return nullptr;
        auto* box = dynamic_cast<juce::ListBox*>(browser->getDisplayComponent());
        return box != nullptr && box->getModel()->getNumRows() == 2 ? box : nullptr;
    };
    // Each selection is made again until it holds: one made while the list
    // still loads is dropped.
    const Step selectBoth = [&]
    {
        auto* rows = list();
        if (rows != nullptr)
            rows->selectRangeOfRows(0, 1);
        return rows != nullptr && rows->getNumSelectedRows() == 2;
    };
    const Step selectBrokenLink = [&]
    {
        auto* rows = list();
        if (rows != nullptr)
            ChooserBrowser()->getDisplayComponent()->setSelectedFile(File("gone.wav"));
        return rows != nullptr && rows->getNumSelectedRows() == 1;
    };
    const Step doubleClickBrokenLink = [&]
    {
        if (!selectBrokenLink())
            return false;
        ChooserBrowser()->fileDoubleClicked(File("gone.wav"));
        return true;
    };
    const Step clickOpen = []
    {
        auto* open = ChooserOpenButton();
        if (open == nullptr || !open->isEnabled())
            return false;
        open->triggerClick();
        return true;
    };
    const Step cancel = []
    {
        auto* button = uitest::FindButton(uitest::ModalOfType<juce::FileChooserDialogBox>(), TRANS("Cancel"));
        if (button == nullptr)
            return false;
        button->triggerClick();
        return true;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        juce::StringArray chosen;
    } cases[] = {
        {"a file and a broken link", {selectBoth, clickOpen}, {"a.wav", "gone.wav"}},
        {"a broken link alone", {selectBrokenLink, clickOpen}, {"gone.wav"}},
        {"a double click on a broken link", {doubleClickBrokenLink}, {"gone.wav"}},
        {"cancelled", {selectBoth, cancel}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uitest::ModalDriver driver(c.steps);
        Vextal::JuceDialogPresenter presenter(false);
        const Vextal::DialogChooser chooser{Vextal::ChooserMode::openFiles, "Add",
                                            Vextal::getAudioFileWildcard(), m_root, false};
        juce::Array<juce::File> chosen;
        EXPECT_EQ(presenter.runChooser(chooser, chosen), !c.chosen.isEmpty());
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
        juce::StringArray results, expected;
        for (const auto& file : chosen)
            results.add(file.getFullPathName());
        for (const auto& name : c.chosen)
            expected.add(File(name.toRawUTF8()).getFullPathName());
        results.sort(false);
        EXPECT_EQ(results.joinIntoString("\n"), expected.joinIntoString("\n"));
    }
}

namespace
{
// Whether the framework makes U+FFFD of bytes that are not UTF-8 when it
// reads a name; before, it decoded them unchecked and could write past the
// text it made, so that listing a folder holding such a name overflowed.
// One stray byte stays within the smallest text it makes either way.
bool FrameworkReplacesIllFormedBytes()
{
    return juce::String(juce::CharPointer_UTF8("\x80")).toStdString() == "\xEF\xBF\xBD";
}
} // namespace

// A file whose name is not UTF-8 shows in the chooser with U+FFFD in place
// of its stray byte, a name under which nothing exists: it can be chosen
// among songs as a broken link can, and the add tells it as a name that
// cannot be read, not as a file that cannot be opened. (The framework
// lists such a folder safely only once it replaces ill-formed bytes.)
TEST_F(AddSongsChooserTest, TheAddSongsChooserChoosesANameThatIsNotUtf8)
{
    if (!FrameworkReplacesIllFormedBytes())
        GTEST_SKIP() << "the framework decodes names that are not UTF-8 unchecked";
    ASSERT_TRUE(WriteRampFile(m_folder.Path() / "a.wav", "wav", 441, 44100, 2, 1));
    ASSERT_TRUE(WriteRampFile(m_folder.Path() / "written.wav", "wav", 441, 44100, 2, 1));
    std::filesystem::rename(m_folder.Path() / "written.wav", m_folder.Path() / "Don\x92t Stop.wav");
    const juce::String shown =
        File("Don").getFullPathName() + juce::String::fromUTF8("\xEF\xBF\xBDt Stop.wav");
    uitest::ModalDriver driver({[]
                                {
                                    auto* browser = ChooserBrowser();
                                    auto* rows =
                                        browser != nullptr
                                            ? dynamic_cast<juce::ListBox*>(browser->getDisplayComponent())
                                            : nullptr;
                                    if (rows == nullptr || rows->getModel()->getNumRows() != 2)
                                        return false;
                                    rows->selectRangeOfRows(0, 1);
                                    return rows->getNumSelectedRows() == 2;
                                },
                                []
                                {
                                    auto* open = ChooserOpenButton();
                                    if (open == nullptr || !open->isEnabled())
                                        return false;
                                    open->triggerClick();
                                    return true;
                                }});
    Vextal::JuceDialogPresenter presenter(false);
    const Vextal::DialogChooser chooser{Vextal::ChooserMode::openFiles, "Add", Vextal::getAudioFileWildcard(),
                                        m_root, false};
    juce::Array<juce::File> chosen;
    ASSERT_TRUE(presenter.runChooser(chooser, chosen));
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    juce::StringArray paths;
    for (const auto& file : chosen)
        paths.add(file.getFullPathName());
    paths.sort(false);
    ASSERT_EQ(paths.joinIntoString("\n"), shown + "\n" + File("a.wav").getFullPathName());

    Vextal::AddSongWorker worker(paths);
    class NoFeedback : public Vextal::AddSongWorker::Feedback
    {
    public:
        bool shouldStop() override { return false; }
        void setProgress(double) override {}
        void setStatusMessage(const juce::String&) override {}
    } feedback;
    worker.run(feedback);
    EXPECT_EQ(worker.takeFinishedSongs().size(), 1u) << "a.wav";
    const auto failed = worker.getFailedPaths();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, shown);
    EXPECT_EQ(failed[0].reason, Vextal::AddSongWorker::FailReason::kNameNotReadable);
}
