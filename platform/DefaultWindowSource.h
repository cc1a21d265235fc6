#pragma once
// The desktop's own window list, which GetWindow and GetWindowTextA ask when no other source is
// put in place: a Wayland compositor's toplevels, the X server's top-level windows that the
// compositor does not show, and the program's own windows that neither lists.

#include "platform/WindowSource.h"

namespace platform {

WindowSource& DefaultWindowSource();

// Whether the desktop is a Wayland compositor that lists its windows to no program (GNOME's
// mutter), so that the list holds only what the X server and the program's own windows give.
// GUI thread only.
bool DesktopHidesWindows();

// Begins the connections that the list reads, so that the first list seldom waits for a
// compositor's first answer to a new client. GUI thread only, once the application object is
// made.
void StartDesktopList();

}  // namespace platform
