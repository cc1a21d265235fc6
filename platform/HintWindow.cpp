#include "platform/HintWindow.h"

#include "platform/Cp936.h"
#include "platform/WindowDestroyed.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kPauseMs = 500;
constexpr int kHidePauseMs = 2500;

class THintWindow final : public QLabel
{
public:
    THintWindow()
        : QLabel(nullptr,
                 Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    {
        setObjectName(QStringLiteral("HintWindow"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::PlainText);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    }

    // Titled with `text` cut to a title's length, which the X server takes in one request,
    // and showing as much of that as the screen's width holds, a cut marked by an ellipsis.
    void ActivateHint(std::string_view text, const QPoint& cursor)
    {
        const std::string_view cut = CutAt(text, kMaxTitleBytes);
        const QString title = FromAnsi(cut);
        const QScreen* screen = ScreenAt(cursor);
        const int width = screen ? screen->availableGeometry().width() : QWIDGETSIZE_MAX;
        const QString shown = cut.size() < text.size() ? title + QChar(0x2026) : title;
        setText(fontMetrics().elidedText(shown, Qt::ElideRight, width - 2 * margin()));
        // Not adjustSize(), which stops a window at two thirds of the screen and would hide
        // the end of a text cut to the screen's width, ellipsis and all. A text's extent may
        // pass its advance by a pixel or two: it is cut that much shorter.
        QSize size = sizeHint();
        if (size.width() > width) {
            setText(fontMetrics().elidedText(shown, Qt::ElideRight, 2 * width - 2 * margin() - size.width()));
            size = sizeHint();
        }
        setWindowTitle(title);
        resize(size);
        move(Placement(cursor));
        show();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QStylePainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        painter.drawPrimitive(QStyle::PE_PanelTipLabel, frame);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    static const QScreen* ScreenAt(const QPoint& cursor)
    {
        const QScreen* screen = QGuiApplication::screenAt(cursor);
        return screen ? screen : QGuiApplication::primaryScreen();
    }

    // Below the pointer like any tooltip, moved back onto the screen where it would not fit.
    QPoint Placement(const QPoint& cursor) const
    {
        QPoint at = cursor + QPoint(2, 20);
        const QScreen* screen = ScreenAt(cursor);
        if (!screen)
            return at;
        const QRect area = screen->availableGeometry();
        if (at.x() + width() > area.right() + 1)
            at.setX(area.right() + 1 - width());
        if (at.y() + height() > area.bottom() + 1)
            at.setY(cursor.y() - 4 - height());
        at.setX(std::max(at.x(), area.left()));
        at.setY(std::max(at.y(), area.top()));
        return at;
    }
};

// What a screen reader learns of the hint window: a tooltip, named by the hint it shows.
class THintAccessible final : public QAccessibleWidget
{
public:
    explicit THintAccessible(THintWindow* window) : QAccessibleWidget(window, QAccessible::ToolTip) { }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? static_cast<const QLabel*>(widget())->text() : QAccessibleWidget::text(kind);
    }

    static QAccessibleInterface* Create(const QString&, QObject* object)
    {
        auto* window = dynamic_cast<THintWindow*>(object);
        return window ? new THintAccessible(window) : nullptr;
    }
};

// Whether the X server reported a movement of the pointer after its last button press.
// The server may report presses at the pointer's new place before the movement that took
// it there, as after a quick series of presses; Qt then drops that movement as one that
// goes nowhere, and no movement would follow the last press.
class PointerMotionWatch final : public QAbstractNativeEventFilter
{
public:
    PointerMotionWatch()
    {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        xcb_connection_t* c = x11->connection();
        static constexpr char kName[] = "XInputExtension";
        xcb_query_extension_reply_t* reply
            = xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(kName), kName), nullptr);
        if (reply && reply->present)
            xinput_ = reply->major_opcode;
        std::free(reply);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PointerMotionWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    PointerMotionWatch(const PointerMotionWatch&) = delete;
    PointerMotionWatch& operator=(const PointerMotionWatch&) = delete;

    // True once after each press that the server followed by a movement.
    bool TakeMotionAfterPress() { return std::exchange(motionAfterPress_, false); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        int kind = event->response_type & 0x7F;
        if (kind == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension != xinput_)
                return false;
            kind = generic->event_type;  // XI_ButtonPress and XI_Motion share the core numbers
        }
        if (kind == XCB_BUTTON_PRESS)
            motionAfterPress_ = false;
        else if (kind == XCB_MOTION_NOTIFY)
            motionAfterPress_ = true;
        return false;
    }

private:
    int xinput_ = -1;
    bool motionAfterPress_ = false;
};

// Watches the whole application's input: the pointer over a control with hints, and
// every key and button press, which cancel a hint.
class HintManager final : public QObject
{
public:
    HintManager()
    {
        // Qt's default, coarse timers may fire up to 5 % early.
        for (QTimer* timer : {&pause_, &hidePause_}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        connect(&pause_, &QTimer::timeout, this, [this] { Show(); });
        connect(&hidePause_, &QTimer::timeout, this, [this] {
            Hide();
            armed_ = false;
        });
        qApp->installEventFilter(this);
        // Once Qt has handed on every event it had, a movement that the server reported
        // after the last press but Qt dropped still counts.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { CatchUpMotion(); });
    }

    void Watch(QWidget* control, std::function<std::string()> hint)
    {
        Unwatch(control);
        control->setMouseTracking(true);
        for (QWidget* child : control->findChildren<QWidget*>())
            child->setMouseTracking(true);
        watched_.push_back({control, std::move(hint)});
    }

    void Unwatch(QWidget* control)
    {
        std::erase_if(watched_, [control](const Watched& w) { return w.control == control || !w.control; });
        if (current_ == control)
            Cancel();
    }

    QWidget* Window() const { return window_.get(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Cancel();
            movedSincePress_ = false;
            if (receiver->isWidgetType())
                pressedOn_ = static_cast<QWidget*>(receiver);
            break;
        case QEvent::MouseMove:
            movedSincePress_ = true;
            if (receiver->isWidgetType())
                Moved(static_cast<QWidget*>(receiver));
            break;
        case QEvent::Leave:
            if (receiver == current_)
                Cancel();
            break;
        default: break;
        }
        return false;
    }

private:
    struct Watched
    {
        QPointer<QWidget> control;
        std::function<std::string()> hint;
    };

    const Watched* Find(const QWidget* widget) const
    {
        for (const Watched& w : watched_)
            if (w.control && (w.control == widget || w.control->isAncestorOf(widget)))
                return &w;
        return nullptr;
    }

    void Moved(QWidget* widget)
    {
        const Watched* watched = Find(widget);
        if (!watched) {
            if (current_)
                Cancel();
            return;
        }
        if (watched->control != current_) {
            Cancel();
            current_ = watched->control;
        }
        if (armed_ && !showing_ && !pause_.isActive())
            pause_.start(kPauseMs);
    }

    void Show()
    {
        const Watched* watched = Find(current_);
        if (!watched)
            return;
        const std::string hint = watched->hint();
        const std::string_view text = ShortHint(hint);
        if (text.empty())
            return;
        if (!window_) {
            static const bool accessible = (QAccessible::installFactory(THintAccessible::Create), true);
            (void)accessible;
            window_ = std::make_unique<THintWindow>();
            windowGone_ = std::make_unique<WindowDestroyedWatch>(*window_, [this] { Dropped(); });
        }
        window_->ActivateHint(text, QCursor::pos());
        showing_ = true;
        hidePause_.start(kHidePauseMs);
    }

    void Hide()
    {
        pause_.stop();
        hidePause_.stop();
        if (showing_ && window_)
            window_->hide();
        showing_ = false;
    }

    // Another client destroyed the window: Qt would go on showing the widget on a window that
    // is no more, so the next hint gets a new one. A hint it showed is over, as when it hides
    // itself.
    void Dropped()
    {
        if (showing_)
            armed_ = false;
        Hide();
        windowGone_.reset();
        window_.release()->deleteLater();  // from inside its own event
    }

    void CatchUpMotion()
    {
        if (motion_.TakeMotionAfterPress() && !movedSincePress_ && pressedOn_) {
            movedSincePress_ = true;
            Moved(pressedOn_);
        }
    }

    // Hides the hint and lets the next movement over a control show one again.
    void Cancel()
    {
        Hide();
        armed_ = true;
        current_ = nullptr;
    }

    std::vector<Watched> watched_;
    QPointer<QWidget> current_;
    PointerMotionWatch motion_;
    QPointer<QWidget> pressedOn_;  // the widget of the last press
    bool movedSincePress_ = true;
    std::unique_ptr<THintWindow> window_;
    std::unique_ptr<WindowDestroyedWatch> windowGone_;  // after the window, so that it goes first
    QTimer pause_;
    QTimer hidePause_;
    bool armed_ = true;
    bool showing_ = false;
};

std::unique_ptr<HintManager> manager;

HintManager& Manager()
{
    if (!manager)
        manager = std::make_unique<HintManager>();
    return *manager;
}

}  // namespace

std::string_view ShortHint(std::string_view hint)
{
    for (std::size_t i = 0; i < hint.size(); i += CharSize(hint, i))
        if (hint[i] == '|')
            return hint.substr(0, i);
    return hint;
}

void ShowHintsFor(QWidget* control, std::function<std::string()> hint)
{
    Manager().Watch(control, std::move(hint));
}

void StopHintsFor(QWidget* control)
{
    Manager().Unwatch(control);
}

void ReleaseHints()
{
    manager.reset();
}

QWidget* HintWindow()
{
    return manager ? manager->Window() : nullptr;
}

}  // namespace platform
