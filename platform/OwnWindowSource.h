#pragma once
// The program's own top-level windows as a window source, for where no X server lists them.

#include "platform/WindowSource.h"

#include <memory>

class QWindow;

namespace platform {

// The handle GetWindow knows `window` by: its X window id on Qt's xcb platform, else an own
// handle (Hwnd.h) that the window keeps for its life. 0 for null. GUI thread only.
HWND HandleOf(QWindow* window);

// The focus window first, then the others, newest first: Qt keeps no stacking order of them;
// off xcb, last, one that stands for the application's own window, titled with its name, as
// on X. With `unlistedOnly`, just those that a compositor cannot list: hidden windows and
// popups.
// Ids are the windows' own (SourceIdOf(HandleOf(w))). GUI thread only.
std::unique_ptr<WindowSource> NewOwnWindowSource(bool unlistedOnly = false);

}  // namespace platform
