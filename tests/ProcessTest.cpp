// The real program as a process: its command line, how it ends when it cannot start, and
// that closing its window on a real X server ends it with status 0 without writing anything.
#include "support/XcbClient.h"

#include "app/Captions.h"
#include "app/Layout.h"
#include "platform/Cp936.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fresh empty folders for the program's working directory, home and runtime directory,
// and the environment that points it at them.
struct Sandbox
{
    QTemporaryDir work;
    QTemporaryDir home;
    QTemporaryDir runtime;  // created with mode 0700, as Qt wants it

    bool Made() const { return work.isValid() && home.isValid() && runtime.isValid(); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keep the X authority that $HOME pointed at before HOME changes.
        if (!env.contains(QStringLiteral("XAUTHORITY"))) {
            const QString cookie = QDir::homePath() + QStringLiteral("/.Xauthority");
            if (QFile::exists(cookie))
                env.insert(QStringLiteral("XAUTHORITY"), cookie);
        }
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return env;
    }

    // Every file or folder that appeared in the three folders.
    QStringList Written() const
    {
        QStringList found;
        for (const QTemporaryDir* dir : {&work, &home, &runtime}) {
            QDirIterator it(dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
        }
        return found;
    }
};

// Whether the program ends within `ms`; one that does not is killed, so that it does not
// outlive the test.
bool EndsWithin(QProcess& program, int ms)
{
    if (program.waitForFinished(ms))
        return true;
    program.kill();
    program.waitForFinished(5000);
    return false;
}

// One run of the program in a sandbox of its own: how it ended, what it wrote on each
// stream and what it left in its folders.
struct ProgramRun
{
    bool started = false;
    QString notStarted;  // why not
    bool ended = false;  // within the time it was given; one that did not was killed
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList written;
};

// Starts the program in a fresh sandbox, with the NAME=value pairs of `variables` on top of
// the sandbox's environment, runs `meanwhile` once it has started, and gives it `ms` from
// then on to end.
ProgramRun RunProgram(const QStringList& variables, const QStringList& arguments, int ms,
                      const std::function<void(QProcess&)>& meanwhile = {})
{
    ProgramRun run;
    Sandbox box;
    if (!box.Made()) {
        run.notStarted = QStringLiteral("no sandbox folders");
        return run;
    }
    QProcessEnvironment env = box.Environment();
    for (const QString& variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QProcess program;
    program.setProgram(QStringLiteral(UIDEMOS_BINARY));
    program.setArguments(arguments);
    program.setWorkingDirectory(box.work.path());
    program.setProcessEnvironment(env);
    program.start();
    if (!program.waitForStarted(5000)) {
        run.notStarted = program.errorString();
        return run;
    }
    run.started = true;
    if (meanwhile)
        meanwhile(program);
    run.ended = EndsWithin(program, ms);
    run.exitStatus = program.exitStatus();
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    run.written = box.Written();
    return run;
}

// A display number with no X server behind it.
QString AbsentDisplay()
{
    int n = 1999;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        ++n;
    return QStringLiteral(":%1").arg(n);
}

// The line that says why the program could not start, after "uidemos: ", as a regular
// expression: the fixed words, then what Qt said, where the line quotes it.
QString Says(const QString& words, const QString& qtSaid = QString())
{
    return QRegularExpression::escape(words) + qtSaid;
}

QString NotInstalled(const QString& plugin)
{
    return Says("the Qt platform plugin \"" + plugin + "\" is not installed (installed: ", "[^()\n]+\\)");
}

// Without a compositor: the Wayland plugin either is not installed or finds none.
QString NoWayland(const QString& display)
{
    return NotInstalled(QStringLiteral("wayland")) + '|'
        + Says("cannot open the Wayland display \"" + display + "\" (and DISPLAY is not set)");
}

TEST(WhenItCannotStart, TheProgramSaysWhatItTriedInOneLineAndEndsWithStatus1)
{
    struct Case
    {
        const char* what;
        QStringList variables;  // NAME=value, on top of an environment without any display
        QStringList arguments;
        QString says;  // the line after "uidemos: ", a regular expression
    };
    const QString absent = AbsentDisplay();
    const QString real = qEnvironmentVariable("DISPLAY");
    const QString cannotOpenAbsent = Says("cannot open display \"" + absent + '"');
    const QString noDisplay = Says(QStringLiteral("no display to show the window on (DISPLAY is not set)"));
    const Case cases[] = {
        {"DISPLAY names no X server", {"DISPLAY=" + absent}, {}, cannotOpenAbsent},
        {"neither DISPLAY nor WAYLAND_DISPLAY", {}, {}, noDisplay},
        {"DISPLAY is empty", {QStringLiteral("DISPLAY=")}, {}, noDisplay},
        {"the xcb platform asked for, DISPLAY names no X server",
         {"DISPLAY=" + absent, QStringLiteral("QT_QPA_PLATFORM=xcb")},
         {},
         cannotOpenAbsent},
        {"the xcb platform asked for, no display named",
         {QStringLiteral("QT_QPA_PLATFORM=xcb")},
         {},
         Says(QStringLiteral("cannot open an X display: neither -display nor DISPLAY names one"))},
        {"WAYLAND_DISPLAY names no compositor",
         {QStringLiteral("WAYLAND_DISPLAY=uidemos-test-no-compositor")},
         {},
         NoWayland(QStringLiteral("uidemos-test-no-compositor"))},
        {"a Wayland session without WAYLAND_DISPLAY, no compositor",
         {QStringLiteral("XDG_SESSION_TYPE=wayland")},
         {},
         NoWayland(QStringLiteral("wayland-0"))},
        // Wayland first, then X: the line names both displays.
        {"WAYLAND_DISPLAY names no compositor, DISPLAY no X server",
         {QStringLiteral("WAYLAND_DISPLAY=uidemos-test-no-compositor"), "DISPLAY=" + absent},
         {},
         Says("cannot open the Wayland display \"uidemos-test-no-compositor\" nor display \"" + absent + '"') + '|'
             + cannotOpenAbsent},
        {"the wayland platform asked for, no compositor",
         {QStringLiteral("QT_QPA_PLATFORM=wayland")},
         {},
         NoWayland(QStringLiteral("wayland-0"))},
        {"-display names no X server", {}, {"-display", absent}, cannotOpenAbsent},
        {"--display names no X server", {}, {"--display", absent}, cannotOpenAbsent},
        {"-display names no X server, DISPLAY a real one", {"DISPLAY=" + real}, {"-display", absent}, cannotOpenAbsent},
        {"-platform xcb, DISPLAY names no X server", {"DISPLAY=" + absent}, {"-platform", "xcb"}, cannotOpenAbsent},
        {"-platform names no plugin",
         {},
         {"-platform", "uidemos-no-such-plugin"},
         NotInstalled(QStringLiteral("uidemos-no-such-plugin"))},
        {"-platform names no plugin, DISPLAY a real one",
         {"DISPLAY=" + real},
         {"-platform", "uidemos-no-such-plugin"},
         NotInstalled(QStringLiteral("uidemos-no-such-plugin"))},
        // Qt's own words name the frame buffer it could not open.
        {"a plugin that fails: linuxfb on a frame buffer that is not there",
         {},
         {"-platform", "linuxfb:fb=/nonexistent/fb0"},
         Says(QStringLiteral("the Qt platform plugin \"linuxfb\" could not start: "), "[^\n]*/nonexistent/fb0[^\n]*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunProgram(c.variables, c.arguments, 10000);
        ASSERT_TRUE(run.started) << run.notStarted.toStdString();
        ASSERT_TRUE(run.ended) << "still running";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << "ended by a signal";
        EXPECT_EQ(run.exitCode, 1);
        const QByteArray& err = run.err;
        EXPECT_TRUE(err.startsWith("uidemos: ")) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.endsWith('\n')) << err.toStdString();
        const QRegularExpression line(QStringLiteral("^uidemos: (?:%1)\n$").arg(c.says));
        ASSERT_TRUE(line.isValid()) << line.errorString().toStdString();
        EXPECT_TRUE(line.match(QString::fromLocal8Bit(err)).hasMatch())
            << err.toStdString() << "does not match " << line.pattern().toStdString();
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.written, QStringList());
    }
}

TEST(TheCommandLine, HelpAndVersionPrintAShortTextAndEndWithStatus0)
{
    struct Case
    {
        const char* what;
        QStringList variables;
        QStringList arguments;
        QString starts;  // standard output starts with this
        int lines;       // and holds so many lines
    };
    const QString real = qEnvironmentVariable("DISPLAY");
    const Case cases[] = {
        {"--help without a display", {}, {"--help"}, "Usage: uidemos ", 10},
        {"-h on a display", {"DISPLAY=" + real}, {"-h"}, "Usage: uidemos ", 10},
        {"--help after Qt's options",
         {"DISPLAY=" + real},
         {"-platform", "xcb", "-display", real, "--help"},
         "Usage: ",
         10},
        {"--version without a display", {}, {"--version"}, "uidemos " UIDEMOS_VERSION "\n", 1},
        {"--version on a display", {"DISPLAY=" + real}, {"--version"}, "uidemos " UIDEMOS_VERSION "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // It does not wait for anything, a window least of all.
        const ProgramRun run = RunProgram(c.variables, c.arguments, 5000);
        ASSERT_TRUE(run.started) << run.notStarted.toStdString();
        ASSERT_TRUE(run.ended) << "still running";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        const QByteArray& out = run.out;
        EXPECT_TRUE(out.startsWith(c.starts.toLocal8Bit())) << out.toStdString();
        EXPECT_EQ(out.count('\n'), c.lines) << out.toStdString();
        EXPECT_TRUE(out.endsWith('\n'));
        for (const QByteArray& line : out.split('\n'))
            EXPECT_LE(line.size(), 80) << line.toStdString();
        EXPECT_EQ(run.err, QByteArray());
        EXPECT_EQ(run.written, QStringList());
    }
}

// The program's main window, found by title and process among the root's children (or
// inside their frames, should a window manager run), and its client leader, which
// stands for the application itself.
struct Windows
{
    xcb_window_t main = XCB_WINDOW_NONE;
    xcb_window_t leader = XCB_WINDOW_NONE;
};

Windows FindWindows(const XcbClient& x, qint64 pid)
{
    const std::string title = platform::FromAnsi(caption::Form1).toStdString();
    Windows found;
    for (const xcb_window_t w : x.WindowsOf(static_cast<std::uint32_t>(pid))) {
        if (x.Property(w, "_NET_WM_NAME") != title)
            continue;
        found.main = w;
        const std::vector<std::uint32_t> leader = x.Cardinals(w, "WM_CLIENT_LEADER");
        if (!leader.empty())
            found.leader = leader[0];
        break;
    }
    return found;
}

TEST(OnTheDisplay, ClosingTheWindowEndsTheProgramWithStatus0AndWritesNothing)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "this test starts the program on the X server of DISPLAY, and DISPLAY is not set";
    XcbClient x;
    ASSERT_TRUE(x.Connected()) << "no X server on " << display.toStdString();

    struct Case
    {
        const char* what;
        QStringList variables;
        QStringList arguments;
    };
    const Case cases[] = {
        {"DISPLAY names it", {"DISPLAY=" + display}, {}},
        {"-display names it, DISPLAY is not set", {}, {"-display", display}},
        {"-platform xcb and -display", {}, {"-platform", "xcb", "-display", display}},
        {"-display names it, DISPLAY another", {"DISPLAY=" + AbsentDisplay()}, {"-display", display}},
        // Wayland is tried first and gives way to X without a word.
        {"WAYLAND_DISPLAY names no compositor, DISPLAY names it",
         {QStringLiteral("WAYLAND_DISPLAY=uidemos-test-no-compositor"), "DISPLAY=" + display},
         {}},
        {"-display names it, WAYLAND_DISPLAY no compositor",
         {QStringLiteral("WAYLAND_DISPLAY=uidemos-test-no-compositor")},
         {"-display", display}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        // Once its window shows, closed as a window manager closes it.
        const ProgramRun run = RunProgram(c.variables, c.arguments, 5000, [&](QProcess& program) {
            Windows windows;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000 && program.state() == QProcess::Running) {
                windows = FindWindows(x, program.processId());
                if (windows.main != XCB_WINDOW_NONE && x.Viewable(windows.main))
                    break;
                QThread::msleep(20);
            }
            if (windows.main == XCB_WINDOW_NONE) {
                program.kill();
                program.waitForFinished(5000);
                ADD_FAILURE() << "no window titled " << platform::FromAnsi(caption::Form1).toStdString()
                              << " appeared; stderr: " << program.readAllStandardError().toStdString();
                return;
            }
            shown = true;
            const layout::Bounds& at = layout::kForm1.bounds;
            EXPECT_EQ(x.Geometry(x.TopLevelOf(windows.main)).topLeft(), QPoint(at.left, at.top));
            EXPECT_EQ(x.Geometry(windows.main).size(), QSize(at.width, at.height));
            // The application's own window: titled after the executable, never shown.
            EXPECT_NE(windows.leader, XCB_WINDOW_NONE);
            EXPECT_EQ(x.Property(windows.leader, "_NET_WM_NAME"), "uidemos");
            EXPECT_FALSE(x.Viewable(windows.leader));
            x.SendDeleteWindow(windows.main);
        });
        ASSERT_TRUE(run.started) << run.notStarted.toStdString();
        if (!shown)
            continue;
        ASSERT_TRUE(run.ended) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QByteArray()) << "nothing is logged";
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.written, QStringList());
    }
}

// A platform without any display, as Qt's -platform option names it.
TEST(TheCommandLine, PlatformOffscreenRunsWithoutADisplay)
{
    const ProgramRun run = RunProgram({}, {"-platform", "offscreen"}, 5000, [](QProcess& program) {
        EXPECT_FALSE(program.waitForFinished(1500)) << "ended: " << program.readAllStandardError().toStdString();
        program.terminate();
    });
    ASSERT_TRUE(run.started) << run.notStarted.toStdString();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.err, QByteArray());
}

}  // namespace
