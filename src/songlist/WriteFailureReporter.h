#pragma once

#include <juce_core/juce_core.h>

namespace Vextal
{
// Tells the user when a file the application keeps by itself cannot be
// written: the backup songlist, on which the restore after a crash rests,
// and the settings. Neither write is asked for by the user, so a failure
// nobody tells leaves the user believing that the recovery is there (a
// read-only home, a full disk).
//
// Each kind is told once, at its first failure, with the folder and the
// cause; it is told again only after a write of that kind has succeeded and
// a later one has failed. The box is posted to the message loop and shown
// through the dialog manager: it never opens inside the write that failed (a
// timer, a destructor, the start before the windows exist), and a failure
// at the very end, after the message loop has stopped, is told to nobody.
//
// Threads. Any thread may report; the state is guarded by a lock.
class WriteFailureReporter
{
public:
    enum class Kind
    {
        // The backup songlist (message key "Other_CannotWriteBackup").
        kBackup,
        // The settings file ("Other_CannotWriteSettings").
        kSettings
    };

    WriteFailureReporter() = delete;

    // The outcome of one write of that kind into folder; cause is the text
    // saying why it failed (not used when it was written).
    static void report(Kind kind, bool written, const juce::File& folder, const juce::String& cause);
    // Why a file could not be written, from an error number (errno), in the
    // interface's language: the common causes by name, others by their
    // number; 0 when the cause is not known. Every box that tells the cause
    // of a failed write gives this text.
    static juce::String causeOf(int error);
    // The message a failure of that kind shows.
    static juce::String messageOf(Kind kind, const juce::File& folder, const juce::String& cause);
    // Forgets what was told, as at the start of a run (for tests).
    static void reset();
};
} // namespace Vextal
