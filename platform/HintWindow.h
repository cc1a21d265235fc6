#pragma once
// The hint mechanism: a tooltip window of our own that shows a control's hint near the
// pointer. 500 ms after the pointer's first movement over the control the hint's part
// before the first "|" shows; after 2500 ms it hides and stays away until the pointer
// has left the control or a key or mouse button has been pressed. An empty hint shows
// nothing. The window, once made, is kept hidden for the rest of the run with its last
// text as its title, so the list of top-level windows sees it; one that another client
// destroys is replaced at the next hint.

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace platform {

// The part of a hint before its first "|" (a "|" byte inside a double-byte character
// is no divider).
std::string_view ShortHint(std::string_view hint);

// Starts or stops showing hints for `control`; `hint` gives its current hint text.
void ShowHintsFor(QWidget* control, std::function<std::string()> hint);
void StopHintsFor(QWidget* control);

// Releases the tooltip window; the application does so before the window system goes.
void ReleaseHints();

// The tooltip window, or null when no hint has been shown yet.
QWidget* HintWindow();

}  // namespace platform
