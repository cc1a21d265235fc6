#pragma once
// A connection of a test program's own to the X server of $DISPLAY (or of `display`): what
// the window system itself knows of a window rather than what a toolkit believes, and
// windows of the program's own to put on the display. Plain xcb, so that the X clients
// that link no Qt use it too; XcbClient.h adds what the Qt tests want.

#include <xcb/xcb.h>

#include "support/XcbAtom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Returns once the server has handled every request sent on c so far, so that what they
// did shows on every other connection too.
inline void RoundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A property to put on a window: its bytes, in units of `format` bits.
struct WindowProperty
{
    const char* name;
    const char* type;
    std::string value;
    std::uint8_t format = 8;

    // A property of 32-bit values, such as a hints structure of `size` values, the ones
    // not given zero.
    static WindowProperty Of32(const char* name, const char* type, std::vector<std::uint32_t> values,
                               std::size_t size = 0)
    {
        values.resize(std::max(size, values.size()));
        return {name, type, std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4), 32};
    }
};

// A window to make. Designated initializers name what differs from a small unmapped
// window at the top left of the first screen.
struct NewWindow
{
    std::vector<WindowProperty> properties {};
    xcb_window_t parent = XCB_WINDOW_NONE;  // none: the root of the first screen
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 40, height = 30;
    bool mapped = false;
    bool overrideRedirect = false;               // kept out of the window manager's hands
    std::optional<std::uint32_t> background {};  // a pixel to fill it with; none: left as it is
    bool inputOnly = false;                      // takes input, shows nothing (and no background)
    bool wait = true;                            // return once the server has made it
};

class XcbConnection
{
public:
    explicit XcbConnection(const char* display = nullptr) : c_(xcb_connect(display, nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem; xcb_screen_next(&it))
            screens_.push_back(it.data);
    }
    // The server destroys the windows made here when the connection closes.
    ~XcbConnection() { xcb_disconnect(c_); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool Connected() const { return xcb_connection_has_error(c_) == 0 && !screens_.empty(); }
    xcb_connection_t* Connection() const { return c_; }

    const xcb_screen_t& Screen() const { return *screens_.front(); }
    xcb_window_t Root() const { return Screen().root; }
    // The root window of screen `n`, XCB_WINDOW_NONE when the server has no such screen.
    xcb_window_t RootOf(std::size_t n) const
    {
        return n < screens_.size() ? screens_[n]->root : xcb_window_t {XCB_WINDOW_NONE};
    }

    // Looked up once a connection: an atom never changes while the server runs.
    xcb_atom_t Atom(const char* name) const
    {
        const auto known = atoms_.find(name);
        if (known != atoms_.end())
            return known->second;
        const xcb_atom_t atom = InternAtom(c_, name);
        if (atom != XCB_ATOM_NONE)
            atoms_.emplace(name, atom);
        return atom;
    }

    void RoundTrip() const { ::RoundTrip(c_); }

    // Reading.

    // The raw bytes of a property, empty when the window lacks it or, given a `type`, when
    // the property is of another type.
    std::string Property(xcb_window_t window, const char* name, int* format = nullptr, const char* type = nullptr) const
    {
        const xcb_atom_t wanted = type ? Atom(type) : xcb_atom_t {XCB_GET_PROPERTY_TYPE_ANY};
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, Atom(name), wanted, 0, 1 << 16), nullptr);
        std::string bytes;
        if (reply && reply->type != XCB_ATOM_NONE) {
            bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));  // in bytes
            if (format)
                *format = reply->format;
        }
        std::free(reply);
        return bytes;
    }

    // A property of 32-bit values, such as CARDINAL, WINDOW or a hints structure.
    std::vector<std::uint32_t> Cardinals(xcb_window_t window, const char* name) const
    {
        int format = 0;
        const std::string bytes = Property(window, name, &format);
        std::vector<std::uint32_t> values(format == 32 ? bytes.size() / 4 : 0);
        if (!values.empty())
            std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }

    // The children of `window` (of the first screen's root when none is given), bottom to top.
    std::vector<xcb_window_t> Children(xcb_window_t window = XCB_WINDOW_NONE) const
    {
        xcb_query_tree_reply_t* reply
            = xcb_query_tree_reply(c_, xcb_query_tree(c_, window == XCB_WINDOW_NONE ? Root() : window), nullptr);
        std::vector<xcb_window_t> windows;
        if (reply) {
            const xcb_window_t* children = xcb_query_tree_children(reply);
            windows.assign(children, children + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return windows;
    }

    // The root's child that holds `window`: the window itself on a bare X server, the
    // frame around it under a window manager.
    xcb_window_t TopLevelOf(xcb_window_t window) const
    {
        for (;;) {
            xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
            const xcb_window_t parent = reply ? reply->parent : xcb_window_t {XCB_WINDOW_NONE};
            const xcb_window_t root = reply ? reply->root : xcb_window_t {XCB_WINDOW_NONE};
            std::free(reply);
            if (parent == XCB_WINDOW_NONE || parent == root)
                return window;
            window = parent;
        }
    }

    bool Viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The windows of the process `pid`, as their _NET_WM_PID says: among the children of
    // the roots and, level by level, inside the windows that are not the process's (such
    // as a window manager's frames), down to `depth` levels below the roots. Bottom to top
    // within a level.
    std::vector<xcb_window_t> WindowsOf(std::uint32_t pid, int depth = 3) const
    {
        std::vector<xcb_window_t> found;
        std::deque<std::pair<xcb_window_t, int>> next;
        for (const xcb_screen_t* screen : screens_)
            next.emplace_back(screen->root, 0);
        while (!next.empty()) {
            const auto [window, level] = next.front();
            next.pop_front();
            for (const xcb_window_t child : Children(window)) {
                const std::vector<std::uint32_t> owner = Cardinals(child, "_NET_WM_PID");
                if (!owner.empty() && owner[0] == pid)
                    found.push_back(child);
                else if (level + 1 < depth)
                    next.emplace_back(child, level + 1);
            }
        }
        return found;
    }

    // Acting. Make, Remove, Destroy and Restack return once the server has done what they
    // ask (unless told not to wait), so that it shows on other connections at once.

    xcb_window_t Make(const NewWindow& w)
    {
        const xcb_window_t id = xcb_generate_id(c_);
        std::uint32_t mask = 0;
        std::vector<std::uint32_t> values;  // in the order of their bits in the mask
        if (w.background && !w.inputOnly) {
            mask |= XCB_CW_BACK_PIXEL;
            values.push_back(*w.background);
        }
        if (w.overrideRedirect) {
            mask |= XCB_CW_OVERRIDE_REDIRECT;
            values.push_back(1);
        }
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, w.parent != XCB_WINDOW_NONE ? w.parent : Root(), w.x, w.y,
                          w.width, w.height, 0,
                          w.inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, mask, values.data());
        for (const WindowProperty& p : w.properties)
            Set(id, p);
        if (w.mapped)
            xcb_map_window(c_, id);
        if (w.wait)
            RoundTrip();
        return id;
    }

    // The short form for a window of the given properties.
    xcb_window_t Make(const std::vector<WindowProperty>& properties, bool mapped = false,
                      xcb_window_t parent = XCB_WINDOW_NONE)
    {
        return Make(NewWindow {.properties = properties, .parent = parent, .mapped = mapped});
    }

    // Replaces the property; returns without waiting, as a step of something larger.
    void Set(xcb_window_t window, const WindowProperty& p)
    {
        const xcb_atom_t name = Atom(p.name);
        const xcb_atom_t type = Atom(p.type);
        const std::size_t unit = p.format / 8u;
        // In slices, so that no request outgrows what the server takes.
        constexpr std::size_t kSlice = 64 * 1024;
        std::size_t done = 0;
        do {
            const std::size_t n = std::min(kSlice, p.value.size() - done);
            xcb_change_property(c_, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, window, name, type,
                                p.format, static_cast<std::uint32_t>(n / unit), p.value.data() + done);
            done += n;
        } while (done < p.value.size());
    }

    void Remove(xcb_window_t window, const char* name)
    {
        xcb_delete_property(c_, window, Atom(name));
        RoundTrip();
    }

    void Destroy(xcb_window_t window, bool wait = true)
    {
        xcb_destroy_window(c_, window);
        if (wait)
            RoundTrip();
    }

    void Restack(xcb_window_t window, xcb_stack_mode_t mode)
    {
        const std::uint32_t value = mode;
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &value);
        RoundTrip();
    }

    // What a window manager sends when the user closes the window.
    void SendDeleteWindow(xcb_window_t window) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    std::vector<const xcb_screen_t*> screens_;
    mutable std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};
