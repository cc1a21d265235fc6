#pragma once
// Finding the client below a window manager's frame: a top-level window without a title may be
// a frame, and then stands for the client inside it.

#include "platform/Hwnd.h"
#include "platform/XcbRequests.h"

#include <span>
#include <vector>

namespace platform {

// _NET_CLIENT_LIST of every screen: the windows that the window manager manages.
std::vector<xcb_get_property_cookie_t> AskClientList(XcbRequests& x);
// The clients listed, each once, in order of their ids.
std::vector<xcb_window_t> TakeClientList(XcbRequests& x, const std::vector<xcb_get_property_cookie_t>& cookies);

struct FramesFound
{
    std::vector<std::size_t> frames;  // indexes into the top-level windows
    std::vector<HWND> clients;        // the client in each
};

// The clients of the `untitled` top-level windows of `windows` that hold one. The client is the
// one window of the window manager's client list (`clients`, from TakeClientList) that the
// frame holds, found by following each listed client's parents up to the frame, one pipelined
// round a level for all clients. Where the list names no client of a frame, or more than one,
// the client is the first window with WM_STATE found level by level below the frame, within a
// few levels and a bounded number of windows a level. A frame that carries WM_STATE itself
// (wmState, by index into windows, where the list of its properties has told) is a client
// without a title, and is not among those found.
FramesFound FindClients(XcbRequests& x, std::span<const HWND> windows, const std::vector<std::size_t>& untitled,
                        const std::vector<xcb_window_t>& clients, std::span<const WmStateKnown> wmState);

}  // namespace platform
