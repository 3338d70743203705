// The backup songlist: written on a worker from the songs' unchanging copies,
// the newest last; a songlist too large to back up known without building
// it again; a backup that cannot be written told to the user once until one
// is written again.

#include "src/songlist/SonglistBackup.h"

#include "common/file/CPlaylistSong.h"
#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "src/songlist/Action/CVXActionRename.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/WriteFailureReporter.h"

#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/IoCounters.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Vextal::SonglistBackup;
using Vextal::TrackInfo;
using Vextal::WriteFailureReporter;
using Outcome = SonglistBackup::Result::Outcome;

namespace
{
// count songs named tag0, tag1, ..., each of one file: their unchanging
// copies.
SonglistBackup::Songs SongsTagged(int count, const std::string& tag)
{
    SonglistBackup::Songs songs;
    for (int i = 0; i < count; ++i)
    {
        TrackInfo song;
        song.setText(TrackInfo::kSongName, juce::String(tag) + juce::String(i), false);
        song.setText(TrackInfo::kTitle, "A title long enough to make the file realistic", false);
        const juce::String path = "/music/album/" + juce::String(i) + ".wav";
        song.getSong()->CreateNewSection()->CreateNewTrack()->CreateNewFile()->SetFile(
            path.toWideCharPointer(), 0, 441000, 0);
        songs.push_back(song.snapshot());
    }
    return songs;
}

// The song names of a songlist file, in order.
std::vector<std::string> NamesIn(const juce::File& songlist)
{
    std::vector<std::string> names;
    const std::unique_ptr<juce::XmlElement> root = CZJEXmlReader::ParseFile(songlist);
    if (root != nullptr)
        for (const juce::XmlElement* track : root->getChildWithTagNameIterator("Track"))
            names.push_back(track->getChildByName("Name")->getAllSubText().toStdString());
    return names;
}

std::vector<std::string> NamesTagged(int count, const std::string& tag)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(tag + std::to_string(i));
    return names;
}

bool IsReadOnlyError(int error)
{
    return error == EROFS || error == EACCES;
}

class SonglistBackupTest : public testing::Test
{
protected:
    juce::File Target() const { return juce::File((m_folder / "data" / "VextalBackup.vxsl").string()); }

    // Runs the message loop until every job is done and its result told.
    static bool Settle(const SonglistBackup& backup)
    {
        return uitest::PumpUntil([&backup] { return !backup.isBusy(); }, 120000) && uitest::Drain();
    }

    juce::ScopedJuceInitialiser_GUI m_gui;
    songlisttest::TempFolder m_folder;
    std::vector<Outcome> m_told;
    SonglistBackup m_backup{Target(),
                            [this](const SonglistBackup::Result& r) { m_told.push_back(r.outcome); }};
};
} // namespace

// Songs handed over while a long backup is written land after it, the newest
// last (the one in between is dropped); a backup that waits gives up the one
// in progress, which never lands over it.
TEST_F(SonglistBackupTest, TheNewestSongsLandLast)
{
    const SonglistBackup::Songs large = SongsTagged(3000, "a");
    const SonglistBackup::Songs b = SongsTagged(2, "b");
    const SonglistBackup::Songs c = SongsTagged(2, "c");
    m_backup.writeLater(large);
    m_backup.writeLater(b);
    m_backup.writeLater(c);
    ASSERT_TRUE(Settle(m_backup));
    EXPECT_EQ(NamesIn(Target()), NamesTagged(2, "c"));
    ASSERT_FALSE(m_told.empty());
    for (const Outcome outcome : m_told)
        EXPECT_EQ(outcome, Outcome::kWritten);

    m_backup.writeLater(large);
    EXPECT_EQ(m_backup.writeNow(b).outcome, Outcome::kWritten);
    EXPECT_EQ(NamesIn(Target()), NamesTagged(2, "b"));
    ASSERT_TRUE(Settle(m_backup));
    EXPECT_EQ(NamesIn(Target()), NamesTagged(2, "b"));
}

// A songlist too large to back up is found so once: its songs' parts are
// known from then on, and the same songs (one of them changed) are refused
// without building anything, which here would have met a folder that
// refuses the file. Fewer songs are built and written again.
TEST_F(SonglistBackupTest, ATooLargeSonglistIsNotBuiltAgain)
{
    SonglistBackup small(Target(), {}, 16 * 1024);
    SonglistBackup::Songs songs = SongsTagged(40, "a");
    EXPECT_EQ(small.writeNow(songs).outcome, Outcome::kTooLarge);
    EXPECT_FALSE(Target().exists());
    const SonglistBackup::Songs fewer(songs.begin(), songs.begin() + 2);
    {
        vxtest::ReadOnlyFolder readOnly(m_folder / "data");
        if (!readOnly.IsReady())
            GTEST_SKIP() << readOnly.WhyNot();
        songs[0] = SongsTagged(1, "changed")[0];
        EXPECT_EQ(small.writeNow(songs).outcome, Outcome::kTooLarge);
        const SonglistBackup::Result refused = small.writeNow(fewer);
        EXPECT_EQ(refused.outcome, Outcome::kFailed);
        EXPECT_TRUE(IsReadOnlyError(refused.error)) << refused.error;
    }
    EXPECT_EQ(small.writeNow(fewer).outcome, Outcome::kWritten);
    EXPECT_EQ(NamesIn(Target()), NamesTagged(2, "a"));
}

namespace
{
class HostBackupTest : public hosttest::SonglistHostTest
{
protected:
    void SetUp() override
    {
        WriteFailureReporter::reset();
        SonglistHostTest::SetUp();
    }
    void TearDown() override
    {
        SonglistHostTest::TearDown();
        WriteFailureReporter::reset();
    }

    size_t ShownBoxes()
    {
        EXPECT_TRUE(uitest::Drain());
        return m_dialogs->getShownBoxes().size();
    }

    // A host (without its timer) whose backup takes one slice of the songs a
    // turn of the message loop, however few they are.
    void RemakeHostTakingOneSliceATurn()
    {
        DropCommands();
        m_host.reset();
        CVXHost::Services services = Services();
        services.backupSliceMs = 0.0;
        m_host = std::make_unique<CVXHost>(services);
        m_host->stopTimer();
    }
};
} // namespace

// A backup that cannot be written (a read-only data folder) is told to the
// user with the folder and the cause; the next failures are not, until a
// backup has been written and a later one fails. (Failed backups used to be
// silent.)
TEST_F(HostBackupTest, AFailedBackupIsToldOnceUntilOneIsWrittenAgain)
{
    AddSongs(2);
    const std::filesystem::path folder = m_folder / "data";
    std::optional<vxtest::ReadOnlyFolder> readOnly;
    readOnly.emplace(folder);
    if (!readOnly->IsReady())
        GTEST_SKIP() << readOnly->WhyNot();
    EXPECT_FALSE(m_host->BackupProject());
    ASSERT_EQ(ShownBoxes(), 1u);
    const juce::String message = m_dialogs->getShownBoxes()[0].message;
    EXPECT_TRUE(message.contains(juce::String(folder.string()))) << message;
    EXPECT_TRUE(message.contains(WriteFailureReporter::causeOf(EROFS)) ||
                message.contains(WriteFailureReporter::causeOf(EACCES)))
        << message;
    EXPECT_FALSE(m_host->BackupProject());
    EXPECT_EQ(ShownBoxes(), 1u);

    readOnly.reset();
    EXPECT_TRUE(m_host->BackupProject());
    EXPECT_EQ(ShownBoxes(), 1u);
    readOnly.emplace(folder);
    EXPECT_FALSE(m_host->BackupProject());
    EXPECT_EQ(ShownBoxes(), 2u);
}

// A backup whose songs are taken a few per turn follows the songlist: songs
// moved between two turns land in their new order, and a song renamed after
// it was taken, with a backup asked for again, lands renamed in the backup
// that follows.
TEST_F(HostBackupTest, ABackupTakenOverSeveralTurnsFollowsTheSonglist)
{
    RemakeHostTakingOneSliceATurn();
    AddSongs(20);
    std::vector<std::string> expected = NamesTagged(20, "s");
    const juce::File backup = m_host->GetBackupSonglistFile();
    // The later turns, as the message loop would run them, until the songs
    // are handed over (each takes a few of the 20).
    const auto finish = [this]
    {
        for (int turn = 0; turn < 20; ++turn)
            if (m_host->ContinueBackupInBackground())
                return true;
        return false;
    };

    juce::SparseSet<int> first;
    first.addRange({0, 1});
    ASSERT_FALSE(m_host->BackupProjectInBackground());
    ASSERT_TRUE(m_host->PermutateTracks(first, 20));
    std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    ASSERT_TRUE(finish());
    ASSERT_TRUE(uitest::PumpUntil([&] { return NamesIn(backup) == expected; }, 60000));

    ASSERT_FALSE(m_host->BackupProjectInBackground());
    m_host->GetSong(0)->setText(TrackInfo::kSongName, "renamed", true);
    expected[0] = "renamed";
    ASSERT_FALSE(m_host->BackupProjectInBackground());
    ASSERT_TRUE(finish());
    EXPECT_TRUE(uitest::PumpUntil([&] { return NamesIn(backup) == expected; }, 60000));
}

// The backup the undo stack asks for after an edit is written by the worker:
// the edit reaches the backup file.
TEST_F(HostBackupTest, AnEditReachesTheBackupThroughTheWorker)
{
    DropCommands();
    Vextal::CommandManager commands(*m_host);
    AddSongs(2);
    ASSERT_TRUE(commands.stackActionInUndoList(
        new CVXActionRename(*m_host, 1, TrackInfo::kSongName, "renamed", true), true, "Rename"));
    const juce::File backup = m_host->GetBackupSonglistFile();
    EXPECT_TRUE(uitest::PumpUntil(
        [&backup] {
            return NamesIn(backup) == std::vector<std::string>{"s0", "renamed"};
        },
        60000));
    EXPECT_EQ(ShownBoxes(), 0u);
}

// The backup after an edit is written off the message thread: from the edit
// until the backup file shows it, the message thread (which runs every turn
// of the loop meanwhile) writes fewer bytes than the file holds. Written on
// the message thread, a long songlist's backup would hold up the window.
TEST_F(HostBackupTest, TheMessageThreadWritesNoneOfTheBackup)
{
    DropCommands();
    Vextal::CommandManager commands(*m_host);
    AddSongs(100);
    const int64_t before = vxtest::ThreadBytesWritten();
    if (before < 0)
        GTEST_SKIP() << "the kernel keeps no I/O accounting per thread here";
    ASSERT_TRUE(commands.stackActionInUndoList(
        new CVXActionRename(*m_host, 1, TrackInfo::kSongName, "renamed", true), true, "Rename"));
    const juce::File backup = m_host->GetBackupSonglistFile();
    ASSERT_TRUE(uitest::PumpUntil(
        [&backup]
        {
            const std::vector<std::string> names = NamesIn(backup);
            return names.size() == 100 && names[1] == "renamed";
        },
        60000));
    EXPECT_LT(vxtest::ThreadBytesWritten() - before, backup.getSize()) << "bytes the message thread wrote";
}

namespace
{
// The undo stack as the application has it, telling whether the backup file
// showed the edit when a turn of its backup timer returned.
class WatchedCommands : public Vextal::CommandManager
{
public:
    WatchedCommands(CVXHost& host, std::function<bool()> edited)
        : Vextal::CommandManager(host), m_edited(std::move(edited))
    {
    }

    void timerCallback() override
    {
        Vextal::CommandManager::timerCallback();
        // The timer stops once it has asked for the backup.
        if (!isTimerRunning())
            backupTurns.push_back(m_edited());
    }

    // Per turn that asked for the backup: whether the file showed the edit
    // as the turn returned.
    std::vector<bool> backupTurns;

private:
    std::function<bool()> m_edited;
};
} // namespace

// The turn of the message loop that asks for the backup after an edit
// returns before the backup is written: the songs are taken over the turns
// that follow (one slice each) and written by the worker. A backup written
// in that turn, which waits for the worker, would hold up the window as long.
TEST_F(HostBackupTest, TheBackupTurnReturnsBeforeTheBackupIsWritten)
{
    RemakeHostTakingOneSliceATurn();
    AddSongs(100);
    const juce::File backup = m_host->GetBackupSonglistFile();
    const auto edited = [&backup]
    {
        const std::vector<std::string> names = NamesIn(backup);
        return names.size() == 100 && names[1] == "renamed";
    };
    WatchedCommands commands(*m_host, edited);
    ASSERT_TRUE(commands.stackActionInUndoList(
        new CVXActionRename(*m_host, 1, TrackInfo::kSongName, "renamed", true), true, "Rename"));
    ASSERT_TRUE(uitest::PumpUntil([&commands] { return !commands.backupTurns.empty(); }, 60000));
    EXPECT_EQ(commands.backupTurns, std::vector<bool>{false});
    EXPECT_TRUE(uitest::PumpUntil(edited, 60000));
}
