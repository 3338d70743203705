// The whole application, started as its own process on the test display and
// driven by real X input (xdotool): it plays into the null output, whose
// capture file the test reads, edits and undoes, saves, quits, starts again
// and recovers from a kill. Pictures of the main window at each step go to
// the test output folder as "e2e_<step>_<language>.png".

#include "tests/src/XDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SonglistTestSupport.h"
#include "tests/support/TestDeadline.h"
#include "tests/support/UiTestSupport.h"

#include "library/vextal_juce/common/CZJEXmlReader.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vxtest::ChildProcess;

// The longest a step may take to show (a window, a menu, a file, the end of
// the process): the sanitized application on a loaded machine takes tens of
// seconds where an idle one takes a moment. The test's deadline bounds all
// its waits together (tests/support/TestDeadline.h).
constexpr int kStepMs = 120000;

// Places in the main window's own coordinates (the menu bar takes its top
// 24 pixels): the player panel's Play button, the first song's row, the gain
// value of the selected songs and the File menu with its Open Recent item.
constexpr int kPlayX = 68;
constexpr int kPlayY = 66;
constexpr int kFirstRowX = 150;
constexpr int kFirstRowY = 191;
constexpr int kGainX = 541;
constexpr int kGainY = 181;
constexpr int kFileMenuX = 27;
constexpr int kMenuY = 12;
constexpr int kOpenRecentX = 76;
constexpr int kOpenRecentY = 81;
constexpr int kRecentSubmenuX = 480;
// The first recent songlist, below the submenu's Open Last Songlist item and
// its separator.
constexpr int kFirstRecentY = 119;
// The disc-burn sheet, centred at the top of the window below the menu bar,
// and its Erase button in the sheet.
constexpr int kSheetWidth = 360;
constexpr int kSheetEraseX = 212;
constexpr int kSheetEraseY = 24 + 212;

// Writes a stereo 16-bit WAV file of a sine wave, with the RIFF INFO texts
// given (INAM, the title, say).
bool WriteSine(const juce::File& file, double frequency, double seconds, double amplitude,
               double rate = 44100.0, const juce::StringPairArray& texts = {})
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 16, texts, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const int frames = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float v = static_cast<float>(
            amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

// What a capture holds: its peak and the frequency of its loud part,
// counted from the rising zero crossings.
struct Heard
{
    double rate = 0.0;
    float peak = 0.0f;
    double frequency = 0.0;
    double loudSeconds = 0.0;
};

Heard Listen(const juce::File& file)
{
    Heard heard;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return heard;
    heard.rate = reader->sampleRate;
    const int frames = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), frames);
    reader->read(&buffer, 0, frames, 0, true, true);
    int first = -1, last = -1, crossings = 0;
    for (int i = 0; i < frames; ++i)
    {
        const float v = buffer.getSample(0, i);
        heard.peak = std::max(heard.peak, std::abs(v));
        if (std::abs(v) > 0.05f)
        {
            first = first < 0 ? i : first;
            last = i;
        }
        if (i > 0 && buffer.getSample(0, i - 1) < 0.0f && v >= 0.0f)
            ++crossings;
    }
    if (first >= 0 && last > first)
    {
        heard.loudSeconds = (last - first) / heard.rate;
        heard.frequency = crossings / heard.loudSeconds;
    }
    return heard;
}

// The gain of the first song in a songlist file; NaN when it has none.
double FirstGain(const juce::File& songlist)
{
    const std::unique_ptr<juce::XmlElement> root = CZJEXmlReader::ParseFile(songlist);
    const juce::XmlElement* track = root != nullptr ? root->getChildByName("Track") : nullptr;
    const juce::XmlElement* control = track != nullptr ? track->getChildByName("Control") : nullptr;
    const juce::XmlElement* gain = control != nullptr ? control->getChildByName("Gain") : nullptr;
    return gain != nullptr ? gain->getAllSubText().getDoubleValue() : std::nan("");
}

int SongCount(const juce::File& songlist)
{
    const std::unique_ptr<juce::XmlElement> root = CZJEXmlReader::ParseFile(songlist);
    return root != nullptr ? root->getNumChildElements() - 1 : -1;
}

template <typename Predicate>
bool WaitFor(Predicate done, int timeoutMs)
{
    return xdrive::Poll(done, timeoutMs);
}

class EndToEndTest : public testing::TestWithParam<const char*>
{
protected:
    EndToEndTest()
    {
        for (const char* sub : {"home", "config", "data", "run", "music", "tmp"})
            std::filesystem::create_directories(m_folder / sub);
        ::chmod((m_folder / "run").c_str(), 0700);
        m_environment = {{"HOME", (m_folder / "home").string()},
                         {"XDG_CONFIG_HOME", (m_folder / "config").string()},
                         {"XDG_DATA_HOME", (m_folder / "data").string()},
                         {"XDG_RUNTIME_DIR", (m_folder / "run").string()},
                         // The disc-burn staging of each test in its own
                         // folder: tests running beside it stage by the
                         // same second-stamped names.
                         {"TMPDIR", (m_folder / "tmp").string()},
                         {"LANGUAGE", GetParam()},
                         {"LANG", std::string(GetParam()) == "ja" ? "ja_JP.UTF-8" : "en_US.UTF-8"},
                         {"VEXTAL_NULL_CAPTURE", (m_folder / "capture.wav").string()}};
    }

    juce::File Data(const std::string& name) const
    {
        return juce::File((m_folder / "data" / "Vextal" / name).string());
    }

    std::string Path(const juce::File& file) const { return file.getFullPathName().toStdString(); }

    // Starts the application with the files and waits for its main window.
    std::string StartAndFind(std::unique_ptr<ChildProcess>& app, const std::vector<std::string>& arguments)
    {
        app = Start(arguments);
        return xdrive::FindWindow(" - Vextal", kStepMs);
    }

    // Answers the dialog box or chooser in front of the main window with a
    // key, e.g. "Return".
    void AnswerBox(const std::string& window, const std::string& key)
    {
        const std::string box = xdrive::OtherWindow(window, kStepMs);
        ASSERT_FALSE(box.empty()) << "no box in front";
        xdrive::Sleep(300);
        EXPECT_TRUE(xdrive::Key(box, key));
    }

    juce::File Music(const std::string& name) const
    {
        return juce::File((m_folder / "music" / name).string());
    }

    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {VEXTAL_APP_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(command, m_environment);
    }

    // Saves a picture of the window once its drawing has settled: the
    // screen keeps what another window left where it has just gone until the
    // application has drawn that part again, which a loaded machine may do
    // late. Two pictures in a row the same count as settled; a window that
    // moves (a progress bar) is taken after a few tries, and one taken while
    // it plays (its time moves, and the test hears how long it played) at
    // once.
    void Photograph(const std::string& window, const std::string& step, bool moving = false)
    {
        const juce::File file =
            uitest::OutputFolder().getChildFile("e2e_" + step + "_" + GetParam() + ".png");
        juce::Image image;
        for (int attempt = 0; attempt < (moving ? 1 : 8); ++attempt)
        {
            ASSERT_TRUE(xdrive::Screenshot(window, file.getFullPathName().toStdString())) << step;
            juce::Image taken = juce::ImageFileFormat::loadFrom(file);
            const bool settled = uitest::SamePixels(taken, image);
            image = taken;
            if (settled)
                break;
            xdrive::Sleep(200);
        }
        EXPECT_TRUE(uitest::IsDrawn(image)) << step;
    }

    songlisttest::TempFolder m_folder;
    std::map<std::string, std::string> m_environment;
};
} // namespace

TEST_P(EndToEndTest, PlaysEditsSavesAndReopens)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(WriteSine(Music("first.wav"), 441.0, 6.0, 0.5));
    ASSERT_TRUE(WriteSine(Music("second.wav"), 882.0, 3.0, 0.25));
    ASSERT_TRUE(WriteSine(Music("third.wav"), 1323.0, 3.0, 0.25, 48000.0));

    // Started with three files: an untitled songlist of three, marked as
    // modified once the songs are in (the window may show before they are).
    std::unique_ptr<ChildProcess> app;
    const std::string window =
        StartAndFind(app, {Path(Music("first.wav")), Path(Music("second.wav")), Path(Music("third.wav"))});
    ASSERT_FALSE(window.empty()) << "no main window";
    EXPECT_TRUE(xdrive::WaitForName(
        window, [](const std::string& name) { return name.rfind("*untitled.vxsl - Vextal", 0) == 0; },
        kStepMs))
        << xdrive::WindowName(window);
    xdrive::Sleep(1000);
    Photograph(window, "started");

    // Play for two seconds: the null output hears the first song.
    ASSERT_TRUE(xdrive::Click(window, kPlayX, kPlayY));
    xdrive::Sleep(2000);
    Photograph(window, "playing", true);
    ASSERT_TRUE(xdrive::Click(window, kPlayX, kPlayY));
    xdrive::Sleep(300);

    // The first song's gain dragged up, then undone: the backup written half
    // a second after each edit shows both.
    ASSERT_TRUE(xdrive::Click(window, kFirstRowX, kFirstRowY));
    ASSERT_TRUE(xdrive::Drag(window, kGainX, kGainY, kGainX, kGainY - 25));
    EXPECT_TRUE(WaitFor([&] { return FirstGain(Data("VextalBackup.vxsl")) > 0.5; }, kStepMs))
        << FirstGain(Data("VextalBackup.vxsl"));
    Photograph(window, "gain");
    ASSERT_TRUE(xdrive::Key(window, "ctrl+z"));
    EXPECT_TRUE(WaitFor([&] { return FirstGain(Data("VextalBackup.vxsl")) == 0.0; }, kStepMs))
        << FirstGain(Data("VextalBackup.vxsl"));

    // Saved through the file chooser: its name in the title.
    const juce::File saved = Music("saved.vxsl");
    ASSERT_TRUE(xdrive::Key(window, "ctrl+s"));
    const std::string chooser = xdrive::OtherWindow(window, kStepMs);
    ASSERT_FALSE(chooser.empty()) << "no file chooser";
    xdrive::Sleep(500);
    const auto [width, height] = xdrive::WindowSize(chooser);
    ASSERT_TRUE(xdrive::Click(chooser, width / 2, height - 64));
    ASSERT_TRUE(xdrive::Type(chooser, Path(saved)));
    ASSERT_TRUE(xdrive::Click(chooser, width - 56, height - 26));
    EXPECT_TRUE(xdrive::WaitForName(
        window, [](const std::string& name) { return name.rfind("saved.vxsl - Vextal", 0) == 0; }, kStepMs))
        << xdrive::WindowName(window);
    EXPECT_EQ(SongCount(saved), 3);
    Photograph(window, "saved");

    // Quit: the capture is written when the output closes.
    ASSERT_TRUE(xdrive::Key(window, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
    const Heard heard = Listen(juce::File((m_folder / "capture.wav").string()));
    EXPECT_NEAR(heard.peak, 0.5f, 0.02f);
    EXPECT_NEAR(heard.frequency, 441.0, 5.0);
    EXPECT_GT(heard.loudSeconds, 1.5);
    EXPECT_LT(heard.loudSeconds, 4.0);

    // Started again, the songlist reopens from File > Open Recent.
    const std::string again = StartAndFind(app, {});
    ASSERT_FALSE(again.empty()) << "no main window";
    xdrive::Sleep(1000);
    // The menus open at the pace of the machine: each step waits for the
    // menu it opens to show (a window of its own) before the next, and the
    // walk is made once, so a click the application drops fails the test.
    const std::vector<std::string> closed = xdrive::WindowsOfItsProcess(again);
    xdrive::Focus(again);
    ASSERT_TRUE(xdrive::Click(again, kFileMenuX, kMenuY));
    ASSERT_FALSE(xdrive::WaitForNewWindow(again, closed, kStepMs).empty()) << "the File menu did not open";
    const std::vector<std::string> withFileMenu = xdrive::WindowsOfItsProcess(again);
    ASSERT_TRUE(xdrive::Hover(again, kOpenRecentX, kOpenRecentY));
    ASSERT_FALSE(xdrive::WaitForNewWindow(again, withFileMenu, kStepMs).empty())
        << "the Open Recent submenu did not open";
    // A menu takes a click only once it has been open for 250 ms (so that
    // the release of the click that opened it picks nothing): the click on
    // the first recent songlist comes that long after the submenu showed.
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(xdrive::Hover(again, kRecentSubmenuX, kOpenRecentY));
    ASSERT_TRUE(xdrive::Hover(again, kRecentSubmenuX, kFirstRecentY));
    std::this_thread::sleep_until(shown + std::chrono::milliseconds(300));
    ASSERT_TRUE(xdrive::Click(again, kRecentSubmenuX, kFirstRecentY));
    EXPECT_TRUE(xdrive::WaitForName(
        again, [](const std::string& name) { return name.rfind("saved.vxsl - Vextal", 0) == 0; }, kStepMs))
        << xdrive::WindowName(again);
    // The picture once the menus have gone.
    for (int waited = 0; waited < 5000 && xdrive::WindowsOfItsProcess(again).size() > closed.size();
         waited += 100)
        xdrive::Sleep(100);
    xdrive::Sleep(500);
    Photograph(again, "reopened");
    ASSERT_TRUE(xdrive::Key(again, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
}

// Two songs exported through the export sheet into the music folder (the
// desktop's, as xdg-user-dirs lists it): WAV files of the songs' length, as
// sox reads them.
TEST_P(EndToEndTest, ExportsThroughTheSheet)
{
    if (!xdrive::HaveTools() || xdrive::Run("command -v soxi").empty())
        GTEST_SKIP() << "xdotool, ImageMagick and sox are needed";
    ASSERT_TRUE(WriteSine(Music("one.wav"), 441.0, 2.0, 0.5));
    ASSERT_TRUE(WriteSine(Music("two.wav"), 882.0, 3.0, 0.25, 48000.0));
    const juce::File destination((m_folder / "home" / "Music").string());
    ASSERT_TRUE(destination.createDirectory());
    ASSERT_TRUE(juce::File((m_folder / "config" / "user-dirs.dirs").string())
                    .replaceWithText("XDG_MUSIC_DIR=\"$HOME/Music\"\n"));

    std::unique_ptr<ChildProcess> app;
    const std::string window = StartAndFind(app, {Path(Music("one.wav")), Path(Music("two.wav"))});
    ASSERT_FALSE(window.empty()) << "no main window";
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+a"));
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+e"));
    xdrive::Sleep(1500);
    Photograph(window, "exportsheet");
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+e"));

    const juce::File one = destination.getChildFile("one.wav");
    const juce::File two = destination.getChildFile("two.wav");
    // The end of the export is told in a box.
    AnswerBox(window, "Return");
    EXPECT_TRUE(WaitFor([&] { return one.existsAsFile() && two.existsAsFile(); }, kStepMs));
    EXPECT_EQ(xdrive::Run("soxi -s '" + Path(one) + "'"), "88200");
    EXPECT_EQ(xdrive::Run("soxi -r '" + Path(two) + "'"), "44100");
    EXPECT_EQ(xdrive::Run("soxi -s '" + Path(two) + "'"), "132300");
    xdrive::Sleep(500);
    Photograph(window, "exported");
    ASSERT_TRUE(xdrive::Key(window, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
}

// Killed after an edit, the next start asks whether to restore; restored,
// the songlist holds the edit.
TEST_P(EndToEndTest, RestoresAfterAKill)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(WriteSine(Music("one.wav"), 441.0, 2.0, 0.5));
    ASSERT_TRUE(WriteSine(Music("two.wav"), 882.0, 2.0, 0.25));

    std::unique_ptr<ChildProcess> app;
    const std::string window = StartAndFind(app, {Path(Music("one.wav")), Path(Music("two.wav"))});
    ASSERT_FALSE(window.empty()) << "no main window";
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Click(window, kFirstRowX, kFirstRowY));
    ASSERT_TRUE(xdrive::Drag(window, kGainX, kGainY, kGainX, kGainY - 25));
    ASSERT_TRUE(WaitFor([&] { return FirstGain(Data("VextalBackup.vxsl")) > 0.5; }, kStepMs));
    const double gain = FirstGain(Data("VextalBackup.vxsl"));
    app->Kill();

    const std::string again = StartAndFind(app, {});
    ASSERT_FALSE(again.empty()) << "no main window";
    const std::string box = xdrive::OtherWindow(again, kStepMs);
    ASSERT_FALSE(box.empty()) << "no restore question";
    xdrive::Sleep(500);
    Photograph(box, "restorequestion");
    ASSERT_TRUE(xdrive::Key(box, "Return"));
    xdrive::Sleep(1500);
    Photograph(again, "restored");
    // Quit normally: the songlist of the session is kept as the last one.
    ASSERT_TRUE(xdrive::Key(again, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
    EXPECT_EQ(SongCount(Data("VextalLast.vxsl")), 2);
    EXPECT_DOUBLE_EQ(FirstGain(Data("VextalLast.vxsl")), gain);
}

// Two songs burnt through the disc-burn sheet onto the simulated drive,
// declining a second copy: the disc's image holds two tracks of the songs'
// length at 44.1 kHz.
TEST_P(EndToEndTest, BurnsToTheSimulatedDrive)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(WriteSine(Music("one.wav"), 441.0, 4.0, 0.5));
    ASSERT_TRUE(WriteSine(Music("two.wav"), 882.0, 5.0, 0.25, 48000.0));
    const juce::File drive((m_folder / "drive").string());
    ASSERT_TRUE(drive.createDirectory());
    m_environment["VEXTAL_SIMULATED_DRIVE"] = Path(drive);

    std::unique_ptr<ChildProcess> app;
    const std::string window = StartAndFind(app, {Path(Music("one.wav")), Path(Music("two.wav"))});
    ASSERT_FALSE(window.empty()) << "no main window";
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+a"));
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));
    xdrive::Sleep(2000);
    Photograph(window, "burnsheet");
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));

    // The progress window asks for another copy once the disc is done.
    const juce::File cue = drive.getChildFile("Disc 001.cue");
    const juce::File bin = drive.getChildFile("Disc 001.bin");
    ASSERT_TRUE(WaitFor([&] { return cue.existsAsFile(); }, kStepMs)) << "no disc image";
    const std::string progress = xdrive::OtherWindow(window, kStepMs);
    ASSERT_FALSE(progress.empty()) << "no progress window";
    Photograph(progress, "burning");
    // "n" declines the copy once the question shows; until then the window
    // has no use for the key. The window goes when the session has ended.
    EXPECT_TRUE(WaitFor(
        [&]
        {
            if (xdrive::OtherWindow(window, 0).empty())
                return true;
            xdrive::Key(progress, "n");
            return false;
        },
        kStepMs))
        << "the progress window stayed";
    xdrive::Sleep(500);
    Photograph(window, "burnt");
    const juce::String sheet = cue.loadFileAsString();
    EXPECT_TRUE(sheet.contains("TRACK 01 AUDIO")) << sheet;
    EXPECT_TRUE(sheet.contains("TRACK 02 AUDIO")) << sheet;
    EXPECT_FALSE(sheet.contains("TRACK 03")) << sheet;
    // 9 s of audio in whole CD frames of 2352 bytes (the pre-gap is in the
    // cue sheet).
    EXPECT_GE(bin.getSize(), static_cast<int64_t>(9 * 75 * 2352));
    EXPECT_LE(bin.getSize(), static_cast<int64_t>(12 * 75 * 2352));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder / "tmp")) << "the staged songs are left behind";
    ASSERT_TRUE(xdrive::Key(window, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
}

// Songs whose titles CD-Text cannot write as typed, burnt through the sheet
// onto the simulated drive: before the burn a box lists the titles and how
// they will be written; Burn (Return) burns them, and cd-info reads them
// back from the disc's image in the Japanese block (its ASCII letters and
// spaces full-width): a name copied from a Mac composed, an emoji and an
// accent replaced, and a spacing sound mark as it is. Pictures of the box go
// to the test output folder as "e2e_standins_<language>.png".
TEST_P(EndToEndTest, BurnsTitlesWithStandInsAfterShowingThem)
{
    if (!xdrive::HaveTools() || xdrive::Run("command -v cd-info").empty())
        GTEST_SKIP() << "xdotool, ImageMagick and cd-info are needed";
    const struct
    {
        const char* file;
        const char* title;
        const char* onDisc;
    } songs[] = {
        {"one.wav", "\xe3\x82\xab\xe3\x82\x99\xe3\x83\xa9\xe3\x82\xb9 NFD",
         "\xe3\x82\xac\xe3\x83\xa9\xe3\x82\xb9\xe3\x80\x80\xef\xbc\xae\xef\xbc\xa6\xef\xbc\xa4"},
        {"two.wav", "\xe6\x9c\x9d\xe3\x81\xae\xe6\xad\x8c \xe2\x9d\xa4\xef\xb8\x8f Caf\xc3\xa9",
         "\xe6\x9c\x9d\xe3\x81\xae\xe6\xad\x8c\xe3\x80\x80\xef\xbc\x9f\xe3\x80\x80\xef\xbc\xa3\xef\xbd\x81"
         "\xef\xbd\x86\xef\xbd\x85"},
        {"three.wav",
         "\xe3\x82\xab\xe3\x82\x9b\xe3\x83\xa9\xe3\x82\xb9\xe3\x81\xae\xe6\x9c\x9d "
         "\xe3\x82\xa2\xe3\x83\xab\xe3\x83\x90\xe3\x83\xa0",
         "\xe3\x82\xab\xe3\x82\x9b\xe3\x83\xa9\xe3\x82\xb9\xe3\x81\xae\xe6\x9c\x9d\xe3\x80\x80\xe3\x82\xa2"
         "\xe3\x83\xab\xe3\x83\x90\xe3\x83\xa0"},
    };
    std::vector<std::string> paths;
    for (const auto& song : songs)
    {
        juce::StringPairArray texts;
        texts.set("INAM", juce::CharPointer_UTF8(song.title));
        ASSERT_TRUE(WriteSine(Music(song.file), 441.0, 4.0, 0.5, 44100.0, texts));
        paths.push_back(Path(Music(song.file)));
    }
    const juce::File drive((m_folder / "drive").string());
    ASSERT_TRUE(drive.createDirectory());
    m_environment["VEXTAL_SIMULATED_DRIVE"] = Path(drive);

    std::unique_ptr<ChildProcess> app;
    const std::string window = StartAndFind(app, paths);
    ASSERT_FALSE(window.empty()) << "no main window";
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+a"));
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));
    xdrive::Sleep(2000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));

    // The box, a warning, comes before anything is burnt.
    const std::string box = xdrive::OtherWindow(window, 20000);
    ASSERT_FALSE(box.empty()) << "no box before the burn";
    EXPECT_EQ(xdrive::WindowName(box),
              std::string(GetParam()) == "ja" ? "\xe8\xad\xa6\xe5\x91\x8a" : "Warning");
    xdrive::Sleep(500);
    Photograph(box, "standins");
    const juce::File cue = drive.getChildFile("Disc 001.cue");
    EXPECT_FALSE(cue.existsAsFile()) << "burnt before the box was answered";
    ASSERT_TRUE(xdrive::Key(box, "Return"));

    ASSERT_TRUE(WaitFor([&] { return cue.existsAsFile(); }, 90000)) << "no disc image";
    const std::string progress = xdrive::OtherWindow(window, 5000);
    ASSERT_FALSE(progress.empty()) << "no progress window";
    EXPECT_TRUE(WaitFor(
        [&]
        {
            if (xdrive::OtherWindow(window, 0).empty())
                return true;
            xdrive::Key(progress, "n");
            return false;
        },
        120000))
        << "the progress window stayed";
    const std::string info = xdrive::Run("cd-info --no-device-info --no-cddb --cue-file '" + Path(cue) + "'");
    for (const auto& song : songs)
        EXPECT_NE(info.find(song.onDisc), std::string::npos) << song.onDisc << " in\n" << info;
    ASSERT_TRUE(xdrive::Key(window, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(30000), 0);
}

// The simulated drive holding a rewritable disc with audio on it, erased
// through the disc-burn sheet opened a second time (the first opening
// cancelled, which closes the drive): Erase asks to confirm (a quick erase),
// the progress window shows the erase, a box tells its end, and the disc's
// image is gone with its audio.
TEST_P(EndToEndTest, ErasesTheSimulatedRewritableDisc)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(WriteSine(Music("one.wav"), 441.0, 4.0, 0.5));
    const juce::File drive((m_folder / "drive").string());
    ASSERT_TRUE(drive.createDirectory());
    m_environment["VEXTAL_SIMULATED_DRIVE"] = Path(drive);
    m_environment["VEXTAL_SIMULATED_DISC"] = "audio-cd-rw";

    std::unique_ptr<ChildProcess> app;
    const std::string window = StartAndFind(app, {Path(Music("one.wav"))});
    ASSERT_FALSE(window.empty()) << "no main window";
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));
    const juce::File cue = drive.getChildFile("Rewritable Disc.cue");
    ASSERT_TRUE(WaitFor([&] { return cue.existsAsFile(); }, kStepMs)) << "no rewritable disc with audio";
    xdrive::Sleep(2000);
    // Escape cancels the sheet; the sheet opened again looks at the disc.
    ASSERT_TRUE(xdrive::Key(window, "Escape"));
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+shift+b"));
    xdrive::Sleep(2000);
    Photograph(window, "erasesheet");

    const int width = xdrive::WindowSize(window).first;
    ASSERT_TRUE(xdrive::Click(window, (width - kSheetWidth) / 2 + kSheetEraseX, kSheetEraseY));
    const std::string confirm = xdrive::OtherWindow(window, kStepMs);
    ASSERT_FALSE(confirm.empty()) << "no confirmation";
    xdrive::Sleep(500);
    Photograph(confirm, "eraseconfirm");
    ASSERT_TRUE(xdrive::Key(confirm, "Return"));

    // The progress window, then the box that tells the end, once the disc
    // is blank.
    std::string progress;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            progress = xdrive::OtherWindow(window, 0);
            return !progress.empty() && progress != confirm;
        },
        kStepMs))
        << "no progress window";
    xdrive::Sleep(1000);
    Photograph(progress, "erasing");
    const juce::File bin = drive.getChildFile("Rewritable Disc.bin");
    EXPECT_TRUE(WaitFor([&] { return !cue.existsAsFile() && !bin.existsAsFile(); }, kStepMs))
        << "the disc's image stayed";
    std::string box;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            box = xdrive::OtherWindow(window, 0);
            return !box.empty() && box != progress;
        },
        kStepMs))
        << "no box at the end";
    xdrive::Sleep(500);
    Photograph(box, "erased");
    ASSERT_TRUE(xdrive::Key(box, "Return"));
    xdrive::Sleep(2000);
    Photograph(window, "erasedsheet");
    // Escape closes the sheet; then the application quits.
    ASSERT_TRUE(xdrive::Key(window, "Escape"));
    xdrive::Sleep(1000);
    ASSERT_TRUE(xdrive::Key(window, "ctrl+q"));
    EXPECT_EQ(app->WaitForExit(vxtest::WaitMs(kStepMs)), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, EndToEndTest, testing::Values("en", "ja"));
