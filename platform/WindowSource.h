#pragma once
// What GetWindow and GetWindowTextA know about windows: the WindowSource in place. By default
// that is the desktop's own list (DefaultWindowSource.h). Tests put a scripted source in place
// with ScopedWindowSource.

#include "platform/Hwnd.h"

#include <QString>

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace platform {

// One walk down a source's list: the windows as they stood when the walk began, and their
// titles read as the walk goes.
class WindowWalk
{
public:
    WindowWalk() = default;
    explicit WindowWalk(std::vector<HWND> windows) : windows_(std::move(windows)) { }
    virtual ~WindowWalk() = default;
    WindowWalk(const WindowWalk&) = delete;
    WindowWalk& operator=(const WindowWalk&) = delete;

    // Topmost first.
    const std::vector<HWND>& Windows() const { return windows_; }

    // The titles of the windows at `places` of Windows(), in the same order: an empty text for
    // a window that has no title, is gone or cannot be read. One call for many windows lets a
    // source over a connection send every request before it waits for the first answer.
    virtual std::vector<QString> Titles(std::span<const std::size_t> places) = 0;

protected:
    std::vector<HWND> windows_;
};

class WindowSource
{
public:
    virtual ~WindowSource() = default;

    // A walk of the top-level windows on the level of `near` (over X, the screen it is on);
    // near 0 means the source's first level. Null when `near` is not a window of this source.
    virtual std::unique_ptr<WindowWalk> Walk(HWND near) = 0;

    // The titles of `windows`, asked outside a walk, as WindowWalk::Titles gives them.
    virtual std::vector<QString> Titles(std::span<const HWND> windows) = 0;
};

// A walk of `windows` whose titles are `source`'s, asked by handle: for a source that has no
// reading of its own to make of a walk. The source must outlive the walk.
std::unique_ptr<WindowWalk> WalkAskingTitles(WindowSource& source, std::vector<HWND> windows);

// How many titles a walk reads at once, from the window it has reached down the list. By
// default all of them, at the first title the walk asks for: over a connection a batch costs a
// round trip or two plus the server's work for each window, so smaller batches make a long
// walk slower.
inline constexpr std::size_t kTitleBatch = std::numeric_limits<std::size_t>::max();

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
