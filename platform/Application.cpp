/*
 * Carries the program from start to end: Initialize reads the command line, connects to the
 * display and sets the title, Adopt takes over the forms, Run enters Qt's event loop, and the
 * destructor takes it all down. Errors that escape a handler reach HandleException through the
 * reporter the constructor installs, and end in a message box. Initialize must have returned true
 * before forms are made or Run is called, since it creates the QApplication they need.
 */
#include "platform/Application.h"

#include "platform/ClipboardWindow.h"
#include "platform/CommandLine.h"
#include "platform/Cp936.h"
#include "platform/DefaultWindowSource.h"
#include "platform/DisplayConnection.h"
#include "platform/Form.h"
#include "platform/HandlerGuard.h"
#include "platform/HintWindow.h"
#include "platform/MessageBox.h"
#include "platform/TextTarget.h"
#include "platform/WmName.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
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
            platform::ReportError(std::current_exception());
            return false;
        }
    }
};

QString ExecutablePath(const char* argv0)
{
    // The link names the running file however it was started; without /proc it comes back empty
    // and argv[0] serves instead.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !self.isEmpty() ? self : QFile::decodeName(argv0 ? argv0 : "");
}

QString TitleFor(const QString& path)
{
    // "UIDemos.bin" gives "UIDemos" and then "Uidemos"; the first letter keeps its case, and a
    // name that starts with a full stop gives an empty title.
    const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    QString title = name.left(1) + name.mid(1).toLower();
    // A file name is short, but argv[0] may be as long as the caller likes; no UTF-16 unit
    // takes more than two bytes of code page 936.
    qsizetype size = std::min<qsizetype>(title.size(), platform::kMaxTitleBytes / 2);
    // A cut inside a surrogate pair would leave half a character, so the whole pair goes.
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
    // "Disk full" gains a stop and "Failed!" does not, as "!" is 0x21 and "." is 0x2E. The cast
    // keeps bytes from 0x80 up above "." where char is signed.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

// QApplication keeps the reference to argc and removes the options it handles from argv, so both
// must outlive this object.
TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    Application = this;
    platform::SetErrorReporter([this](const std::exception_ptr& error) { HandleException(error); });
}

TApplication::~TApplication()
{
    platform::StopWatchingDisplay();
    // Widgets must be destroyed before the QApplication. The reporter captures this, so it is
    // taken away too, but after Qt's teardown.
    forms_.clear();
    if (qt_)
        platform::ReleaseHints();
    qt_.reset();
    platform::SetErrorReporter(nullptr);
    Application = nullptr;
}

bool TApplication::Initialize()
{
    // Read before the QApplication exists, so help and version need no display.
    const platform::CommandLine line = platform::ReadCommandLine(argc_, argv_);
    if (line.help || line.version) {
        if (line.help)
            platform::PrintHelp();
        else
            std::printf("uidemos %s\n", UIDEMOS_VERSION);
        // Output is buffered, so a failed write may show up as late as the flush; the status is
        // then 1.
        exitCode_ = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        return false;
    }
    exitCode_ = 1;
    if (!platform::Cp936Available()) {
        platform::PrintError(QStringLiteral("this Qt has no converter for code page 936 (windows-936)"));
        return false;
    }
    if (!platform::ChooseDisplay(line))
        return false;
    platform::BoundResourceName(argc_ > 0 ? argv_[0] : nullptr);
    if (!platform::StartDisplay([this] { qt_ = std::make_unique<GuardedApplication>(argc_, argv_); }))
        return false;
    // Qt titles its hidden client-leader window, which stands for the application's own
    // window, with the application name.
    const QString title = TitleFor(ExecutablePath(argc_ > 0 ? argv_[0] : nullptr));
    QCoreApplication::setApplicationName(title);
    // Lets a Wayland desktop match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(UIDEMOS_APP_ID));
    title_ = platform::ToAnsi(title);
    platform::WatchDisplayConnection();
    platform::WriteWmNames();
    platform::KeepClipboardWindow();
    platform::StartDesktopList();
    platform::AnswerTextTarget();
    return true;
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    // CreateForm calls this before DoCreate, so the first form is already the main form while its
    // DoCreate runs.
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

int TApplication::Run()
{
    if (!mainForm_)
        return QApplication::exec();
    mainForm_->show();
    const platform::MainWindowWatch watch(*mainForm_);
    return QApplication::exec();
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
