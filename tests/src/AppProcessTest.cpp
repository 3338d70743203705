// The application as whole processes: crash recovery after a kill, a
// second launch handing its paths to the running instance (or opening a
// window of its own when the instance cannot listen), what a start writes on
// the standard error, and a quit while a cancelled add is still reading a
// file that never answers. Each test gives its processes settings, data and
// runtime folders of their own.

#include "src/CVXApp.h"
#include "src/songlist/CVXAudioDeviceManager.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"

#include "library/util/CTextUtil.h"
#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "library/zad/CZadPreferences.h"
#include "tests/src/XDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SonglistTestSupport.h"
#include "tests/support/TestDeadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
using Clock = vxtest::TestClock;
using vxtest::ChildProcess;
using vxtest::MsUntil;
using vxtest::WaitEnd;

// The longest a step of an application may take: its start, a launch's
// hand-over, an add of its songs. The sanitized application on a loaded
// machine takes minutes where an idle one takes a second; the test's deadline
// bounds all its waits together.
constexpr auto kStepWait = std::chrono::minutes(3);

class AppProcessTest : public testing::Test
{
protected:
    AppProcessTest()
    {
        for (const char* sub : {"config", "data", "run", "music"})
            std::filesystem::create_directories(m_folder / sub);
        ::chmod((m_folder / "run").c_str(), 0700);
        m_environment = {{"XDG_CONFIG_HOME", (m_folder / "config").string()},
                         {"XDG_DATA_HOME", (m_folder / "data").string()},
                         {"XDG_RUNTIME_DIR", (m_folder / "run").string()},
                         {"LANGUAGE", "en"}};
    }

    std::string Music(const std::string& name)
    {
        const auto path = m_folder / "music" / name;
        EXPECT_TRUE(songlisttest::WriteRampFile(path, "wav", 441, 44100, 2, 1));
        return path.string();
    }
    juce::File Backup() const { return juce::File((m_folder / "data/Vextal/VextalBackup.vxsl").string()); }
    // The paths of the songs in the backup, which the application writes
    // half a second after an edit.
    std::vector<std::string> BackedUpPaths() const
    {
        std::vector<std::string> paths;
        if (const auto root = CZJEXmlReader::ParseFile(Backup()))
            for (const juce::XmlElement* track : root->getChildWithTagNameIterator("Track"))
                paths.push_back(track->getChildByName("FileInfo")
                                    ->getChildByName("File")
                                    ->getChildByName("FilePath")
                                    ->getAllSubText()
                                    .toStdString());
        return paths;
    }

    // The lines of a report run, with these arguments: the number of boxes
    // shown and the songs; the boxes' texts are left in m_reportedBoxes.
    std::pair<std::string, std::string> Report(const std::vector<std::string>& arguments = {})
    {
        m_reportedBoxes.clear();
        std::map<std::string, std::string> environment = m_environment;
        environment["VEXTAL_CHILD_MODE"] = "report";
        std::vector<std::string> command{VEXTAL_APP_CHILD};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess report(command, environment);
        const Clock::time_point end = WaitEnd(kStepWait);
        std::string boxes, songs;
        for (std::string line = report.ReadLine(MsUntil(end)); !line.empty();
             line = report.ReadLine(MsUntil(end)))
        {
            if (line.rfind("boxes ", 0) == 0)
                boxes = line.substr(6);
            else if (line.rfind("box ", 0) == 0)
                m_reportedBoxes.push_back(line.substr(4));
            else if (line.rfind("songs ", 0) == 0)
                songs = line.substr(6);
        }
        EXPECT_EQ(report.WaitForExit(MsUntil(end)), 0)
            << "the report run, which wrote boxes \"" << boxes << "\" and songs \"" << songs << "\"";
        return {boxes, songs};
    }

    // Whether done() has been seen true within the time (never past the
    // test's own end): a state seen once counts, as a window may be made anew
    // while the application starts (its peer is replaced), so a second look
    // can find none for a moment.
    bool SeenWithin(const std::function<bool()>& done, int timeoutMs) const
    {
        const Clock::time_point deadline = WaitEnd(std::chrono::milliseconds(timeoutMs));
        for (;;)
        {
            if (done())
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Whether the first instance listens on its socket within a step's time.
    bool WaitForSocket() const
    {
        const juce::File socket((m_folder / "run/Vextal.socket").string());
        const Clock::time_point end = WaitEnd(kStepWait);
        while (!socket.exists() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return socket.exists();
    }
    // The songs in the backup once there are at least count, or those seen
    // last when the test's time is up. The backup is read again only when
    // it has changed (the application replaces it whole): reading thousands
    // of songs over and over took much of a loaded machine's time from the
    // application that was adding them.
    std::vector<std::string> WaitForBackup(size_t count) const
    {
        std::vector<std::string> found;
        std::string read;
        for (;;)
        {
            const std::string now = BackupVersion();
            if (now != read)
            {
                found = BackedUpPaths();
                read = now;
            }
            if (found.size() >= count || Clock::now() >= vxtest::TestDeadline())
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // What tells one backup file from the next: its inode, time and size;
    // empty while there is none.
    std::string BackupVersion() const
    {
        struct stat status = {};
        if (::stat(Backup().getFullPathName().toRawUTF8(), &status) != 0)
            return {};
        return std::to_string(status.st_ino) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec) + ":" + std::to_string(status.st_size);
    }

    // The application started from a shell that runs prepare first, in the
    // test's folder (to leave it in a working folder of its choice), its
    // standard error in the file named errors (when one is).
    std::unique_ptr<ChildProcess> LaunchAfter(const std::string& prepare,
                                              const std::vector<std::string>& arguments,
                                              const std::string& errors = {}) const
    {
        std::vector<std::string> command{
            "/bin/sh", "-c", "cd '" + m_folder.Path().string() + "' && " + prepare + " && exec \"$0\" \"$@\"",
            VEXTAL_APP_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(command, m_environment, errors);
    }

    songlisttest::TempFolder m_folder;
    std::map<std::string, std::string> m_environment;
    // The texts of the boxes the last report run showed, "MESSAGE | DETAIL".
    std::vector<std::string> m_reportedBoxes;
};

// The paths, one a line, for a failure's message.
std::string PathLines(const std::vector<std::string>& paths)
{
    std::string lines;
    for (const std::string& path : paths)
        lines += "\n  " + path;
    return paths.empty() ? "(none)" : lines;
}

// A text of bytes that are not UTF-8, with every ill-formed part as U+FFFD.
juce::String ShownName(const std::string& bytes)
{
    return juce::String::fromUTF8(CTextUtil::ReplaceInvalidUTF8(bytes.data(), bytes.size()).c_str());
}

int EditNumber(const std::string& name)
{
    return name.rfind("edit", 0) == 0 ? std::stoi(name.substr(4)) : 0;
}
} // namespace

// Killed after edits, the next start asks whether to restore (the scripted
// dialog answers Restore) and the restored songlist holds at least the last
// edit seen in the backup file before the kill, and no edit after the last
// one made. The kill comes at a random moment once a backup of an edit has
// been seen. A run that then ends normally asks nothing the time after.
TEST_F(AppProcessTest, RestoresTheEditsMadeBeforeTheKill)
{
    Music("A.wav");
    Music("b.wav");
    Music("c.wav");
    std::map<std::string, std::string> environment = m_environment;
    environment["VEXTAL_CHILD_MODE"] = "edit";
    ChildProcess editor({VEXTAL_APP_CHILD, (m_folder / "music").string()}, environment);
    ASSERT_EQ(editor.ReadLine(MsUntil(WaitEnd(kStepWait))), "started");
    const Clock::time_point started = Clock::now();
    std::mt19937 random(std::random_device{}());
    const auto killAt =
        started + std::chrono::milliseconds(std::uniform_int_distribution<int>(2500, 4500)(random));
    const auto deadline = WaitEnd(kStepWait);

    // The edits printed, and the newest edit found in the backup file (it is
    // replaced whole, never written in place).
    std::vector<int> edits;
    int backedUp = 0;
    while ((Clock::now() < killAt || backedUp == 0) && Clock::now() < deadline)
    {
        const std::string line = editor.ReadLine(50);
        if (line.rfind("edit ", 0) == 0)
            edits.push_back(std::stoi(line.substr(5)));
        if (const auto root = CZJEXmlReader::ParseFile(Backup()))
            if (const juce::XmlElement* track = root->getChildByName("Track"))
                backedUp = std::max(backedUp,
                                    EditNumber(track->getChildByName("Name")->getAllSubText().toStdString()));
    }
    editor.Kill();
    ASSERT_FALSE(edits.empty());
    ASSERT_GT(backedUp, 0) << "no edit reached the backup within " << vxtest::TestSeconds() << " s";

    const auto [boxes, songs] = Report();
    EXPECT_EQ(boxes, "1") << "the restore question";
    const std::string first = songs.substr(0, songs.find('|'));
    EXPECT_EQ(songs.substr(songs.find('|')), "|b|c");
    EXPECT_GE(EditNumber(first), backedUp) << "restored " << songs << " after " << edits.size() << " edits";
    EXPECT_LE(EditNumber(first), edits.back());

    // The report run ended normally: no question now, and the songlist it
    // restored was kept as the backup.
    const auto [boxesAfter, songsAfter] = Report();
    EXPECT_EQ(boxesAfter, "0");
    EXPECT_EQ(songsAfter, "");
    const std::unique_ptr<juce::XmlElement> backup = CZJEXmlReader::ParseFile(Backup());
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->getChildByName("Track")->getChildByName("Name")->getAllSubText().toStdString(), first);
}

// Killed before it had anything to back up, the next start asks nothing:
// there is no songlist to restore, and the song on its command line is
// added at once. (It used to ask, and to show an error after Restore.)
TEST_F(AppProcessTest, AKillBeforeAnyBackupAsksNothingNextTime)
{
    std::map<std::string, std::string> environment = m_environment;
    environment["VEXTAL_CHILD_MODE"] = "edit";
    ChildProcess editor({VEXTAL_APP_CHILD}, environment);
    ASSERT_EQ(editor.ReadLine(MsUntil(WaitEnd(kStepWait))), "started");
    editor.Kill();
    ASSERT_FALSE(Backup().exists());

    const auto [boxes, songs] = Report({Music("A.wav")});
    EXPECT_EQ(boxes, "0") << "the restore question";
    EXPECT_EQ(songs, "A");
}

// A second launch of the application hands its paths (with blanks and
// quotes, as one list) to the running one, which adds them, and ends with 0.
TEST_F(AppProcessTest, SecondLaunchAddsItsPathsToTheFirst)
{
    ChildProcess first({VEXTAL_APP_BINARY}, m_environment);
    ASSERT_TRUE(WaitForSocket()) << "the first launch made no socket within " << vxtest::TestSeconds()
                                 << " s";

    const std::vector<std::string> paths = {Music("a song.wav"), Music("it's \"quoted\".wav")};
    ChildProcess second({VEXTAL_APP_BINARY, paths[0], paths[1]}, m_environment);
    EXPECT_EQ(second.WaitForExit(MsUntil(WaitEnd(kStepWait))), 0);

    // The first adds them; its backup, written half a second after the edit,
    // shows them.
    const std::vector<std::string> found = WaitForBackup(2);
    EXPECT_EQ(found, paths) << "backed up:" << PathLines(found);
}

// A second launch with more files than one message of the hand-over holds
// hands them all over, and the running instance adds every one, once and in
// order; an argument too long to be a path is named on the launch's
// standard error and left out, and the launch then ends with 1. (Such a
// launch used to wait 10 s, report an instance that does not answer, and
// hand over nothing.)
TEST_F(AppProcessTest, SecondLaunchWithThousandsOfFilesHandsThemAllOver)
{
    ChildProcess first({VEXTAL_APP_BINARY}, m_environment);
    ASSERT_TRUE(WaitForSocket()) << "the first launch made no socket within " << vxtest::TestSeconds()
                                 << " s";

    // One file under 5,000 names.
    std::vector<std::string> paths{Music("song 0000.wav")};
    for (int i = 1; i < 5000; ++i)
    {
        const std::string number = std::to_string(i);
        const auto path =
            m_folder / "music" / ("song " + std::string(4 - number.size(), '0') + number + ".wav");
        std::filesystem::create_hard_link(paths[0], path);
        paths.push_back(path.string());
    }
    const std::string tooLong = "/" + std::string(5000, 'x');
    std::vector<std::string> command{VEXTAL_APP_BINARY};
    command.insert(command.end(), paths.begin(), paths.end());
    command.push_back(tooLong);
    const std::string errors = (m_folder / "second.txt").string();
    ChildProcess second(command, m_environment, errors);
    EXPECT_EQ(second.WaitForExit(MsUntil(WaitEnd(kStepWait))), 1);
    const juce::String written = juce::File(errors).loadFileAsString();
    EXPECT_TRUE(written.contains("cannot hand over") && written.contains(tooLong))
        << written.substring(0, 300);
    EXPECT_FALSE(written.contains("does not answer")) << written.substring(0, 300);

    // The first adds them; its backup, written half a second after the add,
    // shows them.
    const std::vector<std::string> found = WaitForBackup(paths.size());
    ASSERT_EQ(found.size(), paths.size())
        << "songs backed up when the test's time was up, after " << vxtest::TestSeconds() << " s";
    EXPECT_TRUE(found == paths) << "the songs are not the files in their order";
}

// A first launch takes an argument that is not UTF-8 for a name (its bytes
// shown with U+FFFD, which names no file) and adds the other songs it was
// given. (The entry point decoded every argument unchecked, and such a byte
// made the decoder write past its buffer.)
TEST_F(AppProcessTest, AFirstLaunchAddsItsSongsBesideAnArgumentNotUtf8)
{
    const std::string song = Music("song.wav");
    const std::string errors = (m_folder / "first.txt").string();
    ChildProcess first({VEXTAL_APP_BINARY,
                        "a\x80"
                        "bcdefghijklmnopqrstuvwxyz.wav",
                        song},
                       m_environment, errors);
    const std::vector<std::string> found = WaitForBackup(1);
    EXPECT_EQ(found, std::vector<std::string>{song})
        << "backed up:" << PathLines(found) << "\nthe launch wrote:\n"
        << juce::File(errors).loadFileAsString();
}

// A first launch given a songlist whose name, or whose folder's, is not
// UTF-8 says that the name cannot be read, with the path as it shows it,
// and opens nothing. (It said that the songlist was not found.)
TEST_F(AppProcessTest, AFirstLaunchTellsASonglistNameNotUtf8AsUnreadable)
{
    const std::unique_ptr<Vextal::TrackInfo> song = songlisttest::SongOf(Music("song.wav"), "song");
    const juce::File written((m_folder / "list.vxsl").string());
    ASSERT_TRUE(Vextal::SonglistFile::write({song.get()}, written));
    std::filesystem::create_directories(m_folder / "d\xE9");
    for (const char* name : {"l\xE9.vxsl", "d\xE9/list.vxsl"})
    {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        const std::string path = (m_folder / name).string();
        std::filesystem::copy_file(written.getFullPathName().toStdString(), path);
        const auto [boxes, songs] = Report({path});
        EXPECT_EQ(boxes, "1");
        EXPECT_EQ(songs, "");
        ASSERT_EQ(m_reportedBoxes.size(), 1u);
        EXPECT_EQ(m_reportedBoxes[0], "The songlist file could not be opened. | " +
                                          ShownName(path).replaceCharacter(0xFFFD, '?').toStdString() +
                                          ": its name is not readable text; rename the file");
    }
}

// A second launch leaves out the arguments it cannot carry, here names that
// are not UTF-8, names them on its standard error as it shows them (with
// U+FFFD) and ends with 1; the rest is handled as the whole launch asked: a
// songlist given with other files has its songs added, never opened in
// place of the running instance's songlist. (Those arguments were decoded
// unchecked, and the decoder wrote past its buffer; and the running
// instance, left with one songlist, opened it and asked to save its own.)
TEST_F(AppProcessTest, ASecondLaunchLeavesOutNamesNotUtf8AndKeepsItsMeaning)
{
    const std::string song = Music("song.wav");
    ChildProcess first({VEXTAL_APP_BINARY, song}, m_environment);
    ASSERT_EQ(WaitForBackup(1), std::vector<std::string>{song}) << "the first launch's song";
    const std::string songlist = (m_folder / "music/list.vxsl").string();
    std::filesystem::copy_file(Backup().getFullPathName().toStdString(), songlist);

    const std::vector<std::string> notUtf8 = {"caf\xe9.wav",
                                              "a\x80"
                                              "bcdefghijklmnopqrstuvwxyz.wav",
                                              "Don\xc0t Stop Me Now.wav"};
    const std::string errors = (m_folder / "second.txt").string();
    ChildProcess second({VEXTAL_APP_BINARY, songlist, notUtf8[0], notUtf8[1], notUtf8[2]}, m_environment,
                        errors);
    EXPECT_EQ(second.WaitForExit(MsUntil(WaitEnd(kStepWait))), 1);
    const juce::String written = juce::File(errors).loadFileAsString();
    for (const std::string& name : notUtf8)
        EXPECT_TRUE(written.contains("cannot hand over " + ShownName(name).quoted() +
                                     " to the running instance: not UTF-8."))
            << ShownName(name) << " in:\n"
            << written;

    const std::vector<std::string> found = WaitForBackup(2);
    EXPECT_EQ(found, (std::vector<std::string>{song, song})) << "backed up:" << PathLines(found);
}

// A launch from a working folder that cannot be named (deleted, or deeper
// than a path may be) leaves its relative names out and names them with the
// cause, ending with 1; its absolute names are handed over. (It sent an
// empty working folder, and the running instance took the relative names
// from its own folder, adding other files of the same names.)
TEST_F(AppProcessTest, ALaunchFromAFolderThatCannotBeNamedLeavesOutItsRelativeNames)
{
    Music("a.wav");
    std::unique_ptr<ChildProcess> first = LaunchAfter("cd music", {});
    ASSERT_TRUE(WaitForSocket()) << "the first launch made no socket within " << vxtest::TestSeconds()
                                 << " s";
    const struct Case
    {
        const char* name;
        std::string prepare;
        const char* cause;
    } cases[] = {
        {"a deleted folder", "mkdir gone && cd gone && rmdir ../gone", "it has been deleted"},
        {"a folder deeper than a path may be",
         "d=$(printf '%0200d' 0) && for i in $(seq 21); do mkdir $d && cd -P $d || exit 9; done",
         "its path is longer than 4095 bytes"},
    };
    std::vector<std::string> added;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        added.push_back(Music("added " + std::to_string(added.size()) + ".wav"));
        const std::string errors = (m_folder / "second.txt").string();
        EXPECT_EQ(
            LaunchAfter(c.prepare, {"a.wav", added.back()}, errors)->WaitForExit(MsUntil(WaitEnd(kStepWait))),
            1);
        const juce::String written = juce::File(errors).loadFileAsString();
        EXPECT_TRUE(
            written.contains("cannot hand over \"a.wav\" to the running instance: relative to a working "
                             "folder that cannot be named (" +
                             juce::String(c.cause) + ")"))
            << written;
        const std::vector<std::string> found = WaitForBackup(added.size());
        EXPECT_EQ(found, added) << "backed up:" << PathLines(found);
    }
    // Paths that long are more than the folder's own removal can name.
    EXPECT_EQ(rifftest::RunQuietly("rm -rf '" + m_folder.Path().string() + "'/0000*"), 0);
}

// A first launch from a working folder that cannot be named names its
// relative paths on the standard error with the cause, rather than taking
// them from another folder, and adds its absolute ones.
TEST_F(AppProcessTest, AFirstLaunchFromADeletedFolderNamesItsRelativePaths)
{
    const std::string song = Music("song.wav");
    const std::string errors = (m_folder / "first.txt").string();
    std::unique_ptr<ChildProcess> first =
        LaunchAfter("mkdir gone && cd gone && rmdir ../gone", {"a.wav", song}, errors);
    const std::vector<std::string> found = WaitForBackup(1);
    EXPECT_EQ(found, std::vector<std::string>{song}) << "backed up:" << PathLines(found);
    const juce::String written = juce::File(errors).loadFileAsString();
    EXPECT_TRUE(written.contains("cannot take \"a.wav\": it is relative to a working folder that cannot be "
                                 "named (it has been deleted)"))
        << written;
}

// A start from a terminal writes no failure that is none on the standard
// error: no JACK server is asked for in a way that makes libjack report it
// missing, and a song with a cover, added at the start, writes none of
// FFmpeg's messages about the picture it never decodes.
TEST_F(AppProcessTest, AStartWritesNoFalseFailuresOnTheStandardError)
{
    const std::string cover = (m_folder / "cover.png").string();
    const std::string song = (m_folder / "music/covered.m4a").string();
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    if (!rifftest::HaveTool("ffmpeg") ||
        rifftest::RunQuietly(ffmpeg + "-f lavfi -i color=c=red:s=64x64:d=1 -frames:v 1 '" + cover + "'") !=
            0 ||
        rifftest::RunQuietly(ffmpeg + "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -i '" +
                             cover +
                             "' -map 0:a -map 1:v -c:a aac -b:a 32k -c:v copy -disposition:v attached_pic '" +
                             song + "'") != 0)
        GTEST_SKIP() << "ffmpeg is needed to make the song";
    const std::string errors = (m_folder / "stderr.txt").string();
    ChildProcess app({VEXTAL_APP_BINARY, song}, m_environment, errors);
    const std::vector<std::string> found = WaitForBackup(1);
    ASSERT_EQ(found, std::vector<std::string>{song}) << "backed up:" << PathLines(found);
    app.Kill();

    const juce::String written = juce::File(errors).loadFileAsString();
    for (const char* line : {"connect to server", "jack server", "JackShm", "JACK server", "max pixel count"})
        EXPECT_FALSE(written.containsIgnoreCase(line)) << line << " in:\n" << written;
}

// When a folder holds the single-instance socket's path, the first launch
// says it cannot listen, and a second launch opens a window of its own at
// once (it used to wait 10 s for an answer and end).
TEST_F(AppProcessTest, LaunchesOpenWindowsOfTheirOwnWhenTheSocketCannotBeMade)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool is needed";
    std::filesystem::create_directory(m_folder / "run/Vextal.socket");
    const auto errorsOf = [this](const char* name) { return (m_folder / name).string(); };
    const auto waitFor = [this](const std::function<bool()>& done)
    { return SeenWithin(done, static_cast<int>(std::chrono::milliseconds(kStepWait).count())); };
    const auto showsAWindow = [](const ChildProcess& app)
    { return !xdrive::Run("xdotool search --onlyvisible --pid " + std::to_string(app.Pid())).empty(); };

    const auto written = [&errorsOf](const char* name)
    { return juce::File(errorsOf(name)).loadFileAsString(); };

    ChildProcess first({VEXTAL_APP_BINARY}, m_environment, errorsOf("first.txt"));
    ASSERT_TRUE(waitFor([&] { return showsAWindow(first); }))
        << "the first launch showed no window within " << vxtest::TestSeconds() << " s; it wrote:\n"
        << written("first.txt");
    EXPECT_TRUE(written("first.txt").contains("cannot listen on")) << written("first.txt");
    ChildProcess second({VEXTAL_APP_BINARY}, m_environment, errorsOf("second.txt"));
    EXPECT_TRUE(waitFor([&] { return showsAWindow(second); }))
        << "the second launch showed no window by " << vxtest::TestSeconds() << " s; it wrote:\n"
        << written("second.txt");
    EXPECT_TRUE(written("second.txt").contains("opens its own window")) << written("second.txt");
    second.Kill();
    first.Kill();
}

namespace
{
// When the blocked reading is let go.
enum class ReadingRelease
{
    kNever,
    // Right after Ctrl+Q: the reading may return within the end's wait or
    // after it.
    kAsTheQuitBegins,
    // When the application ends its process around the reading: the reading
    // then runs to its end with everything the end released already gone.
    kAsTheProcessEnds
};

struct BlockedReadCase
{
    const char* name;
    ReadingRelease release;

    // The case's name in the test's name.
    friend void PrintTo(const BlockedReadCase& readCase, std::ostream* out) { *out << readCase.name; }
};

// The text in the name of the file whose reads never return.
constexpr const char* kStuckMarker = "never-answers";

// The application run with a library preloaded that makes the reads of one
// file never return, as on a mount that stopped answering
// (tests/preload/StuckReads.cpp). These tests type into its windows: each
// has a display of its own.
class BlockedReadTest : public AppProcessTest
{
protected:
    juce::File File(const std::string& relative) const { return juce::File((m_folder / relative).string()); }

    // The application's environment with the library preloaded; a sanitized
    // application is told to take a library loaded before its runtime.
    std::map<std::string, std::string> StuckEnvironment(ReadingRelease release) const
    {
        std::map<std::string, std::string> environment = m_environment;
        environment["LD_PRELOAD"] = VEXTAL_STUCK_READS_LIBRARY;
        environment["VEXTAL_STUCK_READS"] = kStuckMarker;
        environment["VEXTAL_STUCK_READS_SEEN"] = (m_folder / "seen").string();
        environment["VEXTAL_STUCK_READS_RELEASE"] = (m_folder / "release").string();
        if (release == ReadingRelease::kAsTheProcessEnds)
            environment["VEXTAL_STUCK_READS_RELEASE_AT_EXIT"] = "1";
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] =
            std::string(sanitizer != nullptr && *sanitizer != 0 ? std::string(sanitizer) + ":" : "") +
            "verify_asan_link_order=0";
        return environment;
    }

    // Presses the keys on the window (again every two seconds: a key that
    // comes while the window takes none yet is lost) until done() holds;
    // whether it did within half a minute.
    bool PressUntil(const std::string& window, const std::string& keys,
                    const std::function<bool()>& done) const
    {
        Clock::time_point pressed;
        return SeenWithin(
            [&]
            {
                if (Clock::now() - pressed >= std::chrono::seconds(2))
                {
                    xdrive::Key(window, keys);
                    pressed = Clock::now();
                }
                return done();
            },
            30000);
    }

    // The application started with a song and a file whose reading blocks,
    // once it is reading that file and the Adding Songs window has been
    // closed, cancelling the add: its main window, or empty when it failed
    // (and said why).
    std::string StartWithACancelledReading(ChildProcess& app, const std::string& song,
                                           const std::string& stuck)
    {
        if (!SeenWithin([&] { return File("seen").exists(); }, 60000))
        {
            ADD_FAILURE() << "no read of " << stuck << " blocked (process " << app.Pid() << ")";
            return {};
        }
        const std::string window = xdrive::FindWindow(" - Vextal", 60000);
        const std::string adding = window.empty() ? std::string() : xdrive::OtherWindow(window, 20000);
        if (adding.empty())
        {
            ADD_FAILURE() << "no main window, or no Adding Songs window";
            return {};
        }
        if (!PressUntil(adding, "Escape", [&] { return xdrive::WindowsOfItsProcess(window).size() == 1; }))
        {
            ADD_FAILURE() << "the Adding Songs window stayed";
            return {};
        }
        // The song read before the cancel is in the backup, from which a
        // start after an abnormal end would offer to restore.
        if (!SeenWithin([&] { return BackedUpPaths() == std::vector<std::string>{song}; }, 30000))
        {
            ADD_FAILURE() << "the song read before the cancel was not backed up";
            return {};
        }
        return window;
    }
};

class QuitWithBlockedReadTest : public BlockedReadTest, public testing::WithParamInterface<BlockedReadCase>
{
};

// A launch while such an application quits. (The name ends as the one above,
// which gives each test of both a display of its own: tests/CMakeLists.txt.)
class LaunchDuringQuitWithBlockedReadTest : public BlockedReadTest
{
};
} // namespace

// Quit ends the process within moments, with 0, whatever the reading of the
// cancelled add is doing, and leaves what a normal end leaves: the settings
// written (the host's, the audio device's, the mark of a normal end, so the
// next start offers no recovery), the songlist of the session in the
// backup, the single-instance socket gone and its lock file emptied.
// Nothing the reading uses is freed under it: a reading that returns as the
// quit begins or as the process ends touches nothing freed (the sanitized
// build would report it and abort). Quit used to wait for the reading
// without end, the window left on the screen.
TEST_P(QuitWithBlockedReadTest, QuitEndsAtOnceAsANormalEnd)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool is needed";
    const std::string song = Music("a.wav");
    const std::string stuck = Music(std::string("b ") + kStuckMarker + ".wav");
    const std::string errors = (m_folder / "stderr.txt").string();
    const auto written = [&] { return juce::File(errors).loadFileAsString().toStdString(); };
    ChildProcess app({VEXTAL_APP_BINARY, song, stuck}, StuckEnvironment(GetParam().release), errors);

    // The add reads the song, then blocks in the other file's reading.
    const std::string window = StartWithACancelledReading(app, song, stuck);
    ASSERT_FALSE(window.empty()) << written();

    // The quit has begun once the main window has gone.
    const bool releaseAsTheQuitBegins = GetParam().release == ReadingRelease::kAsTheQuitBegins;
    ASSERT_TRUE(PressUntil(window, "ctrl+q",
                           [&]
                           {
                               if (releaseAsTheQuitBegins)
                                   File("release").create();
                               return xdrive::WindowsOfItsProcess(window).empty();
                           }))
        << "the main window stayed";
    EXPECT_EQ(app.WaitForExit(30000), 0) << written();
    const std::string told = written();
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(told.find(report), std::string::npos) << told;
    if (GetParam().release == ReadingRelease::kAsTheProcessEnds)
    {
        EXPECT_NE(told.find("the reading threads have ended"), std::string::npos) << told;
    }

    CZadPreferences settings;
    ASSERT_TRUE(settings.OpenFile(File("config/Vextal/Vextal.settings")));
    EXPECT_EQ(settings.ReadInteger(CVXApp::kNormallyQuitKey, -1), 1);
    EXPECT_NE(settings.ReadInteger(CVXHost::kPlayerModeKey, -1), -1) << "the host's settings";
    EXPECT_NE(settings.ReadInteger(CVXAudioDeviceManager::kDriverTypeKey, -1), -1) << "the device's settings";
    EXPECT_EQ(BackedUpPaths(), std::vector<std::string>{song});
    EXPECT_FALSE(File("run/Vextal.socket").exists());
    EXPECT_TRUE(File("run/Vextal.lock").existsAsFile());
    EXPECT_EQ(File("run/Vextal.lock").getSize(), 0);
    EXPECT_EQ(Report().first, "0") << "the next start offered to recover";
}

INSTANTIATE_TEST_SUITE_P(
    Readings, QuitWithBlockedReadTest,
    testing::Values(BlockedReadCase{"NeverReturns", ReadingRelease::kNever},
                    BlockedReadCase{"ReturnsAsTheQuitBegins", ReadingRelease::kAsTheQuitBegins},
                    BlockedReadCase{"ReturnsAsTheProcessEnds", ReadingRelease::kAsTheProcessEnds}),
    [](const testing::TestParamInfo<BlockedReadCase>& info) { return std::string(info.param.name); });

// A launch while the running window quits is never told that its files were
// taken: the window stops listening as the quit begins (here the quit then
// waits 2 s for a cancelled add's reading that never returns), so the
// launch finds nobody listening, waits for the window's process to end and
// opens a window of its own with its song. (The window kept acknowledging
// hand-overs through its quit: such a launch ended with 0, and its song was
// never added.)
TEST_F(LaunchDuringQuitWithBlockedReadTest, OpensAWindowOfItsOwn)
{
    if (!xdrive::HaveTools())
        GTEST_SKIP() << "xdotool is needed";
    const std::string song = Music("a.wav");
    const std::string stuck = Music(std::string("b ") + kStuckMarker + ".wav");
    const std::string later = Music("later.wav");
    const std::string errors = (m_folder / "stderr.txt").string();
    const auto written = [](const std::string& path)
    { return juce::File(path).loadFileAsString().toStdString(); };
    ChildProcess app({VEXTAL_APP_BINARY, song, stuck}, StuckEnvironment(ReadingRelease::kNever), errors);
    const std::string window = StartWithACancelledReading(app, song, stuck);
    ASSERT_FALSE(window.empty()) << written(errors);

    ASSERT_TRUE(PressUntil(window, "ctrl+q", [&] { return xdrive::WindowsOfItsProcess(window).empty(); }))
        << "the main window stayed";
    EXPECT_FALSE(File("run/Vextal.socket").exists()) << "still listening once the main window had gone";
    const std::string launchErrors = (m_folder / "launch.txt").string();
    ChildProcess launch({VEXTAL_APP_BINARY, later}, m_environment, launchErrors);
    EXPECT_EQ(app.WaitForExit(30000), 0) << written(errors);

    EXPECT_TRUE(SeenWithin([&] { return BackedUpPaths() == std::vector<std::string>{later}; }, 60000))
        << "backed up:" << PathLines(BackedUpPaths()) << "\nthe launch wrote:\n"
        << written(launchErrors);
    EXPECT_TRUE(SeenWithin(
        [&] {
            return !xdrive::Run("xdotool search --onlyvisible --pid " + std::to_string(launch.Pid())).empty();
        },
        60000))
        << "the launch showed no window of its own";
}
