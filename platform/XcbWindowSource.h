#pragma once
// The X server as the source of the window list: the top-level windows of a screen from one
// QueryTree, their titles from _NET_WM_NAME and WM_NAME, with a window manager's frame standing
// for the client inside it. Every reading is pipelined and bounded, whatever other clients put
// on the display.

#include "platform/WindowSource.h"

#include <memory>

struct xcb_connection_t;

namespace platform {

class XcbWindowSource : public WindowSource
{
public:
    // Whether walks leave out the top-level windows that a Wayland compositor lists as its
    // own toplevels: on an XWayland server, those that are mapped and not override-redirect.
    // Elsewhere nothing is left out.
    virtual void LeaveOutShown(bool leaveOut) = 0;

    // Sends the requests of the next walk near `near` now, for the server to answer while the
    // caller waits for another: a walk near another window asks anew.
    virtual void SendAhead(HWND near) = 0;
};

// A source over the X connection c, which it does not own and which must outlive it. A walk
// that outlives the source has no titles left to read.
std::unique_ptr<XcbWindowSource> NewXcbWindowSource(xcb_connection_t* c);

}  // namespace platform
