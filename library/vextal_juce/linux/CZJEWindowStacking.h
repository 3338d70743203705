#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The stacking of the application's own windows on X11: a dialog belongs to
// the window it was opened over. Desktops keep a window that is marked
// transient for another (WM_TRANSIENT_FOR) above it; on a display without a
// window manager nothing does, and the owner raises its dialog again.
//
// The framework's X11 windows are reached through their peers, on the
// framework's own display connection (so that a window it has just made
// exists on the server before it is named here). A component without a peer
// is left alone.
//
// Message thread only.
namespace CZJEWindowStacking
{
// Marks dialog's window transient for owner's; false when either has none.
bool SetTransientFor(juce::Component& dialog, juce::Component& owner);
// Puts dialog's window on top of the windows beside it (on a desktop, the
// window manager decides) and draws it again: a display without a window
// manager keeps nothing of what a covered window showed, and the framework
// may handle the server's request to draw the uncovered part only once
// another event arrives (a request of its own can read that one into its
// queue, and it waits on the connection for more).
bool Raise(juce::Component& dialog);
} // namespace CZJEWindowStacking
