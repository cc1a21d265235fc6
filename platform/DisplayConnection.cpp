#include "platform/DisplayConnection.h"

#include "platform/CommandLine.h"
#include "platform/Cp936.h"
#include "platform/PlatformChoice.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

// What Qt says while it starts, held back until it runs (StartDisplay).
QtMessageHandler previousHandler = nullptr;
bool starting = false;
QStringList heldMessages;
// What the program has said itself, and Qt need not (HoldBackQtMessages).
std::vector<std::function<bool(const QString&)>> heldBack;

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

// What Qt said while it started, kept for the one line that says why it could not.
struct StartFailure
{
    bool displayFailed = false;
    QString display;  // the X display that could not be opened
    bool waylandFailed = false;
    QString missingPlugin;  // a platform plugin that is not installed
    QString failedPlugin;   // a platform plugin that is installed but did not start
    QString reason;         // the first other thing Qt said, where the trouble began
};
StartFailure failure;
// The platform plugins that the command line or the environment asks for, or that the program
// chose itself (ChooseDisplay), as QT_QPA_PLATFORM lists them.
QString askedPlatform;
bool choseItself = false;

// Qt's words between the quotation marks after `before`, or an empty string.
QString Quoted(const QString& message, QLatin1String before)
{
    const qsizetype at = message.indexOf(before);
    if (at < 0)
        return {};
    const qsizetype start = at + before.size();
    const qsizetype end = message.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : message.mid(start, end - start);
}

void NoteStartupMessage(const QString& message)
{
    constexpr QLatin1String kNoDisplay("could not connect to display");
    if (message.startsWith(kNoDisplay)) {
        failure.displayFailed = true;
        failure.display = message.mid(kNoDisplay.size()).trimmed();
    } else if (message.startsWith(QLatin1String("Failed to create wl_display"))) {
        failure.waylandFailed = true;
    } else if (const QString missing = Quoted(message, QLatin1String("Could not find the Qt platform plugin \""));
               !missing.isEmpty()) {
        failure.missingPlugin = missing;
    } else if (const QString failed = Quoted(message, QLatin1String("Could not load the Qt platform plugin \""));
               !failed.isEmpty()) {
        failure.failedPlugin = failed;
    } else if (failure.reason.isEmpty() && !message.startsWith(QLatin1String("QStandardPaths:"))) {
        failure.reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    }
}

QString PluginFailureLine(const QString& plugin, const QString& reason)
{
    return QStringLiteral("the Qt platform plugin \"%1\" could not start: %2").arg(plugin, reason);
}

// The plugin of the list that Qt was starting when it gave up: the first that did not give way
// to the next one.
QString TriedPlugin()
{
    for (const QString& entry : askedPlatform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const bool gaveWay = (name == QLatin1String("wayland") && failure.waylandFailed)
            || (name == QLatin1String("xcb") && failure.displayFailed) || name == failure.missingPlugin
            || name == failure.failedPlugin;
        if (!gaveWay)
            return name;
    }
    return askedPlatform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

// The one line for a start that Qt gave up on with `fatal`.
QString StartFailureLine(const QString& fatal)
{
    // Wayland, where it is tried, comes first: its display is the one the session names, and
    // an X display only the one tried after it.
    if (failure.waylandFailed) {
        const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        QString x;
        if (failure.displayFailed && !failure.display.isEmpty())
            x = QStringLiteral(" nor display \"%1\"").arg(failure.display);
        else if (qEnvironmentVariableIsEmpty("DISPLAY"))
            x = QStringLiteral(" (and DISPLAY is not set)");
        return QStringLiteral("cannot open the Wayland display \"%1\"%2").arg(wayland, x);
    }
    if (failure.displayFailed && !failure.display.isEmpty())
        return QStringLiteral("cannot open display \"%1\"").arg(failure.display);
    if (failure.displayFailed && failure.missingPlugin.isEmpty())
        return QStringLiteral("cannot open an X display: neither -display nor DISPLAY names one");
    QString available = fatal.section(QLatin1String("Available platform plugins are: "), 1).trimmed();
    if (available.endsWith(QLatin1Char('.')))
        available.chop(1);
    const QString installed = available.isEmpty() ? QString() : QStringLiteral(" (installed: %1)").arg(available);
    if (!failure.missingPlugin.isEmpty())
        return QStringLiteral("the Qt platform plugin \"%1\" is not installed%2").arg(failure.missingPlugin, installed);
    if (!failure.failedPlugin.isEmpty())
        return PluginFailureLine(failure.failedPlugin,
                                 !failure.reason.isEmpty() ? failure.reason
                                                           : QStringLiteral("QT_DEBUG_PLUGINS=1 shows why"));
    const QString first = fatal.section(QLatin1Char('\n'), 0, 0);
    // Not the plugin loader giving up, but the plugin itself.
    if (!askedPlatform.isEmpty() && !first.contains(QLatin1String("no Qt platform plugin could be initialized")))
        return PluginFailureLine(TriedPlugin(), first);
    return first;
}

// Whether Qt gave this warning before, its numbers aside. Another client can make Qt warn as
// often as it likes, about a bad atom in each message it sends, say; each kind is said once.
bool SaidBefore(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    static std::mutex lock;  // Qt's threads may warn too
    const std::lock_guard<std::mutex> held(lock);
    static QSet<QString> said;
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    // So many kinds are themselves a flood; the rest is held back after one line that says so.
    constexpr qsizetype kKinds = 64;
    QString kind = QLatin1String(context.category ? context.category : "") + QLatin1Char(':') + message;
    kind.replace(numbers, QStringLiteral("#"));
    if (said.contains(kind))
        return true;
    if (said.size() == kKinds) {
        said.insert(QString());
        PrintError(
            QStringLiteral("Qt has warned of %1 different things; its further warnings are held back").arg(kKinds));
    }
    if (said.size() > kKinds)
        return true;
    said.insert(kind);
    return false;
}

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        PrintError(StartFailureLine(message));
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
        for (const auto& held : heldBack)
            if (held(message))
                return;
        if (SaidBefore(type, context, message))
            return;
        WriteMessage(type, context, message);
        return;
    }
    NoteStartupMessage(message);
    heldMessages << qFormatLogMessage(type, context, message);
}

}  // namespace

bool ChooseDisplay(const CommandLine& line)
{
    const std::string chosen = ChoosePlatform(line, [](const char* name) { return std::getenv(name); });
    if (chosen.empty()) {
        PrintError(QStringLiteral("no display to show the window on (DISPLAY is not set)"));
        return false;
    }
    askedPlatform = QString::fromLocal8Bit(chosen.c_str());
    choseItself = !(line.platform && *line.platform) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (choseItself)
        qputenv("QT_QPA_PLATFORM", chosen.c_str());
    return true;
}

void BoundResourceName(const char* argv0)
{
    QByteArray name = qgetenv("RESOURCE_NAME");
    if (name.isEmpty()) {
        name = argv0 ? argv0 : "";
        name.remove(0, name.lastIndexOf('/') + 1);
    }
    auto size = static_cast<qsizetype>(kMaxTitleBytes);
    if (name.size() <= size)
        return;
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    qputenv("RESOURCE_NAME", name.left(size));
}

bool StartDisplay(const std::function<void()>& start)
{
    starting = true;
    previousHandler = qInstallMessageHandler(StartupMessages);
    start();
    starting = false;
    // A plugin that started without a screen, such as linuxfb without a frame buffer.
    if (QGuiApplication::screens().isEmpty()) {
        PrintError(
            PluginFailureLine(QGuiApplication::platformName(),
                              !failure.reason.isEmpty() ? failure.reason : QStringLiteral("it found no screen")));
        return false;
    }
    // A plugin that the program put first itself and that gave way to the next said nothing
    // the user asked to hear: Wayland where the session has none, say.
    const QString first = askedPlatform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    if (choseItself && QGuiApplication::platformName() != first)
        heldMessages.clear();
    for (const QString& message : std::exchange(heldMessages, {}))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Qt paints in 16 bits a pixel or more, and on a display of 8 it draws black and crashes.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() < 15) {
        PrintError(QStringLiteral("the display \"%1\" has %2 bits a pixel; the program needs at least 15")
                       .arg(qEnvironmentVariable("DISPLAY"))
                       .arg(screen->depth()));
        return false;
    }
    return true;
}

// Qt notices a dead X server only when its event loop runs, which it does not while it waits
// up to five seconds for another client to hand over the clipboard. This thread sleeps until
// the connection's socket is shut, which at the end of a normal run Qt does itself.
void WatchDisplayConnection()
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

void StopWatchingDisplay()
{
    closing = true;
}

void HoldBackQtMessages(std::function<bool(const QString& message)> held)
{
    heldBack.push_back(std::move(held));
}

MainWindowWatch::MainWindowWatch(const QWidget& window) : window_(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MainWindowWatch::~MainWindowWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool MainWindowWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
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

}  // namespace platform
