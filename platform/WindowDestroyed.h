#pragma once
// Tells when another client destroys the X window behind one of the program's widgets, which
// Qt itself does not notice: the widget would live on with no window to show it.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

// While it lives, calls `destroyed` once, from the event loop, when the X window that
// `widget` shows on now is destroyed by another client. Does nothing on other platforms.
class WindowDestroyedWatch final : public QAbstractNativeEventFilter
{
public:
    WindowDestroyedWatch(QWidget& widget, std::function<void()> destroyed);
    ~WindowDestroyedWatch() override;
    WindowDestroyedWatch(const WindowDestroyedWatch&) = delete;
    WindowDestroyedWatch& operator=(const WindowDestroyedWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QPointer<QWidget> widget_;
    std::function<void()> destroyed_;
    bool told_ = false;
};

}  // namespace platform
