// The songlist file operations of the host: open, save, save as, the backup
// songlist written after edits and at shutdown, and the last songlist (the
// backup the previous run left). Every write goes through the atomic-write
// path, so a failed or interrupted write leaves the old file whole.

#include "src/songlist/CVXHost.h"

#include "common/dsp/CAudioFilePlayer.h"
#include "common/file/CSongRead.h"
#include "library/util/CCheckUtil.h"
#include "library/util/CRegularFile.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/AddSongWorker.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/HostListenersTakenOff.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/VXSLReader.h"
#include "src/songlist/WriteFailureReporter.h"

#include <limits>
#include <optional>

using Vextal::TrackInfo;

namespace
{
void ShowError(const juce::String& message)
{
    Vextal::DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          CZJEResource::GetText("Common_ErrorDialogTitle"), message);
}

// Tells why a songlist path names no file to read: as an add tells a path
// that no file can be opened by (its name is not UTF-8, it is too long),
// else that the file was not found. A name's stray bytes, U+FFFD in the
// path, show as "?", as the add shows them.
void TellNotFound(const juce::File& file)
{
    using Reason = Vextal::AddSongWorker::FailReason;
    const juce::String path = file.getFullPathName();
    const std::optional<Reason> reason =
        file == juce::File() ? std::nullopt : Vextal::AddSongWorker::unopenableReason(path);
    if (!reason)
    {
        ShowError(CZJEResource::GetText("Songlist_FileNotFound"));
        return;
    }
    const char* why = *reason == Reason::kPathTooLong ? "Songlist_PathTooLong" : "Songlist_NameNotReadable";
    Vextal::DialogManager::showMessageBox(
        juce::MessageBoxIconType::WarningIcon, CZJEResource::GetText("Common_ErrorDialogTitle"),
        CZJEResource::GetText("Songlist_CannotOpen"), {},
        Vextal::DialogManager::withArguments(CZJEResource::GetText("Songlist_CannotAddLine"),
                                             path.replaceCharacter(0xFFFD, '?'), CZJEResource::GetText(why)));
}

bool WriteSonglist(const std::vector<std::unique_ptr<TrackInfo>>& songs, const juce::File& file,
                   bool* tooLarge)
{
    std::vector<const TrackInfo*> records;
    records.reserve(songs.size());
    for (const auto& song : songs)
        records.push_back(song.get());
    return Vextal::SonglistFile::write(records, file, tooLarge);
}
} // namespace

bool CVXHost::isReadyToOpen()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (m_songs.empty() || !isVXSLChanged())
        return true;
    const int answer = Vextal::DialogManager::showYesNoCancelBox(
        juce::MessageBoxIconType::QuestionIcon, CZJEResource::GetText("Common_ConfirmationDialogTitle"),
        CZJEResource::GetText("Songlist_SaveBeforeOpening"), CZJEResource::GetText("Button_Save"),
        CZJEResource::GetText("Button_DontSave"), CZJEResource::GetText("Button_Cancel"));
    if (answer == 1)
        return SaveProject(false);
    return answer == 2;
}

bool CVXHost::OpenProject(const juce::File& file, bool interactive)
{
    VX_ASSERT_MESSAGE_THREAD();
    if (interactive && !isReadyToOpen())
        return false;
    juce::File chosen = file;
    if (chosen == juce::File() && interactive)
    {
        juce::String path;
        if (!Vextal::DialogManager::browseToOpen(path, Vextal::DialogManager::kSonglistFile))
            return false;
        chosen = juce::File(path);
    }
    const bool opened = openProjectInternal(chosen, interactive);
    if (opened && interactive)
        SetVXSLPath(chosen);
    return opened;
}

bool CVXHost::OpenLastProject()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (!isReadyToOpen() || !openProjectInternal(m_lastSonglistFile, true))
        return false;
    // The restored songlist is untitled: it is saved under a new name.
    SetVXSLPath(juce::File());
    return true;
}

bool CVXHost::HasLastProject() const
{
    VX_ASSERT_MESSAGE_THREAD();
    const juce::String path = m_lastSonglistFile.getFullPathName();
    return m_lastSonglistFile != juce::File() && CRegularFile::IsRegular(path.toStdString()) &&
           Vextal::VXSLReader(path).getNumSongs() > 0;
}

bool CVXHost::openProjectInternal(const juce::File& file, bool interactive)
{
    // Only a regular file is read as a songlist: a FIFO or a device under its
    // name is not found.
    if (file == juce::File() || !CRegularFile::IsRegular(file.getFullPathName().toStdString()))
    {
        TellNotFound(file);
        return false;
    }
    Vextal::VXSLReader reader(file.getFullPathName());
    if (!reader.isReady())
    {
        // A valid songlist without songs has no error to show.
        if (interactive && reader.getErrorMessage().isNotEmpty())
            ShowError(reader.getErrorMessage());
        return false;
    }
    if (interactive)
        RemoveAllSongs();
    {
        // The listeners learn the new songs once, below.
        const HostListenersTakenOff quiet(*this);
        while (reader.isReady())
        {
            std::unique_ptr<TrackInfo> song = reader.next();
            song->setText(TrackInfo::kSongName, SongNameChecker(song->getText(TrackInfo::kSongName)), true);
            InsertTrack(GetNumSongs(), std::move(song));
        }
    }
    if (interactive)
        SetCurPlayTrack(0, true, false);
    CallBackNumTracksChanged();
    // In turn with the backups still being written, which it replaces.
    if (file != m_backupSonglistFile && m_backup != nullptr)
        TellBackupResult(m_backup->copyNow(file));
    return true;
}

void CVXHost::RemoveAllSongs()
{
    StopPlayback();
    EjectCurrentSong();
    SetSelectedSongs(juce::SparseSet<int>(), false);
    {
        const HostListenersTakenOff quiet(*this);
        while (!m_songs.empty())
            RemoveTrack(GetNumSongs() - 1, false, false);
    }
    if (CVXHostUndoHistory* history = GetUndoHistory())
        history->forgetHistoryAsSaved();
    else
        setVXSLChanged(false);
}

bool CVXHost::SaveProject(bool saveAs)
{
    VX_ASSERT_MESSAGE_THREAD();
    juce::File target = m_songlistFile;
    if (saveAs || target == juce::File())
    {
        juce::String path;
        if (!Vextal::DialogManager::browseToSave(path, true))
            return false;
        target = juce::File(path);
    }
    bool tooLarge = false;
    bool saved = WriteSonglist(m_songs, target, &tooLarge);
    // Another place would not make it smaller: the songlist stays as it is.
    if (tooLarge)
    {
        ShowError(CZJEResource::GetText("Songlist_TooLarge")
                      .replace("%1", juce::String(Vextal::SonglistFile::kMaxFileBytes / (1024 * 1024))));
        return false;
    }
    while (!saved)
    {
        const bool again = Vextal::DialogManager::showOkCancelBox(
            juce::MessageBoxIconType::WarningIcon, CZJEResource::GetText("Common_ErrorDialogTitle"),
            CZJEResource::GetText("Songlist_CannotSave").replace("%1", target.getFullPathName()),
            CZJEResource::GetText("Button_Save"), CZJEResource::GetText("Button_Cancel"));
        juce::String path;
        if (!again || !Vextal::DialogManager::browseToSave(path, true))
            return false;
        target = juce::File(path);
        saved = saveProjectInternal(target);
    }
    SetVXSLPath(target);
    if (CVXHostUndoHistory* history = GetUndoHistory())
        history->markSaved();
    else
        setVXSLChanged(false);
    return true;
}

bool CVXHost::saveProjectInternal(const juce::File& file)
{
    return WriteSonglist(m_songs, file, nullptr);
}

bool CVXHost::BackupProject()
{
    VX_ASSERT_MESSAGE_THREAD();
    // Newer than a backup whose songs are being taken, which it replaces.
    m_backupBuild.reset();
    if (m_songs.empty() || m_backup == nullptr)
        return false;
    m_backupBuild.emplace();
    TakeBackupSongs(std::numeric_limits<double>::infinity());
    Vextal::SonglistBackup::Songs songs = std::move(m_backupBuild->songs);
    m_backupBuild.reset();
    const Vextal::SonglistBackup::Result result = m_backup->writeNow(std::move(songs));
    TellBackupResult(result);
    return result.outcome == Vextal::SonglistBackup::Result::Outcome::kWritten;
}

bool CVXHost::BackupProjectInBackground()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (m_backupBuild)
        m_backupBuild->again = true;
    else
        m_backupBuild.emplace();
    return ContinueBackupInBackground();
}

bool CVXHost::ContinueBackupInBackground()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (!m_backupBuild)
        return false;
    if (m_songs.empty() || m_backup == nullptr)
    {
        m_backupBuild.reset();
        return false;
    }
    if (!TakeBackupSongs(m_services.backupSliceMs))
    {
        PostBackupMessage();
        return false;
    }
    m_backup->writeLater(std::move(m_backupBuild->songs));
    const bool again = m_backupBuild->again;
    m_backupBuild.reset();
    if (again)
    {
        m_backupBuild.emplace();
        PostBackupMessage();
    }
    return true;
}

bool CVXHost::TakeBackupSongs(double budgetMs)
{
    // The clock is read every few songs: taking a song costs well under a
    // microsecond, copying one a few.
    constexpr size_t kSongsPerLook = 8;
    BackupBuild& build = *m_backupBuild;
    if (build.songListVersion != m_songListVersion)
    {
        build.songs.clear();
        build.songListVersion = m_songListVersion;
    }
    build.songs.reserve(m_songs.size());
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (size_t taken = 1; build.songs.size() < m_songs.size(); ++taken)
    {
        build.songs.push_back(m_songs[build.songs.size()]->snapshot());
        if (taken % kSongsPerLook == 0 && juce::Time::getMillisecondCounterHiRes() - start > budgetMs)
            return build.songs.size() == m_songs.size();
    }
    return true;
}

void CVXHost::PostBackupMessage()
{
    if (m_backupMessagePosted)
        return;
    m_backupMessagePosted = true;
    postMessage(new HostMessage(kBackupMessage, 0));
}

void CVXHost::TellBackupResult(const Vextal::SonglistBackup::Result& result) const
{
    using Outcome = Vextal::SonglistBackup::Result::Outcome;
    const juce::String cause =
        result.outcome == Outcome::kTooLarge
            ? CZJEResource::GetText("Other_BackupTooLarge")
                  .replace("%1", juce::String(Vextal::SonglistFile::kMaxFileBytes / (1024 * 1024)))
            : Vextal::WriteFailureReporter::causeOf(result.error);
    Vextal::WriteFailureReporter::report(Vextal::WriteFailureReporter::Kind::kBackup,
                                         result.outcome == Outcome::kWritten,
                                         m_backupSonglistFile.getParentDirectory(), cause);
}

namespace
{
std::function<CVXHostUndoHistory*()>& UndoHistorySource()
{
    static std::function<CVXHostUndoHistory*()> source;
    return source;
}
} // namespace

void CVXHost::SetUndoHistorySource(std::function<CVXHostUndoHistory*()> source)
{
    UndoHistorySource() = std::move(source);
}

CVXHostUndoHistory* CVXHost::GetUndoHistory()
{
    const auto& source = UndoHistorySource();
    return source ? source() : nullptr;
}
