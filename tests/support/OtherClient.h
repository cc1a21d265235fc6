#pragma once
// Another X client beside the program, in the test's own process: it reads the selections and
// takes them over a connection of its own while Qt's event loop runs, so that the program,
// which answers from that loop, can serve it.

#include "support/XcbConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline xcb_window_t OwnerOf(const XcbConnection& x, const char* selection)
{
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.Atom(selection)), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t {XCB_WINDOW_NONE};
}

// Lets Qt's event loop run until `done` holds or `ms` milliseconds have passed.
template <class Done>
inline bool SpinUntil(Done done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The other client: its own window, from which it asks for selections and takes them.
class OtherClient
{
public:
    OtherClient()
    {
        window_ = x_.Make({.width = 1, .height = 1});
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x_.Connection(), window_, XCB_CW_EVENT_MASK, &events);
        x_.RoundTrip();
    }

    const XcbConnection& X() const { return x_; }

    // The selection converted to `target`, or nothing when it has no owner or the owner
    // refuses.
    std::optional<std::string> Read(const char* selection, const char* target = "UTF8_STRING")
    {
        xcb_connection_t* c = x_.Connection();
        xcb_convert_selection(c, window_, x_.Atom(selection), x_.Atom(target), x_.Atom("READ_BACK"), XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<xcb_atom_t> property;
        SpinUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
                    property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
                std::free(event);
            }
            return property.has_value();
        });
        if (!property || *property == XCB_ATOM_NONE)
            return std::nullopt;
        return x_.Property(window_, "READ_BACK");
    }

    // As a well-made client takes it: at the server's time, which an empty change of a
    // property on its own window tells.
    void Take(const char* selection)
    {
        // X counts time in milliseconds, and Qt takes no news of a selection from the very
        // millisecond of its own last event as news.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        xcb_connection_t* c = x_.Connection();
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, x_.Atom("TAKE_TIME"), XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (time == XCB_CURRENT_TIME) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event || event->response_type == 0) {
                std::free(event);
                break;
            }
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
        }
        xcb_set_selection_owner(c, window_, x_.Atom(selection), time);
        x_.RoundTrip();
    }
    xcb_window_t Window() const { return window_; }

    // The names of the targets that the owner of the selection offers.
    std::vector<std::string> Targets(const char* selection)
    {
        const std::optional<std::string> atoms = Read(selection, "TARGETS");
        std::vector<std::string> names;
        if (!atoms)
            return names;
        xcb_connection_t* c = x_.Connection();
        for (std::size_t at = 0; at + 4 <= atoms->size(); at += 4) {
            xcb_atom_t atom;
            std::memcpy(&atom, atoms->data() + at, 4);
            std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
                xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
            if (name)
                names.emplace_back(xcb_get_atom_name_name(name.get()),
                                   static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
        }
        return names;
    }

private:
    XcbConnection x_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};
