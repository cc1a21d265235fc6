#pragma once
// The toplevels of the Wayland compositor named by WAYLAND_DISPLAY, as its window-list
// interface announces them, over a connection of our own (not Qt's), kept up to date from
// the compositor's events between walks.

#include "platform/WindowSource.h"

#include <memory>

namespace platform {

// What the compositor lets a program see of its windows.
enum class CompositorWindows {
    None,    // no Wayland compositor to ask (WAYLAND_DISPLAY unset, or none answers there)
    Listed,  // it announces its toplevels to us
    Hidden,  // it answers but offers no interface that lists them (GNOME's mutter)
};

// A source whose ids are its own (1 to kMaxSourceId, see Hwnd.h), each toplevel's for as
// long as it lives. Walk(near) ignores near: a compositor has one list. GUI thread only.
class CompositorWindowSource : public WindowSource
{
public:
    virtual CompositorWindows State() = 0;
};

// Connects at once; a source in the state None when it cannot.
std::unique_ptr<CompositorWindowSource> NewWaylandWindowSource();

}  // namespace platform
