#include "platform/Application.h"

#include "platform/Cp936.h"
#include "platform/Form.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

// Qt ends the program with a page of diagnostics and abort() when it cannot start; the
// first line says what went wrong, and that is all a user needs to read.
QtMessageHandler previousHandler = nullptr;

void OneLineFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        PrintError(message.section(QLatin1Char('\n'), 0, 0));
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// Picks the X server when there is one (also under Wayland with XWayland, so that the
// window list can ask it) and tells in one line when there is no display at all.
bool DisplayReachable()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        else if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            PrintError(QStringLiteral("no display to show the window on (DISPLAY is not set)"));
            return false;
        }
    }
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb"))
        return true;
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    if (!reachable)
        PrintError(QStringLiteral("cannot open display \"%1\"").arg(qEnvironmentVariable("DISPLAY")));
    return reachable;
}

QString ExecutablePath(const char* argv0)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return QFile::decodeName(error ? QByteArray(argv0 ? argv0 : "") : QByteArray(self.c_str()));
}

QString TitleFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

}  // namespace

std::string ApplicationTitleFor(std::string_view path)
{
    return platform::ToAnsi(
        TitleFor(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())))));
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
    forms_.clear();
    qt_.reset();
    Application = nullptr;
}

bool TApplication::Initialize()
{
    if (!platform::Cp936Available()) {
        PrintError(QStringLiteral("this Qt has no converter for code page 936 (windows-936)"));
        return false;
    }
    if (!DisplayReachable())
        return false;
    previousHandler = qInstallMessageHandler(OneLineFatal);
    qt_ = std::make_unique<GuardedApplication>(argc_, argv_);
    // Qt titles its hidden client-leader window, which stands for the application's own
    // window, with the application name.
    const QString title = TitleFor(ExecutablePath(argc_ > 0 ? argv_[0] : nullptr));
    QCoreApplication::setApplicationName(title);
    title_ = platform::ToAnsi(title);
    return true;
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

int TApplication::Run()
{
    if (mainForm_)
        mainForm_->show();
    return QApplication::exec();
}

void TApplication::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr error)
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
