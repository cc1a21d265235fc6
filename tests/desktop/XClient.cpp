// Another X client on the desktop of the desktop tests, the kind of neighbour a program
// must live with.
//
//   XClient churn      makes the window list change as fast as it can: shows three steady
//                       windows titled "steady 1" to "steady 3", prints "ready", then creates
//                       and destroys top-level windows titled "churn N" until SIGTERM or
//                       SIGINT, and prints how many it made. Most are override-redirect, some
//                       managed by the window manager; none takes the keyboard focus, so
//                       that the user's typing still reaches the window under test.
//   XClient stall      takes the clipboard, prints "owner", and prints "asked" at the first
//                       request for its contents, which it never answers.
//   XClient titled T   shows one wide window titled T, which takes the focus like any
//                       other, prints "ready" and stays until it is killed.
//   XClient owner SEL  prints the window that owns the selection SEL (PRIMARY, CLIPBOARD),
//                       0 when none does, without asking the owner for anything.
#include "support/XcbConnection.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

// A window at (x, y), titled in both properties, that asks for its own position and size
// and, unless `focus`, never for the input focus; made without waiting for the server.
xcb_window_t Create(XcbConnection& x, const std::string& title, std::int16_t left, std::int16_t top,
                    bool overrideRedirect, bool focus = false, std::uint16_t width = 120, std::uint16_t height = 40)
{
    const auto at = [](int v) { return static_cast<std::uint32_t>(v); };
    std::vector<WindowProperty> properties = {
        {"WM_NAME", "STRING", title},
        {"_NET_WM_NAME", "UTF8_STRING", title},
        // WM_HINTS: flags InputHint, input as asked.
        WindowProperty::Of32("WM_HINTS", "WM_HINTS", {1, focus ? 1u : 0u}, 9),
        // WM_NORMAL_HINTS: flags USPosition | USSize.
        WindowProperty::Of32("WM_NORMAL_HINTS", "WM_SIZE_HINTS", {1 | 2, at(left), at(top), width, height}, 18),
    };
    return x.Make({
        .properties = std::move(properties),
        .x = left,
        .y = top,
        .width = width,
        .height = height,
        .mapped = true,
        .overrideRedirect = overrideRedirect,
        .background = x.Screen().white_pixel,
        .wait = false,
    });
}

// One window in so many is managed by the window manager. A window manager that frames
// every window of a client this fast falls behind without bound, and since it holds the
// pointer on each click until it has caught up, no click would reach anyone.
constexpr unsigned long kManagedEvery = 16;

int Churn(XcbConnection& x)
{
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });

    // Right of the main window, where they cover none of it.
    for (int i = 1; i <= 3; ++i)
        Create(x, "steady " + std::to_string(i), 900, static_cast<std::int16_t>(100 + 60 * i), false);
    x.RoundTrip();
    std::printf("ready\n");
    std::fflush(stdout);

    std::deque<xcb_window_t> alive;
    unsigned long made = 0;
    while (!stop && x.Connected()) {
        alive.push_back(Create(x, "churn " + std::to_string(made), static_cast<std::int16_t>(760 + made % 16 * 20),
                               static_cast<std::int16_t>(500 + made % 8 * 30), made % kManagedEvery != 0));
        ++made;
        if (alive.size() > 16) {
            x.Destroy(alive.front(), false);
            alive.pop_front();
        }
        // Now and then, so that the requests of this loop do not pile up without bound.
        if (made % 64 == 0)
            x.RoundTrip();
        // Drop whatever the server sends back (errors for windows the WM already forgot).
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.Connection()))
            std::free(event);
    }
    std::printf("%lu\n", made);
    return 0;
}

int Stall(XcbConnection& x)
{
    xcb_connection_t* c = x.Connection();
    const xcb_window_t w = x.Make({.width = 1, .height = 1, .inputOnly = true});
    const xcb_atom_t clipboard = x.Atom("CLIPBOARD");
    xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == w;
    std::free(owner);
    if (!owns) {
        std::fprintf(stderr, "XClient: could not take the clipboard\n");
        return 1;
    }
    std::printf("owner\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool asked = (event->response_type & 0x7F) == XCB_SELECTION_REQUEST;
        std::free(event);
        if (asked) {
            std::printf("asked\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

int Titled(XcbConnection& x, const std::string& title)
{
    Create(x, title, 40, 700, false, true, 600, 60);
    x.RoundTrip();
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(x.Connection()))
        std::free(event);
    return 0;
}

int Owner(XcbConnection& x, const char* selection)
{
    xcb_connection_t* c = x.Connection();
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.Atom(selection)), nullptr);
    if (!owner)
        return 1;
    std::printf("%u\n", owner->owner);
    std::free(owner);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (!(argc == 2 && (mode == "churn" || mode == "stall")) && !(argc == 3 && (mode == "titled" || mode == "owner"))) {
        std::fprintf(stderr, "usage: XClient churn|stall|titled TITLE|owner SELECTION\n");
        return 2;
    }
    XcbConnection x;
    if (!x.Connected()) {
        std::fprintf(stderr, "XClient: cannot connect to the X server\n");
        return 1;
    }
    return mode == "churn" ? Churn(x)
        : mode == "stall"  ? Stall(x)
        : mode == "titled" ? Titled(x, argv[2])
                           : Owner(x, argv[2]);
}
