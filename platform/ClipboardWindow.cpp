#include "platform/ClipboardWindow.h"

#include "platform/CommandLine.h"
#include "platform/DisplayConnection.h"
#include "platform/XcbRequests.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// The 8-bit property `name` of `window`, up to 4 KiB, with its type.
struct Property
{
    xcb_atom_t name = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string value;
};

Property Read(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name)
{
    Property property;
    property.name = name;
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (reply && reply->format == 8) {
        property.type = reply->type;
        property.value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    return property;
}

// Qt makes its clipboard window with the connection, an unmapped child of the root in the
// connection's own range of ids, and names it for the application.
xcb_window_t FindClipboardWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netWmName)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i) {
        if ((children[i] & ~setup->resource_id_mask) != setup->resource_id_base)
            continue;
        if (Read(c, children[i], netWmName).value.starts_with("Qt Selection Owner for "))
            return children[i];
    }
    return XCB_WINDOW_NONE;
}

// Lives as long as the application, whose child it is.
class ClipboardWindowKeeper final : public QObject, public QAbstractNativeEventFilter
{
public:
    ClipboardWindowKeeper(xcb_connection_t* c, const xcb_screen_t& screen, xcb_window_t window)
        : QObject(QCoreApplication::instance()),
          c_(c),
          root_(screen.root),
          visual_(screen.root_visual),
          window_(window),
          clipboard_(InternAtom(c, "CLIPBOARD"))
    {
        const xcb_atom_t netWmName = InternAtom(c, "_NET_WM_NAME");
        titles_[0] = Read(c, window, netWmName);
        titles_[1] = Read(c, window, XCB_ATOM_WM_NAME);
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
                MakeAgain();
            break;
        case XCB_PROPERTY_NOTIFY:
            if (const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                offering_ && change->window == window_) {
                offering_ = false;
                Offer(change->time);
            }
            break;
        }
        return false;
    }

private:
    void MakeAgain()
    {
        // X lets a client give an id of its own range to a new window once the old one has
        // gone, and Qt keeps the id alone.
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        const XReply<xcb_generic_error_t> error(xcb_request_check(
            c_,
            xcb_create_window_checked(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 3, 3, 0,
                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_EVENT_MASK, &events)));
        if (error) {
            Stop();
            return;
        }
        for (const Property& title : titles_)
            if (title.type != XCB_ATOM_NONE)
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, title.name, title.type, 8,
                                    static_cast<std::uint32_t>(title.value.size()), title.value.data());
        // Qt learns of other clients' copies through XFixes events for this window, which went
        // with it.
        if (const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
            xfixes && xfixes->present) {
            const std::uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
            xcb_xfixes_select_selection_input(c_, window_, XCB_ATOM_PRIMARY, mask);
            xcb_xfixes_select_selection_input(c_, window_, clipboard_, mask);
        }
        // The selections are taken at the server's time, which X tells only in an event: that
        // of a change of nothing to the window's title. Taken at no time, they would not be
        // told to the clients that watch them through XFixes.
        const Property& title = titles_[0].type != XCB_ATOM_NONE ? titles_[0] : titles_[1];
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, title.name,
                            title.type != XCB_ATOM_NONE ? title.type : xcb_atom_t {XCB_ATOM_STRING}, 8, 0, "");
        offering_ = true;
        xcb_flush(c_);
    }

    // The selections went to no one with the window; what Qt still holds is offered again,
    // unless another client has copied since.
    void Offer(xcb_timestamp_t time)
    {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const std::pair<xcb_atom_t, bool> selections[]
            = {{clipboard_, clipboard->ownsClipboard()}, {XCB_ATOM_PRIMARY, clipboard->ownsSelection()}};
        for (const auto& [selection, held] : selections) {
            if (!held || selection == XCB_ATOM_NONE)
                continue;
            const XReply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
            if (owner && owner->owner == XCB_WINDOW_NONE)
                xcb_set_selection_owner(c_, window_, selection, time);
        }
        xcb_flush(c_);
    }

    void Stop()
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        PrintError(QStringLiteral("another program destroyed the clipboard's window, which could not be made "
                                  "again; copying to the clipboard has stopped"));
        // Qt would say so again at every copy.
        HoldBackQtMessages([](const QString& message) { return message.startsWith(QLatin1String("QXcbClipboard")); });
    }

    xcb_connection_t* const c_;
    const xcb_window_t root_;
    const xcb_visualid_t visual_;
    const xcb_window_t window_;
    const xcb_atom_t clipboard_;
    Property titles_[2];
    bool offering_ = false;  // the time to take the selections at is to come
};

}  // namespace

void KeepClipboardWindow()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    QGuiApplication::clipboard();  // which makes Qt's clipboard, and its window with it
    const xcb_atom_t netWmName = InternAtom(c, "_NET_WM_NAME");
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens)) {
        if (const xcb_window_t window = FindClipboardWindow(c, screens.data->root, netWmName)) {
            new ClipboardWindowKeeper(c, *screens.data, window);
            return;
        }
    }
}

}  // namespace platform
