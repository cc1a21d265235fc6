#pragma once
// The test's own connection to the X server (XcbConnection.h), for the tests built on Qt:
// rectangles come as QRect.

#include "support/XcbConnection.h"

#include <QRect>

#include <cstdlib>

class XcbClient : public XcbConnection
{
public:
    using XcbConnection::XcbConnection;

    // The window's rectangle in root coordinates.
    QRect Geometry(xcb_window_t window) const
    {
        xcb_connection_t* c = Connection();
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* at
            = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, Root(), 0, 0), nullptr);
        const QRect rect = size && at ? QRect(at->dst_x, at->dst_y, size->width, size->height) : QRect();
        std::free(size);
        std::free(at);
        return rect;
    }
};
