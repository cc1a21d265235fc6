#pragma once
// The titles of X windows: _NET_WM_NAME in UTF-8 first, WM_NAME where that is missing or empty,
// and a _NET_WM_NAME of another type where both are, read in pipelined rounds.

#include "platform/Hwnd.h"
#include "platform/XcbRequests.h"

#include <QString>

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace platform {

class XcbTitleReader
{
public:
    explicit XcbTitleReader(XcbRequests& requests) : x_(requests) { }

    struct Reading
    {
        std::vector<QString> titles;
        std::vector<bool> gone;             // the window does not exist
        std::vector<WmStateKnown> wmState;  // where the list of its properties has told
    };

    // The titles of top-level windows. A request sent once an answer shows it is needed waits
    // at the server behind all the others, and so does the walk; so each window is asked at
    // once for what it needed at the last reading, and for the rest as soon as the answers
    // show the need. What each needed is kept for the next reading.
    Reading ReadTopLevels(std::span<const HWND> windows);

    // The titles of windows below the top level, the clients in frames.
    std::vector<QString> ReadClients(std::span<const HWND> windows);

private:
    // How a top-level window's title is asked for, from what it needed at the last reading:
    // _NET_WM_NAME, and WM_NAME once the answer shows the need; both names at once; or, where
    // neither existed, the list of its properties, one answer where the names take two, and
    // the names only if the list holds one of them.
    enum class Ask : std::uint8_t {
        NetWmName,
        BothNames,
        Properties,
    };

    // One reading, between its rounds of requests.
    class Pass;
    Reading Read(std::span<const HWND> windows, bool topLevels);
    QString Text(const xcb_get_property_reply_t& reply) const;
    enum class Names {
        Gone,      // the window does not exist
        None,      // it has neither _NET_WM_NAME nor WM_NAME
        Some,      // it has one of them or both
        Unlisted,  // it has too many properties to be asked for their list again
    };
    // What the list of a window's properties says of its names, and whether it has WM_STATE.
    Names TakeNames(xcb_list_properties_cookie_t cookie, bool& wmState);
    // What w, at `place` of this reading, needed at the last reading.
    Ask AskedBefore(std::size_t place, HWND w);

    XcbRequests& x_;
    // What the windows needed at the last reading: mostly the same windows in the same places
    // as now, so a window is looked up by its id only when its place has changed.
    struct
    {
        std::vector<HWND> windows;
        std::vector<Ask> asked;
        std::optional<std::unordered_map<HWND, Ask>> byWindow;  // all but NetWmName; made when first needed
    } before_;
};

}  // namespace platform
