#include "src/songlist/AddSongAction.h"

#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/HostListenersTakenOff.h"
#include "src/songlist/TrackInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <unordered_map>

namespace Vextal
{
namespace
{
std::atomic<int> g_runningWorkers{0};

// The work to its end on the calling thread, with no progress shown.
void RunOnCallingThread(const std::shared_ptr<AddSongWorker>& worker)
{
    class NoFeedback : public AddSongWorker::Feedback
    {
    public:
        bool shouldStop() override { return false; }
        void setProgress(double) override {}
        void setStatusMessage(const juce::String&) override {}
    };
    NoFeedback feedback;
    worker->run(feedback);
    worker->deliverFinishedSongs();
}

const char* ReasonKey(AddSongWorker::FailReason reason)
{
    switch (reason)
    {
    case AddSongWorker::FailReason::kCannotOpen:
        return "Songlist_CannotOpenFile";
    case AddSongWorker::FailReason::kFormatNotRead:
        return "Songlist_FormatNotRead";
    case AddSongWorker::FailReason::kNotSonglist:
        return "Songlist_NotReadableSonglist";
    case AddSongWorker::FailReason::kNameNotReadable:
        return "Songlist_NameNotReadable";
    case AddSongWorker::FailReason::kFolderNameNotReadable:
        return "Songlist_FolderNameNotReadable";
    case AddSongWorker::FailReason::kPathTooLong:
        return "Songlist_PathTooLong";
    case AddSongWorker::FailReason::kImageDataMissing:
        return "Songlist_ImageDataMissing";
    case AddSongWorker::FailReason::kImageDataNotRegularFile:
        return "Songlist_ImageDataNotRegularFile";
    case AddSongWorker::FailReason::kImageDataNotReadable:
        return "Songlist_ImageDataNotReadable";
    case AddSongWorker::FailReason::kImageInSeveralFiles:
        return "Songlist_ImageInSeveralFiles";
    case AddSongWorker::FailReason::kNotAudio:
        break;
    }
    return "Songlist_NotAudioFile";
}

// How a failed path is named in the box: by its file name; where another
// failed path has the same file name, by its path from the folder it was
// found in (for a path given itself, or when that is shared too, by its full
// path). Counted once for all, so that thousands of failed paths are named
// at once.
class FailedPathNames
{
public:
    explicit FailedPathNames(const std::vector<AddSongWorker::FailedPath>& all)
    {
        for (const AddSongWorker::FailedPath& failed : all)
        {
            ++m_fileNames[fileNameOf(failed)];
            ++m_relativePaths[relativePathOf(failed)];
        }
    }

    juce::String nameOf(const AddSongWorker::FailedPath& failed) const
    {
        if (const juce::String name = fileNameOf(failed); m_fileNames.at(name) == 1)
            return name;
        const juce::String relative = relativePathOf(failed);
        return m_relativePaths.at(relative) == 1 ? relative : failed.path;
    }

private:
    static juce::String fileNameOf(const AddSongWorker::FailedPath& failed)
    {
        return AddSongWorker::fileNameOf(failed.path);
    }
    static juce::String relativePathOf(const AddSongWorker::FailedPath& failed)
    {
        return failed.folder.isEmpty()
                   ? failed.path
                   : juce::File(failed.path).getRelativePathFrom(juce::File(failed.folder));
    }

    std::unordered_map<juce::String, int> m_fileNames;
    std::unordered_map<juce::String, int> m_relativePaths;
};

// Why a path gave no song, as the box tells it.
juce::String CauseOf(const AddSongWorker::FailedPath& failed)
{
    // The cause's %1: how many songs a folder of an unreadable name holds,
    // or what the reason names (a disc image's data file), whose bytes that
    // are not UTF-8 show as "?" as the name's do.
    const juce::String argument = failed.reason == AddSongWorker::FailReason::kFolderNameNotReadable
                                      ? juce::String(failed.songs)
                                      : failed.detail.replaceCharacter(0xFFFD, '?');
    return DialogManager::withArguments(CZJEResource::GetText(ReasonKey(failed.reason)), argument, {});
}

// Posted, so that the box opens after the add has ended.
void TellFailures(const std::vector<AddSongWorker::FailedPath>& failed)
{
    juce::MessageManager::callAsync(
        [detail = AddSongAction::describeFailures(failed)]
        {
            DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          CZJEResource::GetText("Common_WarningDialogTitle"),
                                          CZJEResource::GetText("Songlist_CannotAdd"), {}, detail);
        });
}
} // namespace

juce::String AddSongAction::describeFailures(const std::vector<AddSongWorker::FailedPath>& failed)
{
    const FailedPathNames names(failed);
    juce::StringArray lines;
    lines.ensureStorageAllocated(static_cast<int>(failed.size()));
    for (const AddSongWorker::FailedPath& path : failed)
    {
        // A name's bytes that are not UTF-8 stand as U+FFFD, which the
        // interface's face has no glyph for: they show as "?", as a terminal
        // lists such a name.
        lines.add(DialogManager::withArguments(CZJEResource::GetText("Songlist_CannotAddLine"),
                                               names.nameOf(path).replaceCharacter(0xFFFD, '?'),
                                               CauseOf(path)));
    }
    return lines.joinIntoString("\n");
}

AddSongAction::AddSongAction(CVXHost& host, const juce::StringArray& paths, int insertPosition, Runner runner)
    : m_host(host), m_runner(runner ? std::move(runner) : Runner(RunOnCallingThread)), m_paths(paths),
      m_position(insertPosition < 0 ? host.GetNumSongs() : insertPosition)
{
}

AddSongAction::~AddSongAction() = default;

bool AddSongAction::isRunning()
{
    return g_runningWorkers.load() > 0;
}

bool AddSongAction::perform()
{
    VX_ASSERT_MESSAGE_THREAD();
    const int before = m_host.GetNumSongs();
    if (m_performed)
    {
        for (size_t i = 0; i < m_kept.size(); ++i)
            m_host.InsertTrack(m_position + static_cast<int>(i), std::move(m_kept[i]));
        m_kept.clear();
    }
    else
    {
        runWorker();
    }
    m_added = m_host.GetNumSongs() - before;
    if (before == 0 && m_added > 0)
        m_host.SetCurPlayTrack(0, true, false);
    m_host.SetSelectedSongs(m_position, m_added, true);
    m_performed = true;
    return m_added > 0;
}

void AddSongAction::runWorker()
{
    {
        const HostListenersTakenOff quiet(m_host);
        ++g_runningWorkers;
        const auto worker = std::make_shared<AddSongWorker>(m_paths);
        worker->setSongSink([this](std::vector<std::unique_ptr<TrackInfo>>& songs)
                            { insertFinished(songs); });
        m_runner(worker);
        m_failed = worker->getFailedPaths();
        --g_runningWorkers;
    }
    m_host.CallBackNumTracksChanged();
    if (!m_failed.empty())
        TellFailures(m_failed);
}

void AddSongAction::insertFinished(std::vector<std::unique_ptr<TrackInfo>>& songs)
{
    for (std::unique_ptr<TrackInfo>& song : songs)
    {
        song->setText(TrackInfo::kSongName, m_host.SongNameChecker(song->getText(TrackInfo::kSongName)),
                      true);
        m_host.InsertTrack(m_position + m_inserted++, std::move(song));
    }
}

bool AddSongAction::undo()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (m_added < 1)
        return true;
    bool ok = true;
    m_kept.clear();
    for (int i = 0; i < m_added; ++i)
    {
        std::unique_ptr<TrackInfo> song = m_host.RemoveTrack(m_position, true, true);
        ok = ok && song != nullptr;
        if (song != nullptr)
            m_kept.push_back(std::move(song));
    }
    return ok;
}
} // namespace Vextal
