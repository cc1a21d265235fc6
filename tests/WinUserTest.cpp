// GetWindow and GetWindowTextA over the program's own windows and over X: the X source against
// windows these tests make on the display themselves (WindowWalkTest has the walk on its own).
#include "platform/OwnWindowSource.h"
#include "platform/WindowSource.h"
#include "platform/XcbWindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "support/Printing.h"
#include "support/PrivateXServer.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using ::PrintTo;

// The program's own windows, as listed where there is no X server.
TEST(OwnWindows, ListsCreatedWindowsNewestFirst)
{
    QWindow first;
    first.setTitle("own first");
    first.create();
    QWindow untitled;
    untitled.create();
    QWindow second;
    second.setTitle(QString::fromUtf8("中文"));
    second.create();
    QWindow never;  // no platform window, so nothing to list
    never.setTitle("own never");

    const auto source = platform::NewOwnWindowSource();
    platform::ScopedWindowSource use(*source);
    std::vector<std::string> ours;
    for (const std::string& t : Texts(Walk(static_cast<HWND>(first.winId()))))
        if (t == "own first" || t == kZhongWen || t == "own never")
            ours.push_back(t);
    EXPECT_THAT(ours, ElementsAre(kZhongWen, "own first"));
}

// ---------------------------------------------------------------------------------------
// Child processes: this binary again, on another display or none, running one disabled test.

struct ChildRun
{
    int exitCode = -1;
    QString output;
};

ChildRun RunChild(const QString& test, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    ChildRun run;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = "did not finish: " + child.readAll();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

void ExpectChildPassed(const ChildRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST(WithoutAnXServer, ListsTheProgramsOwnWindows)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    ExpectChildPassed(RunChild("InChild.DISABLED_OwnWindowsWithoutAnXServer", env));
}

TEST(InChild, DISABLED_OwnWindowsWithoutAnXServer)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    QWidget shown;
    shown.setWindowTitle(QString::fromUtf8("中文汉字"));
    shown.show();
    QWidget hidden;
    hidden.setWindowTitle("hidden one");
    hidden.winId();
    shown.winId();
    const auto texts = Texts(Walk(platform::HandleOf(shown.windowHandle())));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kZhongWenHanZi), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "hidden one"), 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), QCoreApplication::applicationName().toStdString())
        << "the application's own window, last, as on X";
}

// ---------------------------------------------------------------------------------------
// The X server: windows made on the test's own connection, walked through Qt's.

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

// The texts the walk lists for `window`, in the order listed.
std::vector<std::string> TextsOf(const std::vector<Line>& lines, HWND window)
{
    std::vector<std::string> texts;
    for (const Line& l : lines)
        if (l.window == window)
            texts.push_back(l.text);
    return texts;
}

// What the walk lists for a window of this title: the title once, or nothing.
std::vector<std::string> ListedAs(const std::optional<std::string>& title)
{
    return title ? std::vector<std::string> {*title} : std::vector<std::string> {};
}

// Our own windows among the lines, in the order listed.
std::vector<HWND> Among(const std::vector<Line>& lines, const std::set<HWND>& ours)
{
    std::vector<HWND> order;
    for (const Line& l : lines)
        if (ours.count(l.window))
            order.push_back(l.window);
    return order;
}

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

struct Stored
{
    const char* name;
    std::vector<WindowProperty> properties;
    std::optional<std::string> expected;  // none: not listed
};

// What a window manager puts on a client it manages: WM_STATE, NormalState and no icon.
const WindowProperty kWmState = WindowProperty::Of32("WM_STATE", "WM_STATE", {1}, 2);

const std::vector<Stored>& StoredTitles()
{
    static const std::vector<Stored> cases = {
        {"ChineseInUtf8", {{"_NET_WM_NAME", "UTF8_STRING", "中文汉字"}}, kZhongWenHanZi},
        {"NetWmNameBeforeWmName", {{"_NET_WM_NAME", "UTF8_STRING", "new"}, {"WM_NAME", "STRING", "old"}}, "new"},
        {"WmNameWhenNetWmNameIsEmpty", {{"_NET_WM_NAME", "UTF8_STRING", ""}, {"WM_NAME", "STRING", "old"}}, "old"},
        {"NetWmNameOfAWrongType", {{"_NET_WM_NAME", "STRING", "wrong"}, {"WM_NAME", "STRING", "right"}}, "right"},
        {"NetWmNameOfAWrongTypeAlone", {{"_NET_WM_NAME", "STRING", "caf\xE9"}}, "caf\xA8\xA6"},
        {"Latin1InCString", {{"WM_NAME", "C_STRING", "caf\xE9\tx"}}, "caf\xA8\xA6\tx"},
        {"Latin1InString", {{"WM_NAME", "STRING", "caf\xE9 \xD7"}}, "caf\xA8\xA6 \xA1\xC1"},
        {"Utf8InWmName", {{"WM_NAME", "UTF8_STRING", "中"}}, kZhong},
        {"InvalidUtf8", {{"_NET_WM_NAME", "UTF8_STRING", "ab\xFF\xE4\xB8\xAD\xC3"}}, "ab?" + kZhong + "?"},
        {"NulInside", {{"_NET_WM_NAME", "UTF8_STRING", std::string("abc\0def", 7)}}, "abc"},
        {"WmNameOfAWrongType", {{"WM_NAME", "INTEGER", std::string(8, '\x41'), 32}}, std::nullopt},
        {"WmNameInSixteenBits", {{"WM_NAME", "STRING", "abcd", 16}}, std::nullopt},
        {"NoTitle", {}, std::nullopt},
        {"ChineseCutOnACharacter", {{"_NET_WM_NAME", "UTF8_STRING", Repeat("中", 150)}}, Repeat(kZhong, 127)},
        {"ChineseCutBeforeALeadByte",
         {{"_NET_WM_NAME", "UTF8_STRING", "a" + Repeat("中", 150)}},
         "a" + Repeat(kZhong, 126)},
        {"OneMebibyte",
         {{"_NET_WM_NAME", "UTF8_STRING", "title-" + std::string(1 << 20, 'x')}},
         "title-" + std::string(248, 'x')},
        // COMPOUND_TEXT reaches its decoder (CompoundTextTest has the cases of the decoding).
        {"CompoundText", {{"WM_NAME", "COMPOUND_TEXT", "\x1B$)A\xD6\xD0\xCE\xC4"}}, kZhongWen},
    };
    return cases;
}

// One walk over a window for each case, none of them mapped: unmapped windows are listed.
TEST_F(OnTheDisplay, TitlesAsStored)
{
    std::vector<xcb_window_t> made;
    for (const Stored& s : StoredTitles())
        made.push_back(windows_.Make(s.properties));
    const auto lines = Walk(made.front());
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(TextsOf(lines, made[i]), ListedAs(StoredTitles()[i].expected)) << StoredTitles()[i].name;
}

TEST_F(OnTheDisplay, OrderFollowsRaisingAndLowering)
{
    const xcb_window_t a = windows_.Make({{"WM_NAME", "STRING", "a"}}, true);
    const xcb_window_t b = windows_.Make({{"WM_NAME", "STRING", "b"}}, true);
    const xcb_window_t c = windows_.Make({{"WM_NAME", "STRING", "c"}}, false);
    const std::set<HWND> ours {a, b, c};
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(c, b, a));  // a new window goes on top
    windows_.Restack(a, XCB_STACK_MODE_ABOVE);
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(a, c, b));
    windows_.Restack(c, XCB_STACK_MODE_BELOW);
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(a, b, c));
}

// A walk asks each window at once for what it needed at the walk before; whatever
// changed meanwhile, the next walk lists what is there now, and no X error shows.
struct TitleChange
{
    const char* name;
    std::vector<WindowProperty> before;
    std::vector<WindowProperty> set;        // after the first walk
    std::vector<const char*> removed;       // after the first walk
    bool destroyedDuringTheSecond = false;  // as the second walk starts
    std::optional<std::string> first, second;
};

// With a window made between the walks, every window below it has moved one place down.
class ChangedSinceTheWalkBefore : public OnTheDisplay, public testing::WithParamInterface<bool>
{ };

TEST_P(ChangedSinceTheWalkBefore, ListsWhatIsThereNow)
{
    const TitleChange changes[] = {
        {"NetWmNameAppears",
         {{"WM_NAME", "STRING", "old"}},
         {{"_NET_WM_NAME", "UTF8_STRING", "new"}},
         {},
         false,
         "old",
         "new"},
        {"NetWmNameGoes",
         {{"_NET_WM_NAME", "UTF8_STRING", "new"}, {"WM_NAME", "STRING", "old"}},
         {},
         {"_NET_WM_NAME"},
         false,
         "new",
         "old"},
        {"TitleAppears", {}, {{"WM_NAME", "STRING", "late"}}, {}, false, std::nullopt, "late"},
        {"TitleGoes", {{"WM_NAME", "STRING", "gone"}}, {}, {"WM_NAME"}, false, "gone", std::nullopt},
        {"UntitledWindowGoes", {}, {}, {}, true, std::nullopt, std::nullopt},
        {"WmNameWindowGoes", {{"WM_NAME", "STRING", "going"}}, {}, {}, true, "going", std::nullopt},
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

struct Frame
{
    const char* name;
    // The frame's own properties, then the windows inside it from the bottom: their depth below
    // the frame (1: a child), whether they carry WM_STATE, and their title.
    std::vector<WindowProperty> own;
    struct Inner
    {
        int depth;
        bool wmState;
        std::string title;
    };
    std::vector<Inner> inside;
    std::optional<std::string> expected;
};

class FramedWindow : public OnTheDisplay, public testing::WithParamInterface<Frame>
{ };

TEST_P(FramedWindow, StandsForItsClient)
{
    const Frame& f = GetParam();
    const xcb_window_t frame = windows_.Make(f.own, true);
    std::vector<xcb_window_t> parents {frame};
    for (const Frame::Inner& in : f.inside) {
        std::vector<WindowProperty> properties;
        if (in.wmState)
            properties.push_back(kWmState);
        if (!in.title.empty())
            properties.push_back({"_NET_WM_NAME", "UTF8_STRING", in.title});
        parents.resize(static_cast<std::size_t>(in.depth));
        parents.push_back(windows_.Make(properties, true, parents.back()));
    }
    const auto lines = Walk(frame);
    EXPECT_EQ(TextsOf(lines, frame), ListedAs(f.expected));
    if (f.expected) {
        const auto texts = Texts(lines);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), *f.expected), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramedWindow,
    testing::Values(
        Frame {"ClientAsChild", {}, {{1, true, "framed client"}}, "framed client"},
        Frame {"ClientTwoLevelsDown", {}, {{1, false, ""}, {2, true, "deep client"}}, "deep client"},
        Frame {
            "ClientBesideATitledDecoration", {}, {{1, false, "decoration"}, {1, true, "real client"}}, "real client"},
        Frame {
            "ClientBelowATitledDecoration", {}, {{1, false, "decoration"}, {2, true, "inner client"}}, "inner client"},
        Frame {"FrameWithItsOwnTitle", {{"WM_NAME", "STRING", "frame title"}}, {{1, true, "client"}}, "frame title"},
        Frame {"UntitledClientItself", {kWmState}, {{1, true, "child of a client"}}, std::nullopt},
        Frame {"NoClientInside", {}, {{1, false, "decoration only"}}, std::nullopt},
        Frame {"ClientTooDeep",
               {},
               {{1, false, ""}, {2, false, ""}, {3, false, ""}, {4, false, ""}, {5, false, ""}, {6, true, "lost"}},
               std::nullopt}),
    CaseName);

// ---------------------------------------------------------------------------------------
// What crosses the connection: a proxy between an xcb connection and the display's socket
// counts the bytes the server sends.

class CountingProxy
{
public:
    // False when the display is not a local socket we can reach.
    bool Start()
    {
        const QByteArray display = qgetenv("DISPLAY");
        if (!display.startsWith(':'))
            return false;
        const QByteArray number = display.mid(1).split('.').front();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.constData());
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server_ < 0 || ::connect(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || ::pipe(stop_) != 0)
            return false;
        client_ = pair[1];
        pump_ = std::thread([this] { Pump(); });
        c_ = xcb_connect_to_fd(pair[0], nullptr);
        return !xcb_connection_has_error(c_);
    }

    ~CountingProxy()
    {
        if (c_)
            xcb_disconnect(c_);
        if (pump_.joinable()) {
            const char x = 0;
            (void)!::write(stop_[1], &x, 1);
            pump_.join();
        }
        for (int fd : {server_, client_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    xcb_connection_t* connection() const { return c_; }
    std::size_t fromServer() const { return fromServer_; }
    void Reset() { fromServer_ = 0; }

private:
    void Pump()
    {
        char buffer[1 << 16];
        for (;;) {
            pollfd fds[] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 || fds[2].revents)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                if (i == 1)
                    fromServer_ += static_cast<std::size_t>(n);
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w
                        = ::write(i == 0 ? server_ : client_, buffer + done, static_cast<std::size_t>(n - done));
                    if (w <= 0)
                        return;
                    done += w;
                }
            }
        }
    }

    int server_ = -1, client_ = -1, stop_[2] = {-1, -1};
    xcb_connection_t* c_ = nullptr;
    std::thread pump_;
    std::atomic<std::size_t> fromServer_ {0};
};

TEST_F(OnTheDisplay, HugeTitleIsReadOnlyInPart)
{
    CountingProxy proxy;
    if (!proxy.Start())
        GTEST_SKIP() << "the display is not a local socket";
    constexpr std::size_t kHuge = 1 << 20;
    const xcb_window_t huge = windows_.Make({{"_NET_WM_NAME", "UTF8_STRING", "title-" + std::string(kHuge, 'y')},
                                             {"WM_NAME", "STRING", std::string(kHuge, 'z')}});
    const auto source = platform::NewXcbWindowSource(proxy.connection());
    platform::ScopedWindowSource use(*source);
    proxy.Reset();
    EXPECT_THAT(TextsOf(Walk(huge), huge), ElementsAre("title-" + std::string(248, 'y')));
    EXPECT_LT(proxy.fromServer(), 64u * 1024) << "bytes received for one walk";
}

// ---------------------------------------------------------------------------------------
// X servers of the tests' own, for what the shared display cannot show.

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

TEST(OnTwoScreens, EachWalkListsTheScreenOfItsWindow)
{
    if (!PrivateXServer::Installed())
        GTEST_SKIP() << "needs Xvfb";
    PrivateXServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"320x240", "320x240"}, error)) << error;
    XcbConnection x(server.Display().c_str());
    ASSERT_TRUE(x.Connected());
    ASSERT_NE(x.RootOf(1), xcb_window_t {XCB_WINDOW_NONE}) << "Xvfb made one screen";
    const xcb_window_t first = x.Make({{"WM_NAME", "STRING", "on screen 0"}});
    const xcb_window_t second = x.Make({{"WM_NAME", "STRING", "on screen 1"}}, false, x.RootOf(1));
    const auto source = platform::NewXcbWindowSource(x.Connection());
    platform::ScopedWindowSource use(*source);
    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(Texts(Walk(first)), ElementsAre("on screen 0"));
        EXPECT_THAT(Texts(Walk(second)), ElementsAre("on screen 1"));
    }
}

// How many requests `walk` sends on the connection c.
std::uint32_t RequestsOf(xcb_connection_t* c, const std::function<void()>& walk)
{
    const auto before = xcb_get_input_focus(c);
    walk();
    const auto after = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, before, nullptr));
    std::free(xcb_get_input_focus_reply(c, after, nullptr));
    return after.sequence - before.sequence - 1;
}

// What a hostile window or window manager puts on the display, between two titled windows.
struct HostileFrame
{
    const char* name;
    // Builds what is inside the untitled top-level window `frame` and returns the windows to
    // put in _NET_CLIENT_LIST (an id from xcb_generate_id that no window was made with
    // stands for a window that does not exist).
    std::function<std::vector<xcb_window_t>(XcbConnection& x, xcb_window_t frame)> build;
    std::optional<std::string> expected;  // what the frame is listed as
    std::uint32_t maxRequests;            // for a walk
};

const std::vector<WindowProperty> kClient = {kWmState, {"_NET_WM_NAME", "UTF8_STRING", "client"}};

// Nests `depth` untitled windows below `top`, a client titled "client" at the bottom; returns it.
xcb_window_t Nested(XcbConnection& x, xcb_window_t top, int depth)
{
    xcb_window_t at = top;
    for (int i = 1; i < depth; ++i)
        at = x.Make({}, false, at);
    return x.Make(kClient, false, at);
}

// Makes `count` untitled children of `parent`, on the server in one go.
void MakeChildren(XcbConnection& x, xcb_window_t parent, int count)
{
    for (int i = 0; i < count; ++i)
        x.Make({.parent = parent, .width = 1, .height = 1, .wait = false});
    x.RoundTrip();
}

// A walk here: the atoms (once), the tree, the names of three windows and the client list,
// about a dozen requests; a frame whose client the list names costs a request a level for
// the client and the client's names, one searched below 2 requests for each of at most
// 1 + 4 x 64 windows.
constexpr std::uint32_t kThroughTheList = 24;
constexpr std::uint32_t kSearchedBelow = kThroughTheList + 2 * (1 + 4 * 64);

class HostileDesktop : public testing::TestWithParam<HostileFrame>
{ };

// Whatever the frame holds and the client list says, the windows beside it keep their titles
// and the walk costs a bounded number of requests.
TEST_P(HostileDesktop, ListsEveryTitleInBoundedRequests)
{
    if (!PrivateXServer::Installed())
        GTEST_SKIP() << "needs Xvfb";
    const HostileFrame& h = GetParam();
    PrivateXServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"320x240"}, error)) << error;
    XcbConnection x(server.Display().c_str());
    ASSERT_TRUE(x.Connected());
    const xcb_window_t below = x.Make({{"WM_NAME", "STRING", "below"}}, true);
    const xcb_window_t frame = x.Make({}, true);
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", h.build(x, frame)));
    x.Make({{"WM_NAME", "STRING", "above"}}, true);
    x.RoundTrip();

    // The walk's own connection, so that only the walk's requests count.
    XcbConnection walker(server.Display().c_str());
    ASSERT_TRUE(walker.Connected());
    xcb_connection_t* c = walker.Connection();
    const auto source = platform::NewXcbWindowSource(c);
    platform::ScopedWindowSource use(*source);
    std::vector<Line> lines;
    for (int round = 0; round < 2; ++round) {
        const std::uint32_t requests = RequestsOf(c, [&] { lines = Walk(below); });
        EXPECT_LE(requests, h.maxRequests) << "walk " << round;
        std::vector<std::string> expected {"above"};
        if (h.expected)
            expected.push_back(*h.expected);
        expected.push_back("below");
        EXPECT_THAT(Texts(lines), ElementsAreArray(expected)) << "walk " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDesktop,
    testing::Values(
        HostileFrame {"ClientListedTwice",
                      [](XcbConnection& x, xcb_window_t frame) {
                          const xcb_window_t client = x.Make(kClient, true, frame);
                          return std::vector<xcb_window_t> {client, client};
                      },
                      "client", kThroughTheList},
        HostileFrame {"ListedWindowThatDoesNotExist",
                      [](XcbConnection& x, xcb_window_t frame) {
                          const xcb_window_t client = x.Make(kClient, true, frame);
                          return std::vector<xcb_window_t> {xcb_generate_id(x.Connection()), client, 0};
                      },
                      "client", kThroughTheList},
        HostileFrame {"ListedWindowThatDoesNotExistAlone",
                      [](XcbConnection& x, xcb_window_t frame) {
                          x.Make(kClient, true, frame);
                          return std::vector<xcb_window_t> {xcb_generate_id(x.Connection())};
                      },
                      "client", kSearchedBelow},
        HostileFrame {
            "TwoListedClientsInOneFrame",  // the bottom one, as the search below finds it
            [](XcbConnection& x, xcb_window_t frame) {
                const xcb_window_t first = x.Make(kClient, true, frame);
                const xcb_window_t second = x.Make({kWmState, {"_NET_WM_NAME", "UTF8_STRING", "second"}}, true, frame);
                return std::vector<xcb_window_t> {second, first};
            },
            "client", kSearchedBelow},
        HostileFrame {"TenThousandChildren",
                      [](XcbConnection& x, xcb_window_t frame) {
                          MakeChildren(x, frame, 10000);
                          return std::vector<xcb_window_t> {};
                      },
                      std::nullopt, kSearchedBelow},
        HostileFrame {"TenThousandChildrenAndAListedClient",
                      [](XcbConnection& x, xcb_window_t frame) {
                          MakeChildren(x, frame, 10000);
                          return std::vector<xcb_window_t> {x.Make(kClient, true, frame)};
                      },
                      "client", kThroughTheList},
        HostileFrame {"FiftyDeepUnlisted",
                      [](XcbConnection& x, xcb_window_t frame) {
                          Nested(x, frame, 50);
                          return std::vector<xcb_window_t> {};
                      },
                      std::nullopt, kSearchedBelow},
        HostileFrame {
            "FiftyDeepListed",
            [](XcbConnection& x, xcb_window_t frame) { return std::vector<xcb_window_t> {Nested(x, frame, 50)}; },
            std::nullopt, kSearchedBelow},
        HostileFrame {
            "ListedClientFourDeep",
            [](XcbConnection& x, xcb_window_t frame) { return std::vector<xcb_window_t> {Nested(x, frame, 4)}; },
            "client", kThroughTheList},
        HostileFrame {"FrameOfManyDecorations",  // as a window manager's frame is
                      [](XcbConnection& x, xcb_window_t frame) {
                          for (int i = 0; i < 40; ++i)
                              x.Make({}, true, x.Make({}, true, frame));
                          return std::vector<xcb_window_t> {x.Make(kClient, true, frame)};
                      },
                      "client", kThroughTheList}),
    CaseName);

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
