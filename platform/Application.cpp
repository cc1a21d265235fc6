#include "platform/Application.h"

#include "platform/Cp936.h"
#include "platform/Form.h"
#include "platform/HintWindow.h"
#include "platform/MessageDialog.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

TApplication* Application = nullptr;

namespace {

// Qt does not let exceptions cross its event loop; whatever escapes the handlers of
// our controls' events is caught here and reported like any other error.
class GuardedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException(std::current_exception());
            return false;
        }
    }
};

void PrintError(const QString& line)
{
    std::fprintf(stderr, "uidemos: %s\n", line.toLocal8Bit().constData());
}

// While Qt starts, its messages are held back: when it cannot start it writes a page of
// diagnostics and aborts, and one line says all a user needs. Once it runs, the held
// messages go out as usual.
QtMessageHandler previousHandler = nullptr;
bool starting = false;
bool displayFailed = false;
QStringList heldMessages;

void WriteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// Says in one line why the program cannot go on and ends it with status 1. Whoever
// notices first, Qt's event loop or the watch below, holds the lock to the end.
std::atomic<bool> closing {false};

[[noreturn]] void EndWith(const QString& line)
{
    static std::mutex once;
    once.lock();
    PrintError(line);
    std::_Exit(1);
}

[[noreturn]] void ServerLost()
{
    EndWith(
        QStringLiteral("lost the connection to the X server (display \"%1\")").arg(qEnvironmentVariable("DISPLAY")));
}

// Qt notices a dead X server only when its event loop runs, which it does not while it waits
// up to five seconds for another client to hand over the clipboard. This thread sleeps until
// the connection's socket is shut, which at the end of a normal run Qt does itself.
void WatchServer()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    std::thread([fd = xcb_get_file_descriptor(x11->connection())] {
        pollfd watched {fd, POLLRDHUP, 0};
        while (poll(&watched, 1, -1) < 0 && errno == EINTR) { }
        if ((watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) && !closing)
            ServerLost();
    }).detach();
}

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        if (!displayFailed)
            PrintError(message.section(QLatin1Char('\n'), 0, 0));
        else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            PrintError(QStringLiteral("cannot open display \"%1\"").arg(qEnvironmentVariable("DISPLAY")));
        else
            PrintError(QStringLiteral("cannot open the Wayland display \"%1\" (and DISPLAY is not set)")
                           .arg(qEnvironmentVariable("WAYLAND_DISPLAY")));
        std::_Exit(1);
    }
    // Where the runtime folder is missing or not private, Qt uses one of its own and says
    // so; the program keeps nothing there.
    if (message.startsWith(QLatin1String("QStandardPaths: "))
        && (message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("runtime directory"))))
        return;
    if (!starting) {
        if (message.startsWith(QLatin1String("The X11 connection broke")))
            ServerLost();
        WriteMessage(type, context, message);
        return;
    }
    if (message.contains(QLatin1String("could not connect to display")))
        displayFailed = true;
    heldMessages << qFormatLogMessage(type, context, message);
}

// Picks the X server when there is one (also under Wayland with XWayland, so that the
// window list can ask it) and tells in one line when there is no display at all.
bool DisplayNamed()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    PrintError(QStringLiteral("no display to show the window on (DISPLAY is not set)"));
    return false;
}

QString ExecutablePath(const char* argv0)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !self.isEmpty() ? self : QFile::decodeName(argv0 ? argv0 : "");
}

// Qt names the class of each window (WM_CLASS) after RESOURCE_NAME or else argv[0], both as
// long as the caller likes; a longer name is cut, between two characters of UTF-8.
void BoundResourceName(const char* argv0)
{
    QByteArray name = qgetenv("RESOURCE_NAME");
    if (name.isEmpty()) {
        name = argv0 ? argv0 : "";
        name.remove(0, name.lastIndexOf('/') + 1);
    }
    auto size = static_cast<qsizetype>(platform::kMaxTitleBytes);
    if (name.size() <= size)
        return;
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    qputenv("RESOURCE_NAME", name.left(size));
}

QString TitleFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    QString title = name.left(1) + name.mid(1).toLower();
    // A file name is short, but argv[0] may be as long as the caller likes; no UTF-16 unit
    // takes more than two bytes of code page 936.
    qsizetype size = std::min<qsizetype>(title.size(), platform::kMaxTitleBytes / 2);
    if (size < title.size() && title[size].isLowSurrogate())
        --size;
    title.truncate(size);
    return title;
}

}  // namespace

std::string ApplicationTitleFor(std::string_view path)
{
    return platform::ToAnsi(TitleFor(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())))));
}

std::string ErrorMessageText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    closing = true;
    forms_.clear();
    if (qt_)
        platform::ReleaseHints();
    qt_.reset();
    Application = nullptr;
}

bool TApplication::Initialize()
{
    if (!platform::Cp936Available()) {
        PrintError(QStringLiteral("this Qt has no converter for code page 936 (windows-936)"));
        return false;
    }
    if (!DisplayNamed())
        return false;
    BoundResourceName(argc_ > 0 ? argv_[0] : nullptr);
    starting = true;
    previousHandler = qInstallMessageHandler(StartupMessages);
    qt_ = std::make_unique<GuardedApplication>(argc_, argv_);
    starting = false;
    for (const QString& message : std::exchange(heldMessages, {}))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Qt paints in 16 bits a pixel or more, and on a display of 8 it draws black and crashes.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() < 15) {
        PrintError(QStringLiteral("the display \"%1\" has %2 bits a pixel; the program needs at least 15")
                       .arg(qEnvironmentVariable("DISPLAY"))
                       .arg(screen->depth()));
        return false;
    }
    // Qt titles its hidden client-leader window, which stands for the application's own
    // window, with the application name.
    const QString title = TitleFor(ExecutablePath(argc_ > 0 ? argv_[0] : nullptr));
    QCoreApplication::setApplicationName(title);
    // Lets a Wayland desktop match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(UIDEMOS_APP_ID));
    title_ = platform::ToAnsi(title);
    WatchServer();
    return true;
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

namespace {

// Another client may destroy the main window; the program would live on without one.
class MainWindowWatch final : public QAbstractNativeEventFilter
{
public:
    explicit MainWindowWatch(const QWidget& window) : window_(window) { }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        // The window's own handle: Qt may replace the X window behind a widget without the
        // widget's id following.
        const QWindow* handle = window_.windowHandle();
        if (handle && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == handle->winId())
            EndWith(QStringLiteral("the main window was destroyed by another program"));
        return false;
    }

private:
    const QWidget& window_;
};

}  // namespace

int TApplication::Run()
{
    if (!mainForm_)
        return QApplication::exec();
    mainForm_->show();
    MainWindowWatch watch(*mainForm_);
    qt_->installNativeEventFilter(&watch);
    const int status = QApplication::exec();
    qt_->removeNativeEventFilter(&watch);
    return status;
}

void TApplication::Guard(const std::function<void()>& handler)
{
    std::exception_ptr error;
    ++handlerDepth_;
    try {
        handler();
    } catch (...) {
        error = std::current_exception();
    }
    if (--handlerDepth_ == 0) {
        for (const auto& task : std::exchange(handlerEndTasks_, {})) {
            try {
                task();
            } catch (...) {
                error = error ? error : std::current_exception();
            }
        }
    }
    if (error)
        HandleException(error);
}

bool TApplication::AtHandlerEnd(std::function<void()> task)
{
    if (handlerDepth_ == 0)
        return false;
    handlerEndTasks_.push_back(std::move(task));
    return true;
}

void TApplication::HandleException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception& error)
{
    platform::ShowMessageBox(platform::MessageIcon::Error, title_, ErrorMessageText(error.what()));
}
