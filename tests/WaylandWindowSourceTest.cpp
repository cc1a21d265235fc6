// The Wayland compositor's window source: the order of its toplevels and the cut of their
// titles as plain functions, the source where no compositor answers, and the source on real
// compositors (suite OnCompositor: sway and KWin, started by desktop/compositor.sh, with
// native toplevels from WlToplevels and X windows from XClient).
#include "platform/WaylandWindowSource.h"
#include "platform/SwayTree.h"
#include "platform/ToplevelOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ListeningSocket.h"
#include "support/Printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;
using testing::ElementsAreArray;

struct OrderCase
{
    const char* name;
    std::vector<platform::Toplevel> announced;
    std::optional<std::vector<std::uint32_t>> stacking;
    std::optional<std::vector<std::string>> focus;
    std::vector<std::uint32_t> topmostFirst;
};

class ToplevelOrder : public testing::TestWithParam<OrderCase>
{ };

TEST_P(ToplevelOrder, TopmostFirst)
{
    const OrderCase& c = GetParam();
    platform::OrderHints hints;
    if (c.stacking)
        hints.stackingBottomUp = *c.stacking;
    if (c.focus)
        hints.focusTitles = *c.focus;
    EXPECT_THAT(platform::TopmostFirst(c.announced, hints), ElementsAreArray(c.topmostFirst));
}

const std::string kLong = std::string(platform::kMaxTitleBytes, 'x');

const OrderCase kOrders[] = {
    {"NothingToOrder", {}, std::nullopt, std::nullopt, {}},
    {"ActivatedFirstThenAnnounced",
     {{7, "a", false}, {3, "b", false}, {9, "c", true}, {4, "d", false}},
     std::nullopt,
     std::nullopt,
     {9, 7, 3, 4}},
    {"NoneActivated", {{1, "a", false}, {2, "b", false}}, std::nullopt, std::nullopt, {1, 2}},
    {"StackingReversed",
     {{1, "a", false}, {2, "b", true}, {3, "c", false}},
     std::vector<std::uint32_t> {2, 3, 1},
     std::nullopt,
     {1, 3, 2}},
    {"StackingPassesOverTheUnknownAndRepeated",
     {{1, "a", false}, {2, "b", false}},
     std::vector<std::uint32_t> {2, 99, 1, 2},
     std::nullopt,
     {2, 1}},
    {"UnstackedFollowActivatedFirst",
     {{1, "a", false}, {2, "b", false}, {3, "c", true}, {4, "d", false}},
     std::vector<std::uint32_t> {4, 2},
     std::nullopt,
     {2, 4, 3, 1}},
    {"StackingOutranksFocus",
     {{1, "a", false}, {2, "b", false}},
     std::vector<std::uint32_t> {2, 1},
     std::vector<std::string> {"b", "a"},
     {1, 2}},
    {"FocusOrderByTitle",
     {{1, "mail", false}, {2, "term", true}, {3, "web", false}},
     std::nullopt,
     std::vector<std::string> {"web", "mail", "term"},
     {3, 1, 2}},
    {"EqualTitlesTakenInAnnounceOrder",
     {{1, "term", false}, {2, "web", false}, {3, "term", false}},
     std::nullopt,
     std::vector<std::string> {"term", "web", "term"},
     {1, 2, 3}},
    {"MoreViewsOfATitleThanToplevels",
     {{1, "term", false}, {2, "web", false}},
     std::nullopt,
     std::vector<std::string> {"term", "term", "web"},
     {1, 2}},
    {"UnmatchedFollowTheMatchedActivatedFirst",
     {{1, "a", false}, {2, "b", false}, {3, "c", true}, {4, "d", false}},
     std::nullopt,
     std::vector<std::string> {"d", "gone", "b"},
     {4, 2, 3, 1}},
    {"EmptyFocusListFallsBack", {{1, "a", false}, {2, "b", true}}, std::nullopt, std::vector<std::string> {}, {2, 1}},
    {"LongTitlesMatchOnWhatIsKept",
     {{1, "other", false}, {2, kLong, false}},
     std::nullopt,
     std::vector<std::string> {kLong + "yyyy"},
     {2, 1}},
};
INSTANTIATE_TEST_SUITE_P(Orders, ToplevelOrder, testing::ValuesIn(kOrders), CaseName);

struct CutCase
{
    const char* name;
    std::string text;
    std::size_t max;
    std::string kept;
};

class CutUtf8 : public testing::TestWithParam<CutCase>
{ };

TEST_P(CutUtf8, KeepsWholeCharacters)
{
    EXPECT_EQ(Hex(platform::CutUtf8(GetParam().text, GetParam().max)), Hex(GetParam().kept));
}

const CutCase kCuts[] = {
    {"ShortKept", "abc", 3, "abc"},
    {"AsciiCut", "abcd", 3, "abc"},
    {"BeforeATwoByteCharacter", "ab\xC3\xA9", 3, "ab"},
    {"AfterATwoByteCharacter", "a\xC3\xA9z", 3, "a\xC3\xA9"},
    {"InsideAThreeByteCharacter", "a\xE4\xB8\xAD", 3, "a"},
    {"InsideAFourByteCharacter", "a\xF0\x9F\x98\x80", 4, "a"},
    {"AtALeadByte", "abc\xE4\xB8\xAD", 3, "abc"},
    {"StrayContinuationBytesCutAsTheyCome", "a\x80\x80\x80\x80\x80", 4, "a\x80\x80\x80"},
    {"ShortSequenceBeforeStrayBytes", "\xC3\xA9\x80\x80", 3, "\xC3\xA9\x80"},
    {"InvalidLeadCutBefore", "ab\xFF\x80\x80", 4, "ab"},
    {"NothingKept", "\xE4\xB8\xAD", 2, ""},
};
INSTANTIATE_TEST_SUITE_P(Cuts, CutUtf8, testing::ValuesIn(kCuts), CaseName);

// WAYLAND_DISPLAY set to `value` (or unset) while this lives.
class ScopedDisplay
{
public:
    explicit ScopedDisplay(const char* value)
    {
        if (const char* old = std::getenv("WAYLAND_DISPLAY"))
            old_ = old;
        if (value)
            setenv("WAYLAND_DISPLAY", value, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
    }
    ~ScopedDisplay()
    {
        if (old_)
            setenv("WAYLAND_DISPLAY", old_->c_str(), 1);
        else
            unsetenv("WAYLAND_DISPLAY");
    }

private:
    std::optional<std::string> old_;
};

TEST(WaylandSourceWithoutCompositor, ListsNothing)
{
    // A socket that accepts a connection and never answers: a compositor that hangs.
    ListeningSocket silent("wayland-silent");
    const std::string silentPath = silent.Path();
    struct
    {
        const char* name;
        const char* display;
    } const cases[] = {
        {"unset", nullptr},
        {"empty", ""},
        {"no such socket", "/nonexistent/wayland-0"},
        {"too long a path",
         "/tmp/"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"a compositor that never answers", silentPath.c_str()},
    };
    for (const auto& c : cases) {
        const ScopedDisplay display(c.display);
        const auto source = platform::NewWaylandWindowSource();
        EXPECT_EQ(source->State(), platform::CompositorWindows::None) << c.name;
        const auto walk = source->Walk(0);
        ASSERT_TRUE(walk) << c.name;
        EXPECT_TRUE(walk->Windows().empty()) << c.name;
        EXPECT_EQ(source->State(), platform::CompositorWindows::None) << c.name;
        const HWND some[] = {1, 2};
        EXPECT_THAT(source->Titles(some), ElementsAreArray({QString(), QString()})) << c.name;
    }
}

// A compositor that answers a new client's first question only after `late` ms, and every
// later one at once, offering no interface that lists windows: KWin looking up a program's
// desktop entry before it answers. Serves one client on a thread of its own.
class LateCompositor
{
public:
    explicit LateCompositor(int late) : late_(late)
    {
        thread_ = std::thread([this] { Serve(); });
    }
    ~LateCompositor()
    {
        stop_ = true;
        shutdown(socket_.Fd(), SHUT_RDWR);
        thread_.join();
    }
    const std::string& Path() const { return socket_.Path(); }

private:
    void Serve()
    {
        const int client = accept(socket_.Fd(), nullptr, nullptr);
        if (client < 0)
            return;
        std::vector<std::uint8_t> in;
        bool first = true;
        while (!stop_) {
            pollfd p {client, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            in.insert(in.end(), buffer, buffer + n);
            // Each message: the object, then the size and the opcode, then the arguments.
            while (in.size() >= 8) {
                std::uint32_t head[2];
                std::memcpy(head, in.data(), sizeof head);
                const std::size_t size = head[1] >> 16;
                if (size < 8 || in.size() < size)
                    break;
                if (head[0] == 1 && (head[1] & 0xFFFF) == 0 && size == 12) {  // wl_display.sync
                    std::uint32_t callback;
                    std::memcpy(&callback, in.data() + 8, sizeof callback);
                    if (std::exchange(first, false))
                        for (int waited = 0; waited < late_ && !stop_; waited += 10)
                            usleep(10000);
                    const std::uint32_t done[] = {callback, 12u << 16 | 0, 0};  // wl_callback.done
                    if (write(client, done, sizeof done) != sizeof done)
                        break;
                }
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(size));
            }
        }
        close(client);
    }

    ListeningSocket socket_ {"wayland-late"};
    int late_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

TEST(WaylandSourceOfALateCompositor, KnowsItOnceItAnswers)
{
    static int argc = 1;
    static char name[] = "WaylandWindowSourceTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // for the source's socket notifier; lives to the end
    struct
    {
        const char* name;
        int late;  // ms
        int idle;  // ms of the event loop between the source's making and the first question
    } const cases[] = {
        {"later than a walk waits for an answer", 1500, 0},
        {"later than a connection waits, while the program idles", 4000, 4500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LateCompositor compositor(c.late);
        const ScopedDisplay display(compositor.Path().c_str());
        const auto source = platform::NewWaylandWindowSource();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < c.idle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(source->State(), platform::CompositorWindows::Hidden);
        const auto walk = source->Walk(0);
        ASSERT_TRUE(walk);
        EXPECT_TRUE(walk->Windows().empty());
        EXPECT_EQ(source->State(), platform::CompositorWindows::Hidden);
    }
}

// One compositor's session for a test: started by compositor.sh in a folder of the test's own,
// its variables put in this process's environment for the source and the clients, and
// stopped, with the environment as it was, at the end.
class OnCompositor : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "WaylandWindowSourceTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);  // for the source's socket notifier; lives to the end
        if (!*UIDEMOS_WL_TOPLEVELS)
            GTEST_SKIP() << "WlToplevels is not built (it needs libwayland-dev and wayland-protocols)";
        ASSERT_TRUE(dir_.isValid());
        kind_ = GetParam();
        // A test named ...Unlisted... asks KWin as a program that KWin grants nothing.
        const bool granted = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()).find("Unlisted")
            == std::string::npos;
        if (kind_ == "kwin" && granted) {
            // KWin lists its windows only to a program that a desktop file names with the
            // interface.
            const QString apps = dir_.filePath(QStringLiteral("data/applications"));
            ASSERT_TRUE(QDir().mkpath(apps));
            QFile entry(apps + QStringLiteral("/uidemos-wayland-source-test.desktop"));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=WaylandWindowSourceTest\nExec="
                        + QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8()
                        + "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\nNoDisplay=true\n");
            entry.close();
            qputenv("COMPOSITOR_DATA_DIRS", dir_.filePath(QStringLiteral("data")).toUtf8());
        }
        QProcess start;
        start.start(QStringLiteral("bash"),
                    {QStringLiteral(UIDEMOS_COMPOSITOR_SH), QStringLiteral("start"), kind_, dir_.path()});
        ASSERT_TRUE(start.waitForFinished(180000));
        if (start.exitCode() == 77)
            GTEST_SKIP() << start.readAllStandardError().trimmed().toStdString();
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        started_ = true;
        QFile env(dir_.filePath(QStringLiteral("env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            const QByteArray key = line.left(eq);
            saved_.emplace_back(key,
                                qEnvironmentVariableIsSet(key.constData())
                                    ? std::optional<QByteArray>(qgetenv(key.constData()))
                                    : std::nullopt);
            qputenv(key.constData(), line.mid(eq + 1));
        }
        pid_ = qEnvironmentVariableIntValue("COMPOSITOR_PID");
    }

    void TearDown() override
    {
        for (const auto& p : clients_) {
            p->kill();
            p->waitForFinished(5000);
        }
        clients_.clear();
        if (started_) {
            QProcess stop;
            stop.start(QStringLiteral("bash"),
                       {QStringLiteral(UIDEMOS_COMPOSITOR_SH), QStringLiteral("stop"), dir_.path()});
            stop.waitForFinished(60000);
        }
        for (const auto& [key, value] : saved_) {
            if (value)
                qputenv(key.constData(), *value);
            else
                qunsetenv(key.constData());
        }
    }

    // A client started with `args`, once it has printed `ready` (an empty `ready`: at once).
    QProcess* Client(const QString& program, const QStringList& args, const QByteArray& ready = "ready")
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
        if (!ready.isEmpty()) {
            EXPECT_EQ(ReadLine(*p, 120000), ready) << program.toStdString() << " was not ready";
        }
        clients_.push_back(std::move(p));
        return clients_.back().get();
    }
    QProcess* Toplevels(const QStringList& args) { return Client(QStringLiteral(UIDEMOS_WL_TOPLEVELS), args); }

    static QByteArray ReadLine(QProcess& p, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!p.canReadLine() && timer.elapsed() < timeoutMs && p.state() == QProcess::Running)
            p.waitForReadyRead(100);
        return p.readLine().trimmed();
    }
    // A command to WlToplevels, answered "ok" once the compositor has it.
    static void Command(QProcess& p, const QByteArray& command)
    {
        p.write(command + '\n');
        EXPECT_EQ(ReadLine(p, 30000), "ok") << command.toStdString();
    }

    // The titles of one walk, topmost first, in UTF-8.
    static std::vector<std::string> Titles(platform::WindowSource& source)
    {
        const auto walk = source.Walk(0);
        std::vector<std::size_t> places(walk->Windows().size());
        for (std::size_t i = 0; i < places.size(); ++i)
            places[i] = i;
        std::vector<std::string> titles;
        for (const QString& t : walk->Titles(places))
            titles.push_back(t.toStdString());
        return titles;
    }
    static bool Has(const std::vector<std::string>& titles, const std::string& title)
    {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }
    // Walks until `holds` is true of the titles, for at most 20 s: an X window reaches the
    // compositor on its own way, not through our connection.
    static std::vector<std::string> WalkUntil(platform::WindowSource& source,
                                              const std::function<bool(const std::vector<std::string>&)>& holds)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::string> titles = Titles(source);
        while (!holds(titles) && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            titles = Titles(source);
        }
        return titles;
    }
    // The walk's titles among `ours`, in the walk's order.
    static std::vector<std::string> Among(const std::vector<std::string>& titles, const std::vector<std::string>& ours)
    {
        std::vector<std::string> out;
        for (const std::string& t : titles)
            if (std::find(ours.begin(), ours.end(), t) != ours.end())
                out.push_back(t);
        return out;
    }
    // The compositor's own list of titles (KWin: its stacking order, topmost first).
    std::vector<std::string> CompositorTitles() const
    {
        QProcess list;
        list.start(QStringLiteral("bash"),
                   {QStringLiteral(UIDEMOS_COMPOSITOR_SH), QStringLiteral("windows"), dir_.path()});
        list.waitForFinished(60000);
        std::vector<std::string> titles;
        for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                titles.push_back(line.mid(line.lastIndexOf('\t') + 1).toStdString());
        return titles;
    }

    QTemporaryDir dir_ {QDir::tempPath() + QStringLiteral("/uidemos-wlsource-XXXXXX")};
    QString kind_;
    bool started_ = false;
    qint64 pid_ = 0;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

TEST_P(OnCompositor, ListsNativeAndXWindowsAsTheyChange)
{
    QProcess* native = Toplevels({QStringLiteral("--title"), QStringLiteral("native one"), QStringLiteral("--title"),
                                  QStringLiteral("native 中文"), QStringLiteral("--title"), QStringLiteral("doomed")});
    Client(QStringLiteral(UIDEMOS_X_CLIENT), {QStringLiteral("titled"), QStringLiteral("x window")});
    const auto source = platform::NewWaylandWindowSource();
    ASSERT_EQ(source->State(), platform::CompositorWindows::Listed);
    const std::vector<std::string> ours = {"native one", "native 中文", "doomed", "x window"};
    auto titles = WalkUntil(*source, [&](const auto& t) { return Among(t, ours).size() == ours.size(); });
    EXPECT_THAT(Among(titles, ours), testing::UnorderedElementsAreArray(ours));
    const auto walk = source->Walk(0);
    std::vector<HWND> ids = walk->Windows();
    std::sort(ids.begin(), ids.end());
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << "an id given twice";
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), HWND {0}) == ids.end());
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](HWND h) { return h <= platform::kMaxSourceId; }));

    // Retitled, closed, and titled with bytes that are no UTF-8; one walk sees what the
    // compositor had when it answered.
    Command(*native, "title 1 renamed");
    Command(*native, "close 3");
    Command(*native, "titlehex 2 61ff62c3");
    titles = Titles(*source);
    EXPECT_TRUE(Has(titles, "renamed"));
    EXPECT_FALSE(Has(titles, "native one"));
    EXPECT_FALSE(Has(titles, "doomed"));
    EXPECT_TRUE(Has(titles,
                    "a\xEF\xBF\xBD"
                    "b\xEF\xBF\xBD"))
        << "bytes that are no UTF-8 become U+FFFD";

    // A walk's handles keep their toplevels: the titles as they stand now, empty once gone.
    const auto before = source->Walk(0);
    std::vector<std::size_t> places(before->Windows().size());
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = i;
    std::vector<QString> first = before->Titles(places);
    Command(*native, "title 1 renamed again");
    Command(*native, "quit");
    native->waitForFinished(10000);
    const std::vector<QString> later = before->Titles(places);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (first[i] == QStringLiteral("renamed")) {
            EXPECT_EQ(later[i], QString()) << "a closed toplevel's title";
        } else if (first[i] == QStringLiteral("x window")) {
            EXPECT_EQ(later[i], first[i]);
        }
    }
    EXPECT_THAT(Among(Titles(*source), ours), testing::ElementsAre("x window"));
}

TEST_P(OnCompositor, OrdersTopmostFirst)
{
    QProcess* native = Toplevels({QStringLiteral("--title"), QStringLiteral("first"), QStringLiteral("--title"),
                                  QStringLiteral("second"), QStringLiteral("--title"), QStringLiteral("third")});
    const auto source = platform::NewWaylandWindowSource();
    ASSERT_EQ(source->State(), platform::CompositorWindows::Listed);
    const std::vector<std::string> ours = {"first", "second", "third", "fourth"};
    if (kind_ == "sway") {
        // Two histories that end on the same toplevel: the activated toplevel first and the
        // rest in one fixed order would list both alike.
        const struct
        {
            std::vector<std::string> focused, topmostFirst;
        } histories[] = {
            {{"first", "second", "third"}, {"third", "second", "first"}},
            {{"second", "first", "third"}, {"third", "first", "second"}},
        };
        for (const auto& history : histories) {
            for (const std::string& title : history.focused) {
                QProcess focus;
                focus.start(QStringLiteral("swaymsg"),
                            {QStringLiteral("[title=\"%1\"] focus").arg(QString::fromStdString(title))});
                ASSERT_TRUE(focus.waitForFinished(30000));
                ASSERT_EQ(focus.exitCode(), 0) << focus.readAll().toStdString();
                const auto titles = Among(Titles(*source), ours);
                ASSERT_FALSE(titles.empty());
                EXPECT_EQ(titles.front(), title) << "the toplevel focused last first";
            }
            EXPECT_THAT(Among(Titles(*source), ours), ElementsAreArray(history.topmostFirst));
        }
    } else {
        // KWin puts a new window on top; the walk follows its stacking order.
        Command(*native, "open fourth");
        const auto titles = WalkUntil(*source, [&](const auto& t) { return Among(t, ours).size() == 4; });
        EXPECT_EQ(Among(titles, ours), Among(CompositorTitles(), ours));
        EXPECT_EQ(Among(titles, ours).front(), "fourth");
    }
}

TEST_P(OnCompositor, ThousandsOfToplevels)
{
    // Past what KWin's stacking order can carry by id, which it then lists without one.
    constexpr int kCount = 1500;
    Toplevels({QStringLiteral("--count"), QString::number(kCount), QStringLiteral("--title-prefix"),
               QStringLiteral("many ")});
    const auto source = platform::NewWaylandWindowSource();
    ASSERT_EQ(source->State(), platform::CompositorWindows::Listed);
    const auto count = [](const std::vector<std::string>& titles) {
        return std::count_if(titles.begin(), titles.end(),
                             [](const std::string& t) { return t.rfind("many ", 0) == 0; });
    };
    auto titles = WalkUntil(*source, [&](const auto& t) { return count(t) == kCount; });
    EXPECT_EQ(count(titles), kCount);
    // What a walk costs on a steady desktop, for the record (not a bound: the machine is shared).
    QElapsedTimer timer;
    timer.start();
    constexpr int kWalks = 20;
    for (int i = 0; i < kWalks; ++i)
        titles = Titles(*source);
    RecordProperty("walk_us", static_cast<int>(timer.nsecsElapsed() / 1000 / kWalks));
    std::printf("one walk of %zu toplevels on %s: %lld us\n", titles.size(), GetParam(),
                static_cast<long long>(timer.nsecsElapsed() / 1000 / kWalks));
}

TEST_P(OnCompositor, CompositorKilledEndsTheList)
{
    Toplevels({QStringLiteral("--title"), QStringLiteral("soon orphaned")});
    const auto source = platform::NewWaylandWindowSource();
    ASSERT_EQ(source->State(), platform::CompositorWindows::Listed);
    EXPECT_TRUE(Has(WalkUntil(*source, [](const auto& t) { return Has(t, "soon orphaned"); }), "soon orphaned"));
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(pid_), SIGKILL), 0);
    // Qt's event loop, through the socket notifier, sees the end before any walk does.
    QElapsedTimer timer;
    timer.start();
    while (source->State() != platform::CompositorWindows::None && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(source->State(), platform::CompositorWindows::None);
    // The walks after it list nothing and try once each.
    EXPECT_THAT(Titles(*source), testing::IsEmpty());
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(source->Walk(0)->Windows().empty());
        EXPECT_EQ(source->State(), platform::CompositorWindows::None);
    }
}

TEST_P(OnCompositor, LongTitlesKeepTheListGoing)
{
    std::string huge;
    while (huge.size() < 100000)
        huge += "中";
    // sway passes an X title on whole, and past what one Wayland message carries its
    // libwayland drops our connection instead of sending it: there the X title stays short.
    const std::string x = kind_ == "sway" ? huge.substr(0, 3000) : huge;
    Client(QStringLiteral(UIDEMOS_X_CLIENT), {QStringLiteral("titled"), QString::fromStdString(x)});
    // As long a title as one message carries, less the bytes of its header.
    Toplevels({QStringLiteral("--title"), QStringLiteral("steady"), QStringLiteral("--title"),
               QString::fromStdString(huge.substr(0, 4080))});
    const auto source = platform::NewWaylandWindowSource();
    const auto cutOfHuge = [&](const std::string& t) { return t.size() >= 1000 && huge.compare(0, t.size(), t) == 0; };
    const auto titles = WalkUntil(
        *source, [&](const auto& t) { return Has(t, "steady") && std::count_if(t.begin(), t.end(), cutOfHuge) == 2; });
    EXPECT_TRUE(Has(titles, "steady"));
    // The compositor may shorten a title further (KWin does), never within a character.
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(), cutOfHuge), 2);
    for (const std::string& t : titles)
        EXPECT_LE(t.size(), platform::kMaxTitleBytes);
    EXPECT_EQ(source->State(), platform::CompositorWindows::Listed);
}

// KWin without the desktop file that grants the interface: it answers and lists nothing.
TEST_P(OnCompositor, UnlistedProgramFindsTheWindowsHidden)
{
    if (kind_ != "kwin")
        GTEST_SKIP() << "sway grants its window list to every program";
    Toplevels({QStringLiteral("--title"), QStringLiteral("not for us")});
    const auto source = platform::NewWaylandWindowSource();
    EXPECT_EQ(source->State(), platform::CompositorWindows::Hidden);
    EXPECT_THAT(Titles(*source), testing::IsEmpty());
    EXPECT_EQ(source->State(), platform::CompositorWindows::Hidden);
}

// sway's own order of its views, from a fresh tree.
std::optional<std::vector<std::string>> FreshSwayOrder()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!swaymsg.waitForFinished(30000) || swaymsg.exitCode() != 0)
        return std::nullopt;
    return platform::SwayFocusOrder(swaymsg.readAllStandardOutput().toStdString());
}

// A command to sway, done once swaymsg returns.
void Swaymsg(const QString& command)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {command});
    ASSERT_TRUE(swaymsg.waitForFinished(30000)) << command.toStdString();
    ASSERT_EQ(swaymsg.exitCode(), 0) << command.toStdString() << ": " << swaymsg.readAll().toStdString();
}

// Asks `focus` until no tree has been read for a while: the subscription's answer and the
// events of what the test did before come in their time.
std::size_t AwaitQuietSway(platform::SwayFocus& focus)
{
    QElapsedTimer timer;
    timer.start();
    std::size_t reads = focus.TreeReads();
    for (int quiet = 0; quiet < 5 && timer.elapsed() < 20000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_TRUE(focus.Order());
        quiet = focus.TreeReads() == reads ? quiet + 1 : 0;
        reads = focus.TreeReads();
    }
    return reads;
}

// On a steady sway desktop a walk asks sway's IPC for nothing, and a focus change has it read
// no tree either: the event tells the new order.
TEST_P(OnCompositor, SteadySwayIsNotAskedAgain)
{
    if (kind_ != "sway")
        GTEST_SKIP() << "sway's IPC only";
    Toplevels({QStringLiteral("--title"), QStringLiteral("left"), QStringLiteral("--title"), QStringLiteral("right")});
    platform::SwayFocus focus(qEnvironmentVariable("SWAYSOCK").toStdString());
    ASSERT_TRUE(focus.Order());
    const std::size_t reads = AwaitQuietSway(focus);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(focus.Order());
    EXPECT_EQ(focus.TreeReads(), reads);
    const auto first = focus.Order();
    ASSERT_TRUE(first && !first->empty());
    const QString other = QString::fromStdString(first->front() == "left" ? "right" : "left");
    Swaymsg(QStringLiteral("[title=\"%1\"] focus").arg(other));
    QElapsedTimer timer;
    timer.start();
    std::optional<std::vector<std::string>> order = focus.Order();
    while (order && order->front() != other.toStdString() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        order = focus.Order();
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(order->front(), other.toStdString());
    EXPECT_EQ(focus.TreeReads(), reads) << "a focus change had the tree read again";
}

// Focus changes across two workspaces, into and out of a split container and onto a floating
// view: after each, the order kept from sway's events is the one a fresh tree gives, and no
// tree was read for them.
TEST_P(OnCompositor, SwayFocusEventsKeepTheTreesOrder)
{
    if (kind_ != "sway")
        GTEST_SKIP() << "sway's IPC only";
    QProcess* native = Toplevels({QStringLiteral("--title"), QStringLiteral("one"), QStringLiteral("--title"),
                                  QStringLiteral("two"), QStringLiteral("--title"), QStringLiteral("afloat"),
                                  QStringLiteral("--title"), QStringLiteral("elsewhere")});
    const std::vector<std::string> ours = {"one", "two", "three", "afloat", "elsewhere"};
    // "two" and "three" in a vertical split beside "one"; "afloat" floating; "elsewhere" on
    // workspace 2.
    Swaymsg(QStringLiteral("[title=\"two\"] focus"));
    Swaymsg(QStringLiteral("splitv"));
    Command(*native, "open three");
    Swaymsg(QStringLiteral("[title=\"afloat\"] floating enable"));
    Swaymsg(QStringLiteral("[title=\"elsewhere\"] move container to workspace 2"));
    const auto source = platform::NewWaylandWindowSource();
    ASSERT_EQ(source->State(), platform::CompositorWindows::Listed);
    const auto all = WalkUntil(*source, [&](const auto& t) { return Among(t, ours).size() == ours.size(); });
    ASSERT_EQ(Among(all, ours).size(), ours.size());
    const auto fresh = FreshSwayOrder();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(Among(*fresh, ours).size(), ours.size()) << "the views are not where the test put them";

    platform::SwayFocus focus(qEnvironmentVariable("SWAYSOCK").toStdString());
    ASSERT_TRUE(focus.Order());
    const std::size_t reads = AwaitQuietSway(focus);
    const char* const commands[] = {
        "[title=\"one\"] focus",
        "[title=\"elsewhere\"] focus",
        "[title=\"three\"] focus",
        "[title=\"afloat\"] focus",
        "workspace 2",
        "workspace 1",
        "[title=\"two\"] focus",
        "focus left",
        "[title=\"elsewhere\"] focus",
        "[title=\"afloat\"] focus",
        "focus mode_toggle",
        "[title=\"three\"] focus",
    };
    for (const char* command : commands) {
        Swaymsg(QString::fromUtf8(command));
        const auto expected = FreshSwayOrder();
        ASSERT_TRUE(expected);
        // The events are sent before swaymsg's answer, and reach our socket in their time.
        QElapsedTimer timer;
        timer.start();
        while (focus.Order() != expected && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(focus.Order(), expected) << "after " << command;
        EXPECT_EQ(
            Among(WalkUntil(*source, [&](const auto& t) { return Among(t, ours) == Among(*expected, ours); }), ours),
            Among(*expected, ours))
            << "the source's order after " << command;
    }
    EXPECT_EQ(focus.TreeReads(), reads) << "a focus change had the tree read again";

    // A view made fullscreen on the workspace out of focus moves up its focus list, and sway
    // tells only of the fullscreen: the tree is read again.
    Swaymsg(QStringLiteral("[title=\"two\"] focus"));
    Swaymsg(QStringLiteral("[title=\"elsewhere\"] focus"));
    const auto before = FreshSwayOrder();
    Swaymsg(QStringLiteral("[title=\"one\"] fullscreen enable"));
    const auto after = FreshSwayOrder();
    ASSERT_TRUE(before && after);
    ASSERT_NE(Among(*before, ours), Among(*after, ours)) << "sway no longer moves a view made fullscreen";
    QElapsedTimer timer;
    timer.start();
    while (focus.Order() != after && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(focus.Order(), after);
}

INSTANTIATE_TEST_SUITE_P(Compositors, OnCompositor, testing::Values("sway", "kwin"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
