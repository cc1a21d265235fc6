// The walk as the program makes it on Qt's xcb platform, over Qt's own X connection: what a
// walk lists when windows change between walks or go during one, with no X error in Qt's log,
// and a Qt window framed by a window manager (XcbWindowSourceTest has the xcb source on X
// servers of its own).
#include "platform/WindowSource.h"
#include "platform/XcbWindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "support/ChildRun.h"
#include "support/Printing.h"
#include "support/PrivateXServer.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;

using ::PrintTo;

xcb_connection_t* QtConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// X errors that Qt reports, from its debug log. X delivers errors in the order of the
// requests, so once an error we cause on purpose shows up, every earlier one has.
class XErrorLog
{
public:
    XErrorLog()
    {
        QLoggingCategory::setFilterRules("qt.qpa.xcb.debug=true");
        previous_ = qInstallMessageHandler(&XErrorLog::Handle);
    }
    ~XErrorLog()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

    // How Qt's message on an X error names the window it is about.
    static QString About(xcb_window_t window) { return QStringLiteral("resource id: %1,").arg(window); }

    // Qt's X error messages up to now.
    std::vector<QString> Drain()
    {
        xcb_connection_t* c = QtConnection();
        const xcb_window_t marker = xcb_generate_id(c);  // no such window yet
        xcb_map_window(c, marker);
        xcb_flush(c);
        const QString markerText = About(marker);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(messages_.begin(), messages_.end(),
                                         [&](const QString& m) { return m.contains(markerText); });
            if (it != messages_.end()) {
                std::vector<QString> before(messages_.begin(), it);
                messages_.clear();
                return before;
            }
        }
        ADD_FAILURE() << "Qt never reported the marker error; is its X error log elsewhere?";
        return {};
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains("XCB error")) {
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
            return;
        }
        if (previous_)
            previous_(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::vector<QString> messages_;
};

class OnTheDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QtConnection())
            GTEST_SKIP() << "Qt does not run on xcb here";
        ASSERT_TRUE(windows_.Connected()) << "no connection to the display";
    }

    XcbConnection windows_;
};

// A walk asks each window at once for what it needed at the walk before; whatever
// changed meanwhile, the next walk lists what is there now, and no X error shows.
struct TitleChange
{
    const char* name;
    std::vector<WindowProperty> before = {};
    std::vector<WindowProperty> set = {};                                    // after the first walk
    std::vector<const char*> removed = {};                                   // after the first walk
    bool destroyedDuringTheSecond = false;                                   // as the second walk starts
    std::optional<std::string> first = std::nullopt, second = std::nullopt;  // none: not listed
};

// With a window made between the walks, every window below it has moved one place down.
class ChangedSinceTheWalkBefore : public OnTheDisplay, public testing::WithParamInterface<bool>
{ };

TEST_P(ChangedSinceTheWalkBefore, ListsWhatIsThereNow)
{
    const TitleChange changes[] = {
        {.name = "NetWmNameAppears",
         .before = {{"WM_NAME", "STRING", "old"}},
         .set = {{"_NET_WM_NAME", "UTF8_STRING", "new"}},
         .first = "old",
         .second = "new"},
        {.name = "NetWmNameGoes",
         .before = {{"_NET_WM_NAME", "UTF8_STRING", "new"}, {"WM_NAME", "STRING", "old"}},
         .removed = {"_NET_WM_NAME"},
         .first = "new",
         .second = "old"},
        {.name = "TitleAppears", .set = {{"WM_NAME", "STRING", "late"}}, .second = "late"},
        {.name = "TitleGoes", .before = {{"WM_NAME", "STRING", "gone"}}, .removed = {"WM_NAME"}, .first = "gone"},
        {.name = "UntitledWindowGoes", .destroyedDuringTheSecond = true},
        {.name = "WmNameWindowGoes",
         .before = {{"WM_NAME", "STRING", "going"}},
         .destroyedDuringTheSecond = true,
         .first = "going"},
    };
    XErrorLog errors;
    std::vector<xcb_window_t> made;
    for (const TitleChange& c : changes)
        made.push_back(windows_.Make(c.before));
    const auto first = Walk(made.front());
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(TextsOf(first, made[i]), ListedAs(changes[i].first)) << changes[i].name;
    for (std::size_t i = 0; i < made.size(); ++i) {
        for (const WindowProperty& p : changes[i].set)
            windows_.Set(made[i], p);
        for (const char* name : changes[i].removed)
            windows_.Remove(made[i], name);
    }
    if (GetParam())
        windows_.Make({{"WM_NAME", "STRING", "new on top"}});
    windows_.RoundTrip();
    bool started = false;
    const auto second = Walk(made.front(), [&](HWND) {
        if (std::exchange(started, true))
            return;
        for (std::size_t i = 0; i < made.size(); ++i)
            if (changes[i].destroyedDuringTheSecond)
                windows_.Destroy(made[i]);
    });
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(TextsOf(second, made[i]), ListedAs(changes[i].second)) << changes[i].name;
    EXPECT_THAT(errors.Drain(), ElementsAre());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedSinceTheWalkBefore, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterAWindowWasMade" : "InTheSamePlaces";
                         });

struct Vanishing
{
    const char* name;
    std::size_t batch;  // 0: the default source as the program uses it
    int at;             // index among a, b, c of the window handed out when b goes
};

class WindowDestroyedDuringTheWalk : public OnTheDisplay, public testing::WithParamInterface<Vanishing>
{ };

TEST_P(WindowDestroyedDuringTheWalk, IsSkippedWithoutAnError)
{
    const Vanishing& v = GetParam();
    XErrorLog errors;
    std::unique_ptr<platform::WindowSource> source;
    std::optional<platform::ScopedWindowSource> use;
    if (v.batch) {
        source = platform::NewXcbWindowSource(QtConnection());
        use.emplace(*source, v.batch);
    }
    const xcb_window_t c = windows_.Make({{"WM_NAME", "STRING", "vanish c"}});
    const xcb_window_t b = windows_.Make({{"WM_NAME", "STRING", "vanish b"}});
    const xcb_window_t a = windows_.Make({{"WM_NAME", "STRING", "vanish a"}});
    const xcb_window_t abc[] = {a, b, c};
    const auto lines = Walk(a, [&](HWND h) {
        if (h == abc[v.at])
            windows_.Destroy(b);
    });
    EXPECT_THAT(Among(lines, {a, b, c}), ElementsAre(a, c));
    EXPECT_THAT(errors.Drain(), ElementsAre());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowDestroyedDuringTheWalk,
                         testing::Values(Vanishing {"BeforeTheFirstTitleRead", 0, 0},
                                         Vanishing {"BetweenGetWindowAndItsTitle", 1, 1}),
                         CaseName);

TEST_F(OnTheDisplay, ErrorLogSeesUncheckedErrors)
{
    // The check above only means something if an error of ours would show.
    XErrorLog errors;
    xcb_connection_t* c = QtConnection();
    const xcb_window_t gone = xcb_generate_id(c);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, gone, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1, "x");
    const std::vector<QString> seen = errors.Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen.front().contains(XErrorLog::About(gone))) << seen.front().toStdString();
}

void Stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

// Under a reparenting window manager: openbox on a server of the test's own.
class UnderOpenbox : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateXServer::Installed() || QStandardPaths::findExecutable("openbox").isEmpty())
            GTEST_SKIP() << "needs Xvfb and openbox";
        std::string error;
        ASSERT_TRUE(server_.Start({"800x600"}, error)) << error;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(server_.Display()));
        openbox_.setProcessEnvironment(env);
        openbox_.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(openbox_.waitForStarted());

        // The window manager is up once it has named its check window on the root.
        XcbConnection probe(server_.Display().c_str());
        ASSERT_TRUE(probe.Connected());
        bool up = false;
        for (QDeadlineTimer wait(20000); !up && !wait.hasExpired() && openbox_.state() != QProcess::NotRunning;) {
            up = probe.Property(probe.Root(), "_NET_SUPPORTING_WM_CHECK", nullptr, "WINDOW").size() == 4;
            if (!up)
                QThread::msleep(20);
        }
        ASSERT_TRUE(up) << "openbox did not take the display";

        // It names that window while it is still starting, and a window mapped then may never
        // be managed. It is ready once it manages a window of ours, each probe a fresh one;
        // they go when `probe` does.
        bool managed = false;
        for (QDeadlineTimer wait(20000); !managed && !wait.hasExpired();) {
            const xcb_window_t w = probe.Make({}, true);
            for (QDeadlineTimer settle(200); !managed && !settle.hasExpired(); QThread::msleep(10))
                managed = !probe.Property(w, "WM_STATE").empty();
        }
        ASSERT_TRUE(managed) << "openbox did not manage a window";
    }

    void TearDown() override { Stop(openbox_); }

    PrivateXServer server_;
    QProcess openbox_;
};

TEST_F(UnderOpenbox, QtWindowListedOnceWithItsTitle)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(server_.Display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    ExpectChildPassed(RunChild("InChild.DISABLED_FramedQtWindowListedOnce", env));
}

TEST(InChild, DISABLED_FramedQtWindowListedOnce)
{
    ASSERT_NE(QtConnection(), nullptr);
    XcbConnection x;
    ASSERT_TRUE(x.Connected());
    QWidget widget;
    widget.setWindowTitle(QString::fromUtf8("中文汉字"));
    widget.resize(200, 100);
    widget.show();
    const auto id = static_cast<xcb_window_t>(widget.winId());
    // Wait until the window manager has put the window into a frame and marked it managed.
    bool framed = false;
    for (QDeadlineTimer deadline(20000); !framed && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        framed = x.TopLevelOf(id) != id && !x.Property(id, "WM_STATE").empty();
    }
    ASSERT_TRUE(framed) << "the window manager did not frame the window";
    const auto texts = Texts(Walk(id));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kZhongWenHanZi), 1) << testing::PrintToString(texts);
}

}  // namespace
