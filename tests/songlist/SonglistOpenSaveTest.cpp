#include "src/songlist/AddSongAction.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/ScriptedDialogPresenter.h"
#include "src/songlist/SonglistFile.h"

#include "library/util/CTextUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/HostTestSupport.h"
#include "tests/support/LongPaths.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScopedSingletonInstance.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace hosttest;
using Vextal::CommandManager;
using Vextal::TrackInfo;

namespace
{
// An edit that changes nothing but the history.
class NoteAction : public juce::UndoableAction
{
public:
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// The host with its undo stack, scripted dialogs and the interface's texts.
class SonglistOpenSaveTest : public SonglistHostTest
{
protected:
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_host->GetNumSongs(); ++i)
            names.push_back(m_host->GetSong(i)->getText(TrackInfo::kSongName).toStdString());
        return names;
    }
    void Edit() { m_commands->stackActionInUndoList(new NoteAction(), true, "Edit"); }
    juce::File File(const std::string& name) const { return juce::File((m_folder / name).string()); }
    juce::String LastBoxMessage() { return m_dialogs->getShownBoxes().back().message; }

    // What a song shows and reads from: its texts, whether its files were
    // found, their paths and its picture's, each path with from (at its
    // start) put as to.
    struct SongState
    {
        std::vector<std::string> texts;
        bool present = false;
        std::vector<std::string> paths;

        bool operator==(const SongState& other) const
        {
            return texts == other.texts && present == other.present && paths == other.paths;
        }
        // Its control characters escaped.
        friend void PrintTo(const SongState& state, std::ostream* out)
        {
            *out << "texts " << testing::PrintToString(state.texts)
                 << (state.present ? ", found" : ", missing") << ", paths "
                 << testing::PrintToString(state.paths);
        }
    };
    std::vector<SongState> States(const std::string& from = {}, const std::string& to = {}) const
    {
        const auto moved = [&](const juce::String& path)
        {
            const std::string bytes = path.toStdString();
            return !from.empty() && bytes.rfind(from, 0) == 0 ? to + bytes.substr(from.size()) : bytes;
        };
        std::vector<SongState> states;
        for (int i = 0; i < m_host->GetNumSongs(); ++i)
        {
            const TrackInfo* song = m_host->GetSong(i);
            SongState state;
            for (int t = 0; t < TrackInfo::kNumTexts; ++t)
                state.texts.push_back(song->getText(t).toStdString());
            state.present = song->isPresent();
            juce::Array<CPlaylistFile*> files;
            song->getAllFiles(files);
            for (const CPlaylistFile* file : files)
                state.paths.push_back(moved(juce::String(file->GetFilePath())));
            state.paths.push_back(moved(song->getAttachedPictureFilePath()));
            states.push_back(state);
        }
        return states;
    }
};
} // namespace

// Save names an untitled songlist through the chooser and clears its modified
// state; opening it again replaces the songs, makes the first current and
// leaves a byte copy of the file as the backup.
TEST_F(SonglistOpenSaveTest, SaveThenOpenRoundTrip)
{
    AddSongs(3);
    Edit();
    ASSERT_TRUE(m_host->isVXSLChanged());
    const juce::File list = File("mine.vxsl");
    m_dialogs->chooseNext({list});
    ASSERT_TRUE(m_host->SaveProject(false));
    EXPECT_EQ(m_host->GetSonglistFile(), list);
    EXPECT_FALSE(m_host->isVXSLChanged());
    EXPECT_EQ(m_host->GetRecentSonglists()[0], list.getFullPathName());

    AddSongs(1);
    Edit();
    m_dialogs->answerNextBox(2); // don't save
    ASSERT_TRUE(m_host->OpenProject(list, true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1", "s2"}));
    EXPECT_EQ(m_host->GetCurPlayTrack(0), 0);
    EXPECT_FALSE(m_host->isVXSLChanged());
    EXPECT_FALSE(m_commands->canUndo());
    EXPECT_TRUE(m_host->GetBackupSonglistFile().hasIdenticalContentTo(list));
    EXPECT_TRUE(m_listener.Saw("count 3"));
}

// Songs at every length of path the system allows, saved in a songlist
// whose own path is the longest the system allows, in another branch of deep
// folders (the relative paths then climb out of it and down again, longer
// than any full path), open again with every song and its picture found at
// its whole path: by its relative path after the whole tree has moved.
TEST_F(SonglistOpenSaveTest, SongsAndSonglistsAtTheLongestPathsOpenAgain)
{
    const std::filesystem::path tree = m_folder / "a";
    std::vector<std::filesystem::path> inTree;
    for (const vxtest::PathLength& length : vxtest::PathLengthsToTry())
    {
        const std::filesystem::path base = tree / ("s" + std::to_string(inTree.size()));
        std::filesystem::create_directories(base);
        const std::filesystem::path path = vxtest::MakeDeepPath(base, length, ".wav");
        ASSERT_EQ(path.string().size(), length.pathBytes);
        ASSERT_TRUE(songlisttest::WriteRampFile(path, "wav", 2205, 44100, 2, 1));
        TrackInfo* song = AddSong(path);
        ASSERT_NE(song, nullptr) << length;
        // Each song's picture beside it, at a path of the same length.
        const std::filesystem::path picture =
            path.parent_path() / vxtest::NameOfBytes(length.nameBytes, ".png");
        rifftest::WriteBytes(picture, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
        song->setAttachedPictureFilePath(juce::String(picture.string()), false);
        inTree.push_back(std::filesystem::relative(path, tree));
    }
    std::filesystem::create_directories(tree / "l");
    const std::filesystem::path list =
        vxtest::MakeDeepPath(tree / "l", {vxtest::kMaxPathBytes, 0}, ".vxsl", 'l');
    ASSERT_EQ(list.string().size(), vxtest::kMaxPathBytes);
    m_dialogs->chooseNext({juce::File(list.string())});
    ASSERT_TRUE(m_host->SaveProject(false));
    EXPECT_EQ(m_host->GetSonglistFile().getFullPathName().toStdString(), list.string());

    // The same lengths under another name.
    const std::filesystem::path moved = m_folder / "b";
    std::filesystem::rename(tree, moved);
    const std::filesystem::path movedList = moved / std::filesystem::relative(list, tree);
    ASSERT_TRUE(m_host->OpenProject(juce::File(movedList.string()), true));
    ASSERT_EQ(m_host->GetNumSongs(), static_cast<int>(inTree.size()));
    for (int i = 0; i < m_host->GetNumSongs(); ++i)
    {
        SCOPED_TRACE(inTree[static_cast<size_t>(i)].string().size());
        const TrackInfo* song = m_host->GetSong(i);
        EXPECT_TRUE(song->isPresent());
        juce::Array<CPlaylistFile*> files;
        song->getAllFiles(files);
        ASSERT_EQ(files.size(), 1);
        const std::filesystem::path path = moved / inTree[static_cast<size_t>(i)];
        EXPECT_EQ(juce::String(files[0]->GetFilePath()).toStdString(), path.string());
        EXPECT_EQ(song->getAttachedPictureFilePath().toStdString(),
                  (path.parent_path() / (path.stem().string() + ".png")).string());
    }
}

// Songs whose file and folder names hold carriage returns and line feeds,
// added from their folder and saved in a songlist of such a name in such a
// folder, open again found, with every text and picture path as it was:
// where it was saved, from the backup, and by their relative paths once the
// whole tree has moved. (A carriage return was read back as a line feed, so
// that every such song was missing, and a text of white space alone came
// back empty.)
TEST_F(SonglistOpenSaveTest, NamesAndTextsWithCarriageReturnsOpenAgain)
{
    const std::filesystem::path tree = m_folder / "tree";
    const std::filesystem::path folder = tree / "in\rside\r\n";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a\rb", "crlf\r\n", "lf\n", "\r", "\r\n"})
    {
        ASSERT_TRUE(
            songlisttest::WriteRampFile(folder / (std::string(name) + ".wav"), "wav", 441, 44100, 2, 1));
        rifftest::WriteBytes(folder / (std::string(name) + ".png"),
                             {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
    }
    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(juce::String(folder.string()))), true, "Add"));
    ASSERT_EQ(m_host->GetNumSongs(), 5);
    const juce::String texts[] = {"t\r",     "\r\n", " ", "a\r\nb", juce::String::charToString(0x3000),
                                  "\r\r\n\n"};
    for (int i = 0; i < m_host->GetNumSongs(); ++i)
    {
        TrackInfo* song = m_host->GetSong(i);
        for (int t = TrackInfo::kTitle; t <= TrackInfo::kLocation; ++t)
            song->setText(t, texts[(i + t) % 6], false);
        const juce::String path(
            song->getSong()->GetSectionPtr(0)->GetTrackPtr(0)->GetFilePtr(0)->GetFilePath());
        song->setAttachedPictureFilePath(path.upToLastOccurrenceOf(".", false, false) + ".png", false);
    }
    const std::vector<SongState> before = States();
    ASSERT_TRUE(before[0].present);

    std::filesystem::create_directories(tree / "lists\r");
    const juce::File list((tree / "lists\r" / "list\r\n.vxsl").string());
    m_dialogs->chooseNext({list});
    ASSERT_TRUE(m_host->SaveProject(false));
    ASSERT_TRUE(m_host->BackupProject());
    const juce::File backup = m_host->GetBackupSonglistFile();
    for (const juce::File& saved : {list, backup})
    {
        SCOPED_TRACE(saved.getFullPathName());
        m_dialogs->answerNextBox(2); // don't save
        ASSERT_TRUE(m_host->OpenProject(saved, true));
        EXPECT_EQ(States(), before);
    }

    const std::filesystem::path moved = m_folder / "moved\r";
    std::filesystem::rename(tree, moved);
    ASSERT_TRUE(m_host->OpenProject(juce::File((moved / "lists\r" / "list\r\n.vxsl").string()), true));
    EXPECT_EQ(States(moved.string(), tree.string()), before);
}

// Opening a file that is no songlist keeps the songs, their undo history and
// the songlist's name, and says why; a missing file says so.
TEST_F(SonglistOpenSaveTest, InvalidFileKeepsEverything)
{
    AddSongs(2);
    m_dialogs->chooseNext({File("kept.vxsl")});
    ASSERT_TRUE(m_host->SaveProject(true));
    Edit();
    File("bad.vxsl").replaceWithText("<VextalProject version=\"9\"><Track/></VextalProject>");
    m_dialogs->answerNextBox(2); // don't save
    EXPECT_FALSE(m_host->OpenProject(File("bad.vxsl"), true));
    EXPECT_EQ(LastBoxMessage(), CZJEResource::GetText("Songlist_NewerVersion"));
    File("bad.vxsl").replaceWithText("no xml");
    m_dialogs->answerNextBox(2);
    EXPECT_FALSE(m_host->OpenProject(File("bad.vxsl"), true));
    EXPECT_EQ(LastBoxMessage(), CZJEResource::GetText("Songlist_Invalid"));
    EXPECT_FALSE(m_host->OpenProject(File("missing.vxsl"), false));
    EXPECT_EQ(LastBoxMessage(), CZJEResource::GetText("Songlist_FileNotFound"));

    EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1"}));
    EXPECT_TRUE(m_commands->canUndo());
    EXPECT_TRUE(m_host->isVXSLChanged());
    EXPECT_EQ(m_host->GetSonglistFile(), File("kept.vxsl"));
}

// A songlist path that names no file because a name in it is not UTF-8
// (the framework shows the stray bytes of such a name as U+FFFD, as in the
// path a first start takes from its command line) is told as an add tells
// such a name, and so is a path longer than the system opens, each with the
// path, its stray bytes as "?"; only a path under which nothing is, is told
// as not found. A file whose name truly holds U+FFFD opens. (Every such path
// was told as not found.)
TEST_F(SonglistOpenSaveTest, APathThatNamesNoFileIsToldWithItsCause)
{
    AddSongs(1);
    const juce::File saved = File("saved.vxsl");
    m_dialogs->chooseNext({saved});
    ASSERT_TRUE(m_host->SaveProject(true));
    std::filesystem::create_directories(m_folder / "d\xE9");
    for (const char* copy : {"l\xE9.vxsl", "d\xE9/list.vxsl", "u\xEF\xBF\xBD.vxsl"})
        std::filesystem::copy_file(saved.getFullPathName().toStdString(), m_folder / copy);
    const auto shown = [this](const std::string& name)
    {
        const std::string bytes = (m_folder / name).string();
        return juce::String::fromUTF8(CTextUtil::ReplaceInvalidUTF8(bytes.data(), bytes.size()).c_str());
    };
    std::string deep = (m_folder / "deep").string();
    while (deep.size() <= vxtest::kMaxPathBytes)
        deep += "/folder";
    deep += "/list.vxsl";
    const struct
    {
        const char* name;
        juce::String path;
        const char* why;
    } cases[] = {
        {"a name not UTF-8", shown("l\xE9.vxsl"), "Songlist_NameNotReadable"},
        {"in a folder not UTF-8", shown("d\xE9/list.vxsl"), "Songlist_NameNotReadable"},
        {"a path too long", juce::String::fromUTF8(deep.c_str()), "Songlist_PathTooLong"},
        {"missing", File("missing.vxsl").getFullPathName(), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(m_host->OpenProject(juce::File(c.path), true));
        const Vextal::DialogBox& box = m_dialogs->getShownBoxes().back();
        if (c.why == nullptr)
        {
            EXPECT_EQ(box.message, CZJEResource::GetText("Songlist_FileNotFound"));
            continue;
        }
        EXPECT_EQ(box.message, CZJEResource::GetText("Songlist_CannotOpen"));
        EXPECT_EQ(box.detail, c.path.replaceCharacter(0xFFFD, '?') + ": " + CZJEResource::GetText(c.why));
    }
    EXPECT_EQ(m_host->GetSonglistFile(), saved);
    EXPECT_TRUE(m_host->OpenProject(File("u\xEF\xBF\xBD.vxsl"), true));
}

// Cancel in the save question keeps everything; a songlist with two songs
// of one name opens with the second renamed.
TEST_F(SonglistOpenSaveTest, CancelKeepsTheSonglistAndDuplicateNamesAreMadeUnique)
{
    AddSongs(2);
    std::vector<const TrackInfo*> twice = {m_host->GetSong(0), m_host->GetSong(0)};
    ASSERT_TRUE(Vextal::SonglistFile::write(twice, File("twice.vxsl")));
    Edit();
    m_dialogs->answerNextBox(0); // cancel
    EXPECT_FALSE(m_host->OpenProject(File("twice.vxsl"), true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1"}));

    m_dialogs->answerNextBox(2);
    ASSERT_TRUE(m_host->OpenProject(File("twice.vxsl"), true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s0.1"}));
}

// A save that fails (a read-only folder) says so with the path and, when the
// user gives up, leaves the songlist modified, unnamed and the old file
// untouched.
TEST_F(SonglistOpenSaveTest, FailedSaveKeepsTheSonglistModified)
{
    vxtest::ReadOnlyFolder readOnly(m_folder / "ro");
    if (!readOnly.IsReady())
        GTEST_SKIP() << readOnly.WhyNot();
    AddSongs(2);
    Edit();
    const juce::File target = File("ro/list.vxsl");
    m_dialogs->chooseNext({target});
    m_dialogs->answerNextBox(0); // cancel in "cannot save"
    EXPECT_FALSE(m_host->SaveProject(false));
    ASSERT_FALSE(m_dialogs->getShownBoxes().empty());
    EXPECT_TRUE(LastBoxMessage().contains(target.getFullPathName()));
    EXPECT_TRUE(m_host->isVXSLChanged());
    EXPECT_EQ(m_host->GetSonglistFile(), juce::File());
    EXPECT_FALSE(target.exists());

    // Saving somewhere else from the same question succeeds.
    m_dialogs->chooseNext({target});
    m_dialogs->answerNextBox(1);
    m_dialogs->chooseNext({File("elsewhere.vxsl")});
    EXPECT_TRUE(m_host->SaveProject(false));
    EXPECT_EQ(m_host->GetSonglistFile(), File("elsewhere.vxsl"));
    EXPECT_FALSE(m_host->isVXSLChanged());
}

// The backup is written only when there are songs; the last songlist opens
// untitled, so the next save asks for a name.
TEST_F(SonglistOpenSaveTest, BackupAndLastSonglist)
{
    const juce::File backup = m_host->GetBackupSonglistFile();
    EXPECT_FALSE(m_host->BackupProject());
    EXPECT_FALSE(backup.exists());
    AddSongs(2);
    ASSERT_TRUE(m_host->BackupProject());
    ASSERT_TRUE(backup.existsAsFile());

    // The next run: the backup becomes the last songlist.
    DropCommands();
    MakeHost();
    MakeCommands();
    ASSERT_TRUE(m_host->GetLastSonglistFile().existsAsFile());
    ASSERT_TRUE(m_host->OpenLastProject());
    EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1"}));
    EXPECT_EQ(m_host->GetSonglistFile(), juce::File());
    m_dialogs->cancelNextChooser();
    EXPECT_FALSE(m_host->SaveProject(false));
    EXPECT_EQ(m_dialogs->getShownChoosers().size(), 1u);

    // Shutting down with no songs leaves the older backup in place.
    m_host->RemoveTrack(1, true, true);
    m_host->RemoveTrack(0, true, true);
    const juce::String before = backup.loadFileAsString();
    m_scoped.reset();
    m_commands.reset();
    m_host.reset();
    EXPECT_EQ(backup.loadFileAsString(), before);
}

// The previous run left a songlist to restore only when its backup reads as
// a songlist with songs. A run killed before any backup leaves none, and
// neither do an empty file, a folder, a file that is no songlist or a
// songlist without songs, in its place.
TEST_F(SonglistOpenSaveTest, OnlyABackupWithSongsIsASonglistToRestore)
{
    const juce::File backup = m_host->GetBackupSonglistFile();
    AddSongs(1);
    ASSERT_TRUE(m_host->BackupProject());
    const juce::String withSongs = backup.loadFileAsString();
    m_host->RemoveTrack(0, true, true);
    struct Case
    {
        const char* what;
        // The backup's bytes; none for no file.
        std::optional<std::string> text;
        bool folder;
        bool expected;
    };
    const Case cases[] = {
        {"no backup", std::nullopt, false, false},
        {"an empty file", "", false, false},
        {"a folder", std::nullopt, true, false},
        {"no songlist", "<?xml version=\"1.0\"?><html>songs</html>", false, false},
        {"no songs", Vextal::SonglistFile::documentText({}, backup), false, false},
        {"a song", withSongs.toStdString(), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = backup.getFullPathName().toStdString();
        std::filesystem::remove_all(path);
        if (c.text)
            std::ofstream(path, std::ios::binary) << *c.text;
        if (c.folder)
        {
            ASSERT_TRUE(backup.createDirectory());
        }
        DropCommands();
        MakeHost();
        MakeCommands();
        EXPECT_EQ(m_host->HasLastProject(), c.expected);
    }
}

// The backup and the last songlist never gain permissions over the starts:
// new ones take the umask (tried with 077), a replaced one keeps its bits,
// and one made read-only becomes writable for its owner alone.
TEST_F(SonglistOpenSaveTest, BackupFilesNeverGainPermissions)
{
    const ScopedUmask umask(077);
    const auto restart = [this]
    {
        m_scoped.reset();
        m_commands.reset();
        MakeHost();
        m_commands = std::make_unique<CommandManager>(*m_host, [this] { m_host->BackupProject(); });
        m_scoped = std::make_unique<ScopedSingletonInstance<CommandManager>>(m_commands.get());
    };
    const auto modeOf = [](const juce::File& file)
    {
        struct stat st;
        return ::stat(file.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    AddSongs(1);
    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE(start);
        ASSERT_TRUE(m_host->BackupProject());
        EXPECT_EQ(modeOf(m_host->GetBackupSonglistFile()), 0600u);
        restart();
        EXPECT_EQ(modeOf(m_host->GetLastSonglistFile()), 0600u);
        AddSongs(1);
    }

    ASSERT_EQ(::chmod(m_host->GetBackupSonglistFile().getFullPathName().toRawUTF8(), 0440), 0);
    restart();
    AddSongs(1);
    ASSERT_TRUE(m_host->BackupProject());
    EXPECT_EQ(modeOf(m_host->GetBackupSonglistFile()), 0640u);
}

// Adding songs from a folder: in path order, the first becomes current when
// the songlist was empty, the added songs are selected; undo takes out
// exactly those songs and redo puts the same records back without reading a
// file; a name already taken is made unique.
TEST_F(SonglistOpenSaveTest, AddSongsWithUndoAndRedo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::filesystem::create_directories(m_folder / "dir/sub");
    WriteSong("dir/b.wav", 441);
    WriteSong("dir/A.wav", 441);
    WriteSong("dir/sub/c.wav", 441);
    File("dir/junk.wav").replaceWithText("x");
    auto* action = new Vextal::AddSongAction(*m_host, juce::StringArray(File("dir").getFullPathName()));
    ASSERT_TRUE(m_commands->stackActionInUndoList(action, true, "Add"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(action->getNumFailedPaths(), 1);
    EXPECT_EQ(m_host->GetCurPlayTrack(0), 0);
    EXPECT_EQ(m_host->GetSelection().size(), 3);
    EXPECT_TRUE(m_host->isVXSLChanged());
    EXPECT_EQ(m_host->GetListeners().size(), 1u) << "the listeners are back";

    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(File("dir/b.wav").getFullPathName()), 1), true,
        "Add"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "b.1", "b", "c"}));
    const TrackInfo* added = m_host->GetSong(1);

    ASSERT_TRUE(m_commands->undo());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "b", "c"}));
    std::filesystem::remove_all(m_folder / "dir");
    ASSERT_TRUE(m_commands->redo());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "b.1", "b", "c"}));
    EXPECT_EQ(m_host->GetSong(1), added) << "the same record, no file read";
    ASSERT_TRUE(m_commands->undo());
    ASSERT_TRUE(m_commands->undo());
    EXPECT_EQ(m_host->GetNumSongs(), 0);

    // Nothing to add: the action is not kept.
    EXPECT_FALSE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(File("nothing.wav").getFullPathName())), true,
        "Add"));
}
