#pragma once

#include "src/songlist/AddSongWorker.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

class CVXHost;

namespace Vextal
{
class TrackInfo;

// Adds the songs of files, folders, songlists and audio CDs as one undoable
// step. Its first perform runs the add-songs work (AddSongWorker) through the
// runner it was made with, with the host's listeners taken off: the
// interface's runner shows a modal progress window and disables the main
// window meanwhile (AddSongThreadWithProgressWindow::runWithWindow); without
// one the work runs on the message thread itself, which it blocks as long.
// The records the worker finishes are given unique names and inserted on the
// message thread, one after the other from the insert position. The
// listeners then get one song-count notice and the new selection (the added
// songs, scrolled into view); a songlist that was empty gets its first song
// as current song.
//
// Paths that gave no song are told once after the first perform, in one
// warning posted to the message loop and shown through the dialog manager:
// every one by file name with the reason (where two share a file name, by
// their paths from the folder added), in its detail, which the box shows as
// a block that scrolls.
//
// Undo takes the added records out (they are kept); redo puts the same
// records back without reading a file again. An action that added nothing
// is not kept by the undo stack.
//
// Threads. Message thread only; the worker never touches the host.
class AddSongAction : public juce::UndoableAction
{
public:
    // The insert position that appends.
    static constexpr int kAppend = -1;

    // Runs the work to its end (or until it is cancelled) and hands every
    // finished record to the worker's sink on the message thread. A runner
    // that returns at a cancel while the worker's thread still ends its last
    // reading keeps the worker alive until then: the records and failed
    // paths the worker makes after the cancel are dropped.
    using Runner = std::function<void(const std::shared_ptr<AddSongWorker>&)>;

    // Over a given host (the application's is the host singleton).
    AddSongAction(CVXHost& host, const juce::StringArray& paths, int insertPosition = kAppend,
                  Runner runner = {});
    ~AddSongAction() override;

    bool perform() override;
    bool undo() override;

    // Whether an add-songs worker runs (in any action).
    static bool isRunning();

    int getNumAdded() const { return m_added; }
    int getInsertPosition() const { return m_position; }
    // The paths of the first run that gave no song, with the reason.
    const std::vector<AddSongWorker::FailedPath>& getFailedPaths() const { return m_failed; }
    int getNumFailedPaths() const { return static_cast<int>(m_failed.size()); }

    // The warning's detail: a line per failed path, in their order.
    static juce::String describeFailures(const std::vector<AddSongWorker::FailedPath>& failed);

private:
    void runWorker();
    void insertFinished(std::vector<std::unique_ptr<TrackInfo>>& songs);

    CVXHost& m_host;
    Runner m_runner;
    bool m_performed = false;
    juce::StringArray m_paths;
    int m_position;
    int m_added = 0;
    int m_inserted = 0;
    std::vector<AddSongWorker::FailedPath> m_failed;
    std::vector<std::unique_ptr<TrackInfo>> m_kept;
};
} // namespace Vextal
