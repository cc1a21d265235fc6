#pragma once
// What GetWindow and GetWindowTextA know about windows: the WindowSource in place. By default
// that is the X server through Qt's own xcb connection, or, when the program runs without an
// X server, the program's own top-level windows. Tests put a scripted source in place with
// ScopedWindowSource.

#include "platform/Hwnd.h"

#include <QString>

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

struct xcb_connection_t;

namespace platform {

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
// trip or two plus the server's work for each window, so smaller batches make a long walk
// slower.
inline constexpr std::size_t kTitleBatch = std::numeric_limits<std::size_t>::max();

// A source over the X connection c, which it does not own and which must outlive it; the
// windows are those of the root of `near`'s screen.
std::unique_ptr<WindowSource> NewXcbWindowSource(xcb_connection_t* c);

// A source of the program's own top-level windows (those with a platform window), for when
// there is no X server: the focus window first, then the others, newest first. GUI thread only.
std::unique_ptr<WindowSource> NewOwnWindowsSource();

// The source the calls ask when none is put in place: Qt's X connection when the application
// runs on xcb, else the program's own windows.
WindowSource& DefaultWindowSource();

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
