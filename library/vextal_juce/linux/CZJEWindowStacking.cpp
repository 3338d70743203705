// The framework's X11 declarations are seen only here (the build keeps this
// file out of the batches of files compiled together: the X headers define
// macros such as None and Window).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "library/vextal_juce/linux/CZJEWindowStacking.h"

namespace
{
::Window WindowOf(juce::Component& component)
{
    juce::ComponentPeer* peer = component.getPeer();
    return peer != nullptr
               ? static_cast<::Window>(reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle()))
               : ::Window{};
}
} // namespace

namespace CZJEWindowStacking
{
bool SetTransientFor(juce::Component& dialog, juce::Component& owner)
{
    const ::Window window = WindowOf(dialog);
    const ::Window ownerWindow = WindowOf(owner);
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (window == ::Window{} || ownerWindow == ::Window{} || display == nullptr)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    x->xChangeProperty(display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(&ownerWindow), 1);
    x->xFlush(display);
    return true;
}

bool Raise(juce::Component& dialog)
{
    const ::Window window = WindowOf(dialog);
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (window == ::Window{} || display == nullptr)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    // Mapped already: this only raises it.
    x->xMapRaised(display, window);
    x->xFlush(display);
    dialog.repaint();
    return true;
}
} // namespace CZJEWindowStacking

// Like every source, this one leaves no macro of its own defined.
#undef JUCE_GUI_BASICS_INCLUDE_XHEADERS
