#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CVXHost;
class CVXMainWindow;
class CZadPreferences;

namespace Vextal
{
class SingleInstance;
}

// The application object: creates every process-wide singleton, the host and
// the main window in a fixed order, hands the command line to the songlist,
// offers to restore the songlist of a run that did not end normally, and
// releases everything in a fixed order at the end.
//
// Crash check. The preference "AppHasNormallyQuit" is 0 while the
// application runs and 1 after a normal shutdown. It is read right after the
// preferences are made, before the host copies the backup songlist onto the
// last songlist. After an abnormal end nothing may write the backup until the
// user has answered the restore question, so that a run that ends abnormally
// again before the answer leaves the same songlist to restore: the question
// comes before the command line is handled and before any hand-over of a
// second launch. It is asked only when the run left a songlist with songs
// (a run killed before any backup leaves none).
//
// One instance per user: the entry point (Main.cpp) takes the single-instance
// lock before the framework starts (SingleInstanceLinux.h); a later launch
// hands its arguments over as a list, with what the whole launch asks for
// (opensSonglist), and ends. The framework's own
// mechanism stays off (more than one instance "allowed"): on Linux it would
// be machine-wide and delivers nothing. A hand-over is taken on the message
// thread (its launch is then told so and ends) and handled there once the
// application is idle: no modal loop (a dialog, the add-songs progress
// window), no export and no add-songs thread running.
//
// The end. The single instance stops listening first (a launch from then on
// waits for this process to end and opens its own window), then the main
// window goes. An add cancelled while a file was being read may still be in
// that reading (a mount that stopped answering never returns it; see
// AddSongThreadWithProgressWindow), and the reading uses the decode files'
// manager, the file libraries, the resources and the preferences until it
// returns: the end waits for such readings up to kCancelledReadingWaitMs.
// When they have all returned, everything is written and released in a fixed
// order and every destructor runs. When one is still blocked, everything is
// written all the same (the host's preferences, its songlist backup and
// recent songlists, the "normally quit" mark, the audio device's settings),
// everything the reading does not use is released, the single-instance lock
// and socket go as at a normal end, and the process ends at once with the
// application's return value (_exit), without the destructors that would free
// what the reading uses. No thread is killed before: the blocked one ends
// with the process.
//
// Threads. Everything runs on the message thread; the single-instance
// listener only triggers an asynchronous update.
class CVXApp : public juce::JUCEApplication, private juce::AsyncUpdater, private juce::Timer
{
public:
    static constexpr const char* kNormallyQuitKey = "AppHasNormallyQuit";
    // How often a hand-over waiting for the application to become idle is
    // tried again.
    static constexpr int kHandOverRetryMs = 250;
    // How long the end waits for the readings of cancelled adds before it
    // ends the process around them.
    static constexpr int kCancelledReadingWaitMs = 2000;

    CVXApp();
    ~CVXApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise(const juce::String& commandLine) override;
    // The end (see above); does not return while a cancelled add's reading
    // is blocked.
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    // The working folder that relative arguments are taken from, or why it
    // cannot be named (it was deleted, its path is longer than the system
    // gives, or it is not UTF-8): then the path is empty.
    struct WorkingFolder
    {
        juce::String path;
        juce::String fault;
    };
    static WorkingFolder currentWorkingFolder();

    // The command line as one text: split into tokens (see
    // splitCommandLine), then handled as handleCommandLine does.
    void parseCommandLine(const juce::String& commandLine);
    // A launch's command line as a list (see interpretCommandLine): a
    // songlist to open is opened (asking first to save a modified one), any
    // other paths are added as songs, and relative paths that cannot be
    // resolved are named on the standard error.
    void handleCommandLine(const juce::StringArray& tokens, const WorkingFolder& workingFolder,
                           bool launchOpensSonglist);

    // Splits a command line at white space, keeping double-quoted runs
    // together; drops a first token starting with "-psn" and empty tokens,
    // and takes the quotes off tokens that begin and end with one.
    static juce::StringArray splitCommandLine(const juce::String& commandLine);
    // What a launch asks for, decided from all its arguments before any is
    // left out (each shown as text, parts that are not UTF-8 as U+FFFD): a
    // first token starting with "-psn" and empty tokens dropped, exactly one
    // path ending in ".vxsl" (any letter case) opens that songlist; anything
    // else is added. The entry point decides for a launch it hands over, the
    // first instance for its own command line.
    static bool opensSonglist(juce::StringArray tokens);
    // A launch's tokens, cleaned as above and made full paths against
    // workingDirectory: the songlist to open, when the launch opens one and
    // it is there, or else the paths to add; relative paths are unresolved
    // when workingDirectory is not absolute (a working folder that could not
    // be named), rather than taken from another folder.
    struct CommandLineRequest
    {
        juce::String songlistToOpen;
        juce::StringArray pathsToAdd;
        juce::StringArray unresolved;
    };
    static CommandLineRequest interpretCommandLine(juce::StringArray tokens,
                                                   const juce::String& workingDirectory,
                                                   bool launchOpensSonglist);

    // The crash flag: true when the previous run did not reach its shutdown
    // (the stored value is 0). A run that found a clean end writes 0 and
    // synchronizes at once.
    static bool checkPreviousRunCrashed(CZadPreferences& preferences);
    // After an abnormal end: removes the temporary decode files of the
    // remembered temporary folders (files directly inside only) and the
    // left-over disc-image folders, asks whether to restore when the run
    // left a songlist to restore (CVXHost::HasLastProject), and restores it
    // on yes. True when the songlist was restored.
    static bool recoverAfterCrash(CVXHost& host, const juce::Array<juce::File>& temporaryFolders);

    // The instance the entry point holds; the hand-overs it receives reach
    // handleCommandLine. Set before the framework starts.
    static void setSingleInstance(Vextal::SingleInstance* instance);

    // Whether a hand-over may be handled now.
    bool isIdle() const;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void handlePendingHandOvers();
    // Writes what the end writes and releases the windows' and the songlist's
    // managers; with releaseWhatReadingsUse, also what a reading uses (see
    // the class comment), else the preferences are kept open.
    void writeAndRelease(bool releaseWhatReadingsUse);

    CVXHost* m_host = nullptr;
    std::unique_ptr<CVXMainWindow> m_pMainWindow;
    bool m_previousRunCrashed = false;
    struct PendingHandOver
    {
        juce::String workingDirectory;
        juce::StringArray arguments;
        bool opensSonglist = false;
    };
    std::vector<PendingHandOver> m_pendingHandOvers;
};
