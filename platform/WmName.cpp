#include "platform/WmName.h"

#include "platform/CompoundText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QVariant>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Writes WM_NAME after Qt has written its own: when a window's platform window is made, when
// it is shown, and at each change of its title, which Qt tells once it has written the title.
void FlushXlib(Display* display);

// The X window whose WM_NAME was written last, on each QWindow.
constexpr const char* kWrittenTo = "uidemos_wm_name_written_to";

class WmNameWriter final : public QObject
{
public:
    WmNameWriter(Display* display, xcb_connection_t* connection, QObject* parent)
        : QObject(parent), display_(display), connection_(connection)
    {
        const char name[] = "COMPOUND_TEXT";
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (reply)
            compoundText_ = reply->atom;
        std::free(reply);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window)
            return false;
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated) {
            connect(window, &QWindow::windowTitleChanged, this, &WmNameWriter::TitleChanged, Qt::UniqueConnection);
            Write(*window);
        } else if (event->type() == QEvent::Show) {
            // A widget writes its title once more, straight to the platform window, after
            // making it and before showing it.
            Write(*window);
        } else if (event->type() == QEvent::Expose && window->handle()
                   && window->property(kWrittenTo).value<WId>() != window->winId()) {
            // Qt may make the X window anew as it shows it, without telling, and title it.
            Write(*window);
        }
        return false;
    }

private:
    void TitleChanged()
    {
        if (auto* window = qobject_cast<QWindow*>(sender()))
            Write(*window);
    }

    void Write(QWindow& window) const
    {
        if (!window.isTopLevel() || window.type() == Qt::Desktop || !window.handle())
            return;
        const QString title = window.title();
        const bool latin1 = IsLatin1String(title);
        if (!latin1 && compoundText_ == XCB_ATOM_NONE)
            return;
        // Qt's own WM_NAME waits in Xlib's buffer; it goes out first, so that ours stays.
        FlushXlib(display_);
        const std::string bytes = latin1 ? title.toLatin1().toStdString() : EncodeCompoundText(title);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                            XCB_ATOM_WM_NAME, latin1 ? xcb_atom_t {XCB_ATOM_STRING} : compoundText_, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        xcb_flush(connection_);
        window.setProperty(kWrittenTo, QVariant::fromValue(window.winId()));
    }

    Display* display_;
    xcb_connection_t* connection_;
    xcb_atom_t compoundText_ = XCB_ATOM_NONE;
};

}  // namespace

void WriteWmNames()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || !x11->connection())
        return;
    qGuiApp->installEventFilter(new WmNameWriter(x11->display(), x11->connection(), qGuiApp));
}

}  // namespace platform

// Last, since Xlib's macros (Expose, None, Bool) clash with Qt's names above.
#include <X11/Xlib.h>

namespace platform {
namespace {

void FlushXlib(Display* display)
{
    XFlush(display);
}

}  // namespace
}  // namespace platform
