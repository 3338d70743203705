#pragma once

#include "src/ThreadWithCustomProgressWindow.h"
#include "src/songlist/AddSongWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Vextal
{
class AddSongWorkThread;
class TrackInfo;

// The add-songs work (AddSongWorker) run under a modal progress window
// ("Songlist_AddAudioFiles", the name of the file being read, a progress bar,
// a Cancel button).
//
// Cancel (or Escape) ends the add at once, even while a file is being
// opened: the window closes and the add keeps the records finished before
// the cancel. The worker runs on a thread of its own, which the cancel asks
// to stop: most readings end within moments (CReadInterrupt), but one that
// does not listen (a walk through a damaged file, a drive that is slow to
// answer, a mount that stopped answering and never will) is left to end by
// itself. That thread is never killed: it keeps the worker alive until its
// reading returns, adds nothing more (the worker drops what it finishes
// after the stop) and then ends. waitForCancelledWork waits for such
// threads. The application's end waits for them a few seconds, and ends the
// process around one that is still reading, without releasing what it uses
// (CVXApp); a program that ends otherwise waits for them at its exit.
//
// Threads. The window's own thread (run) starts the worker's thread, passes
// its progress and status to the window and ends when the worker does or
// when the window is cancelled. Finished records wait in the worker's queue;
// the message thread takes them (takeFinishedSongs), every 100 ms through
// the song sink while the window runs and once more after it.
class AddSongThreadWithProgressWindow : public ThreadWithCustomProgressWindow
{
public:
    using SongSink = AddSongWorker::SongSink;

    explicit AddSongThreadWithProgressWindow(const juce::StringArray& paths);
    // Over a worker that others share (an add-songs action's).
    explicit AddSongThreadWithProgressWindow(std::shared_ptr<AddSongWorker> worker);
    ~AddSongThreadWithProgressWindow() override;

    void setSongSink(SongSink sink) { m_worker->setSongSink(std::move(sink)); }
    // Before runThread.
    void setReaderFactory(AddSongWorker::ReaderFactory factory)
    {
        m_worker->setReaderFactory(std::move(factory));
    }
    std::vector<std::unique_ptr<TrackInfo>> takeFinishedSongs() { return m_worker->takeFinishedSongs(); }
    // Message thread: hands the finished records to the sink.
    void deliverFinishedSongs() { m_worker->deliverFinishedSongs(); }

    // The window's thread: runs the worker on its thread and waits for it.
    void run() override;

    const juce::StringArray& getFiles() const { return m_worker->getFiles(); }
    const juce::StringArray& getFolders() const { return m_worker->getFolders(); }
    // Paths that yielded no song (after the run).
    int getNumFailedPaths() const { return m_worker->getNumFailedPaths(); }

    // Runs the worker of an add-songs action under the window, with every
    // main window disabled meanwhile, and hands the finished records to its
    // sink. Message thread.
    static void runWithWindow(const std::shared_ptr<AddSongWorker>& worker);

    // Waits up to timeoutMs for the worker threads that cancels left ending
    // their last reading; true when none is left. Any thread but those.
    static bool waitForCancelledWork(int timeoutMs);

protected:
    void createCustomComponents(juce::Array<juce::Component*>& components) override;
    void updateCustomComponents() override;

private:
    std::shared_ptr<AddSongWorker> m_worker;
    std::shared_ptr<AddSongWorkThread> m_work;
    juce::Label m_label;
};
} // namespace Vextal
