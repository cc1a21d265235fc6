#include "platform/WindowDestroyed.h"

#include <QCoreApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>

namespace platform {

WindowDestroyedWatch::WindowDestroyedWatch(QWidget& widget, std::function<void()> destroyed)
    : widget_(&widget), destroyed_(std::move(destroyed))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowDestroyedWatch::~WindowDestroyedWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowDestroyedWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (told_ || !widget_ || type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
        return false;
    // The window's own handle: Qt may replace the X window behind a widget without the
    // widget's id following. Our own destruction of it never reaches here, as Qt drops the
    // handle first.
    const QWindow* handle = widget_->windowHandle();
    if (!handle || !handle->handle()
        || reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != handle->winId())
        return false;
    told_ = true;
    // Not from inside the filter: Qt is in the middle of dispatching the event.
    QMetaObject::invokeMethod(widget_, destroyed_, Qt::QueuedConnection);
    return false;
}

}  // namespace platform
