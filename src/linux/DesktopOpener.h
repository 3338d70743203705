#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Vextal
{
// Runs the desktop's opener (xdg-open, found through PATH) on a document and
// always reaps it: a thread of its own waits for the child, so that no
// zombie stays behind however long the opener runs.
//
// The call never waits for the opener: the outcome comes to onEnded on the
// message thread, through its queue, once the opener has ended: the
// opener's failure as a text for the user (not found, not started, its exit
// status or signal), empty when it handed the document over. An opener that
// cannot be found or started is told the same way, from the queue.
//
// Threads. Called on the message thread; the waiting thread touches nothing
// but the child's state.
void runDesktopOpener(const juce::File& document, std::function<void(const juce::String&)> onEnded);

// The absolute path of program found in the folders of PATH (those that are
// absolute paths in UTF-8, see CEnvironment::AbsolutePaths), or empty.
juce::String findProgramInPath(const juce::String& program);
} // namespace Vextal
