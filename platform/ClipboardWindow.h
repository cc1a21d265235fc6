#pragma once
// Keeps the hidden window by which Qt owns the clipboard and the primary selection on X when
// another client destroys it: Qt has no other, and every later copy would fail.

namespace platform {

// From now on, when another client destroys Qt's clipboard window, a window is made again
// under the same id, which Qt goes on using unaware, and what the program had copied is
// offered again where no other client has taken the selection since. Where the window cannot
// be made again, says once on standard error that copying has stopped, and Qt's complaints at
// each later copy are held back. Does nothing on other platforms.
void KeepClipboardWindow();

}  // namespace platform
