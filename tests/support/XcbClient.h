#pragma once
// A connection of the test's own to the X server of $DISPLAY (or of `display`), to read
// what the window system itself knows of a window rather than what Qt believes.

#include <xcb/xcb.h>

#include "support/XcbAtom.h"

#include <QRect>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class XcbClient
{
public:
    explicit XcbClient(const char* display = nullptr) : c_(xcb_connect(display, nullptr)) { }
    ~XcbClient() { xcb_disconnect(c_); }
    XcbClient(const XcbClient&) = delete;
    XcbClient& operator=(const XcbClient&) = delete;

    bool Connected() const { return xcb_connection_has_error(c_) == 0; }

    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    xcb_atom_t Atom(const char* name) const { return InternAtom(c_, name); }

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

    // The window's rectangle in root coordinates.
    QRect Geometry(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        xcb_translate_coordinates_reply_t* at
            = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, Root(), 0, 0), nullptr);
        const QRect rect = size && at ? QRect(at->dst_x, at->dst_y, size->width, size->height) : QRect();
        std::free(size);
        std::free(at);
        return rect;
    }

    // The root's child that holds `window`: the window itself on a bare X server, the
    // frame around it under a window manager.
    xcb_window_t TopLevelOf(xcb_window_t window) const
    {
        for (;;) {
            xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
            const xcb_window_t parent = reply ? reply->parent : xcb_window_t {XCB_WINDOW_NONE};
            std::free(reply);
            if (parent == XCB_WINDOW_NONE || parent == Root())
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

    // The children of `window` (of the root when none is given), bottom to top.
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
};
