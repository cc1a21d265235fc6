#pragma once
// Our stand-in for the two user32 calls that walk the desktop's top-level windows, over the
// X server. A handle is an X window id; 0 means none.
//
//     HWND h = GetWindow(Form1->Handle(), GW_HWNDFIRST);
//     while (h != 0) {
//         char buf[255];
//         if (GetWindowTextA(h, buf, 255) > 0) ...;
//         h = GetWindow(h, GW_HWNDNEXT);
//     }
//
// The calls ask the installed WindowSource: by default the X server through Qt's own xcb
// connection, or, when the program runs without an X server, the program's own top-level
// windows. Tests put a scripted source in place with platform::ScopedWindowSource.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

struct xcb_connection_t;

using HWND = std::uint32_t;
inline constexpr unsigned GW_HWNDFIRST = 0;
inline constexpr unsigned GW_HWNDNEXT = 2;

// GW_HWNDFIRST: the topmost of the top-level windows of h's screen. GW_HWNDNEXT: the window
// below h. 0 when there is none, when h is 0 and for any other cmd.
HWND GetWindow(HWND h, unsigned cmd);

// Copies h's title into buffer as code page 936, zero-terminated and cut to at most size - 1
// bytes without splitting a double-byte character, and returns the number of bytes copied:
// 0 for an empty title, a window that is gone, a null buffer or size < 1.
int GetWindowTextA(HWND h, char* buffer, int size);

namespace platform {

// What the two calls know about windows.
class WindowSource
{
public:
    virtual ~WindowSource() = default;

    // The top-level windows of the screen that `near` is on, topmost first; empty when `near`
    // is not a window of this source.
    virtual std::vector<HWND> TopLevels(HWND near) = 0;

    // The titles of `windows`, in the same order: an empty text for a window that has no
    // title, is gone or cannot be read. One call for many windows lets a source over a
    // connection send every request before it waits for the first answer.
    virtual std::vector<QString> Titles(std::span<const HWND> windows) = 0;
};

// How many titles a walk reads at once, from the window it has reached down the list. By
// default all of them, at the first title the walk asks for: over X a batch costs a round
// trip or two plus the server's work for each window, and batches of 64 make a walk of 1000
// windows half as fast again.
inline constexpr std::size_t kTitleBatch = std::numeric_limits<std::size_t>::max();

// A source over the X connection c, which it does not own and which must outlive it; the
// windows are those of the root of `near`'s screen.
std::unique_ptr<WindowSource> NewXcbWindowSource(xcb_connection_t* c);

// A source of the program's own top-level windows (those with a platform window), for when
// there is no X server: the focus window first, then the others, newest first. GUI thread only.
std::unique_ptr<WindowSource> NewOwnWindowsSource();

// Puts `source` in place of the current one while this object lives, reading titles
// `titleBatch` at a time (at least 1). Nests; not for use from two threads at once.
class ScopedWindowSource
{
public:
    explicit ScopedWindowSource(WindowSource& source, std::size_t titleBatch = kTitleBatch);
    ~ScopedWindowSource();
    ScopedWindowSource(const ScopedWindowSource&) = delete;
    ScopedWindowSource& operator=(const ScopedWindowSource&) = delete;

private:
    WindowSource* previous_;
    std::size_t previousBatch_;
};

}  // namespace platform
