// Another X client on the desktop of the desktop tests, the kind of neighbour a program
// must live with.
//
//   x_client churn      makes the window list change as fast as it can: shows three steady
//                       windows titled "steady 1" to "steady 3", prints "ready", then creates
//                       and destroys top-level windows titled "churn N" until SIGTERM or
//                       SIGINT, and prints how many it made. Most are override-redirect, some
//                       managed by the window manager; none takes the keyboard focus, so
//                       that the user's typing still reaches the window under test.
//   x_client stall      takes the clipboard, prints "owner", and prints "asked" at the first
//                       request for its contents, which it never answers.
//   x_client titled T   shows one wide window titled T, which takes the focus like any
//                       other, prints "ready" and stays until it is killed.
//   x_client owner SEL  prints the window that owns the selection SEL (PRIMARY, CLIPBOARD),
//                       0 when none does, without asking the owner for anything.
#include <xcb/xcb.h>

#include "support/XcbAtom.h"
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

volatile std::sig_atomic_t stop = 0;

struct Atoms
{
    xcb_atom_t utf8, netWmName;
};

// A window at (x, y), titled in both properties, that asks for its own position and size
// and, unless `focus`, never for the input focus.
xcb_window_t Create(xcb_connection_t* c, const xcb_screen_t* screen, const Atoms& a, const std::string& title, int x,
                    int y, bool overrideRedirect, bool focus = false, int width = 120, int height = 40)
{
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a.netWmName, a.utf8, 8, length, title.data());
    // WM_HINTS: flags InputHint, input as asked.
    const std::uint32_t hints[9] = {1, focus ? 1u : 0u};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // WM_NORMAL_HINTS: flags USPosition | USSize.
    std::uint32_t size[18] = {1 | 2, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
    xcb_map_window(c, w);
    return w;
}

// Waits until the server has handled everything sent so far, so that the requests of a
// fast loop do not pile up without bound.
void RoundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// One window in so many is managed by the window manager. A window manager that frames
// every window of a client this fast falls behind without bound, and since it holds the
// pointer on each click until it has caught up, no click would reach anyone.
constexpr unsigned long kManagedEvery = 16;

int Churn(xcb_connection_t* c, const xcb_screen_t* screen)
{
    // The WM_ atoms are predefined; only these two need asking for.
    const Atoms atoms {InternAtom(c, "UTF8_STRING"), InternAtom(c, "_NET_WM_NAME")};
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });

    // Right of the main window, where they cover none of it.
    for (int i = 1; i <= 3; ++i)
        Create(c, screen, atoms, "steady " + std::to_string(i), 900, 100 + 60 * i, false);
    RoundTrip(c);
    std::printf("ready\n");
    std::fflush(stdout);

    std::deque<xcb_window_t> alive;
    unsigned long made = 0;
    while (!stop && !xcb_connection_has_error(c)) {
        alive.push_back(Create(c, screen, atoms, "churn " + std::to_string(made),
                               760 + static_cast<int>(made % 16) * 20, 500 + static_cast<int>(made % 8) * 30,
                               made % kManagedEvery != 0));
        ++made;
        if (alive.size() > 16) {
            xcb_destroy_window(c, alive.front());
            alive.pop_front();
        }
        if (made % 64 == 0)
            RoundTrip(c);
        // Drop whatever the server sends back (errors for windows the WM already forgot).
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
    }
    std::printf("%lu\n", made);
    return 0;
}

int Stall(xcb_connection_t* c, const xcb_screen_t* screen)
{
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = InternAtom(c, "CLIPBOARD");
    xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == w;
    std::free(owner);
    if (!owns) {
        std::fprintf(stderr, "x_client: could not take the clipboard\n");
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

int Titled(xcb_connection_t* c, const xcb_screen_t* screen, const std::string& title)
{
    const Atoms atoms {InternAtom(c, "UTF8_STRING"), InternAtom(c, "_NET_WM_NAME")};
    Create(c, screen, atoms, title, 40, 700, false, true, 600, 60);
    RoundTrip(c);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    return 0;
}

int Owner(xcb_connection_t* c, const char* selection)
{
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, InternAtom(c, selection)), nullptr);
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
        std::fprintf(stderr, "usage: x_client churn|stall|titled TITLE|owner SELECTION\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x_client: cannot connect to the X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int status = mode == "churn" ? Churn(c, screen)
        : mode == "stall"              ? Stall(c, screen)
        : mode == "titled"             ? Titled(c, screen, argv[2])
                                       : Owner(c, argv[2]);
    xcb_disconnect(c);
    return status;
}
