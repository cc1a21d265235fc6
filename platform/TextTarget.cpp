/*
 * Answers other X11 clients that ask for the program's clipboard or primary selection as TEXT,
 * ahead of Qt's own answer. AnswerTextTarget makes one object, which looks up its atoms once and
 * then sees the application's native events in nativeEventFilter. A request it can answer in one
 * piece gets the bytes as a property on the requestor's window, then a SelectionNotify, and the
 * filter returns true to keep the event from Qt. Everything else returns false and goes on to Qt.
 */
#include "platform/TextTarget.h"

#include "platform/CompoundText.h"
#include "platform/XcbRequests.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Lives as long as the application, whose child it is. Runs before Qt sees the request.
class TextTargetAnswer final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit TextTargetAnswer(xcb_connection_t* c)
        : QObject(QCoreApplication::instance()),
          c_(c),
          clipboard_(InternAtom(c, "CLIPBOARD")),
          text_(InternAtom(c, "TEXT")),
          compoundText_(InternAtom(c, "COMPOUND_TEXT")),
          // What one ChangeProperty request can carry, as Qt reckons it.
          most_(static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 24)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
        // Without the test of text_, an atom of None would match a request whose target is None. A
        // request that names no property leaves nowhere to write, so Qt gets it.
        if (request.target != text_ || text_ == XCB_ATOM_NONE || request.property == XCB_ATOM_NONE)
            return false;
        const QClipboard& clipboard = *QGuiApplication::clipboard();
        const bool primary = request.selection == XCB_ATOM_PRIMARY;
        if (!(primary ? clipboard.ownsSelection() : request.selection == clipboard_ && clipboard.ownsClipboard()))
            return false;
        const QMimeData* data = clipboard.mimeData(primary ? QClipboard::Selection : QClipboard::Clipboard);
        if (!data || !data->hasText())
            return false;
        const QString text = data->text();
        const bool latin1 = IsLatin1String(text);
        const std::string bytes = latin1 ? text.toLatin1().toStdString() : EncodeCompoundText(text);
        // With a maximum request length of 65535 four-byte units, most_ is 65535 * 4 - 24 = 262116
        // bytes.
        if (bytes.size() > most_)
            return false;
        // The property has to be written before the event below, since the requestor reads it on
        // being notified.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            latin1 ? xcb_atom_t {XCB_ATOM_STRING} : compoundText_, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // A property other than None tells the requestor that the conversion succeeded.
        notify.property = request.property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        // xcb buffers its requests, so without the flush the requestor could be left waiting.
        xcb_flush(c_);
        return true;
    }

private:
    xcb_connection_t* const c_;
    const xcb_atom_t clipboard_;
    const xcb_atom_t text_;
    const xcb_atom_t compoundText_;
    const std::size_t most_;
};

}  // namespace

void AnswerTextTarget()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        new TextTargetAnswer(x11->connection());
}

}  // namespace platform
