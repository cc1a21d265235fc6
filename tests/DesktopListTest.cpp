// 查阅 on real compositors as the program shows it: BnRefer clicked on the live window and
// Memo2's lines read back, on the desktop that desktop/desktop_list.sh starts (sway or KWin,
// headless, with XWayland) and exports, on Qt's wayland platform or on xcb through XWayland.
// Native toplevels come from WlToplevels, X windows from a connection of the test's own.
// Suite CompositorKilled runs on an Xvfb of its own, with WAYLAND_DISPLAY naming a sway
// that it kills.
#include "support/FormFixture.h"
#include "support/MemoPointer.h"
#include "support/Printing.h"
#include "support/Texts.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"

#include "app/Captions.h"
#include "demos/WordAt.h"
#include "platform/Application.h"
#include "platform/Cp936.h"
#include "platform/HintWindow.h"
#include "platform/Hwnd.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::HandleKind;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool OnXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The titles of `lines` that are among `ours`, in the order of the lines.
std::vector<std::string> Among(const std::vector<std::string>& lines, const std::vector<std::string>& ours)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (std::find(ours.begin(), ours.end(), line) != ours.end())
            out.push_back(line);
    return out;
}

std::ptrdiff_t Count(const std::vector<std::string>& lines, const std::string& title)
{
    return std::count(lines.begin(), lines.end(), title);
}

// Where `title` first stands in `lines`; lines.size() when nowhere.
std::size_t PlaceOf(const std::vector<std::string>& lines, const std::string& title)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), title) - lines.begin());
}

// The main window on the desktop that the script has exported, with the clients a test
// puts beside it, ended with the test.
class OnDesktop : public FormFixture
{
protected:
    void SetUp() override
    {
        if (Env("COMPOSITOR").empty() || Env("COMPOSITOR_DIR").empty())
            GTEST_SKIP() << "run by tests/desktop/desktop_list.sh, on a compositor it starts";
        compositor_ = Env("COMPOSITOR");
        ASSERT_TRUE(x_.Connected()) << "no X server at DISPLAY " << Env("DISPLAY");
        FormFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Qt takes the window for shown once the compositor has configured it, which maps it,
        // lists it, focuses and raises it only when the first frame comes: a test begins once
        // that is over.
        ASSERT_EQ(Count(ClickUntilListed({caption::Form1}), caption::Form1), 1) << "the main window is not listed";
        if (ShownByTheCompositor()) {
            ASSERT_TRUE(CompositorHolds({platform::FromAnsi(caption::Form1).toStdString()}))
                << "the compositor does not hold the main window";
        }
    }

    void TearDown() override
    {
        for (const auto& p : clients_) {
            p->kill();
            p->waitForFinished(5000);
        }
        clients_.clear();
        FormFixture::TearDown();
    }

    // Whether the main window is on the compositor's desktop, not on an X server of its own.
    virtual bool ShownByTheCompositor() const { return true; }

    // WlToplevels mapping a toplevel for each of `titles`, once it says they are mapped.
    QProcess& Toplevels(const std::vector<std::string>& titles)
    {
        QStringList args;
        for (const std::string& t : titles)
            args << QStringLiteral("--title") << QString::fromStdString(t);
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(UIDEMOS_WL_TOPLEVELS), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        EXPECT_EQ(ReadLine(*p), "ready") << "WlToplevels did not map its toplevels";
        clients_.push_back(std::move(p));
        return *clients_.back();
    }

    static QByteArray ReadLine(QProcess& p)
    {
        for (int i = 0; i < 600 && !p.canReadLine() && p.state() == QProcess::Running; ++i)
            p.waitForReadyRead(100);
        return p.readLine().trimmed();
    }

    // A command to WlToplevels, answered once the compositor has it.
    static void Command(QProcess& p, const QByteArray& command)
    {
        p.write(command + '\n');
        EXPECT_EQ(ReadLine(p), "ok") << command.toStdString();
    }

    enum class XKind { Managed, Unmapped, OverrideRedirect };

    // A top-level X window titled `title` in both of its properties.
    xcb_window_t XWindow(const std::string& title, XKind kind)
    {
        return x_.Make({
            .properties = {{"WM_NAME", "STRING", title},
                           {"_NET_WM_NAME", "UTF8_STRING", title},
                           // WM_HINTS: flags InputHint, and input, so that it can be focused.
                           WindowProperty::Of32("WM_HINTS", "WM_HINTS", {1, 1}, 9)},
            .x = 400,
            .y = static_cast<std::int16_t>(100 + 50 * made_++),
            .width = 200,
            .height = 40,
            .mapped = kind != XKind::Unmapped,
            .overrideRedirect = kind == XKind::OverrideRedirect,
            .background = x_.Screen().white_pixel,
        });
    }

    // The lines that one click on 查阅 appends to an empty Memo2.
    static std::vector<std::string> Click()
    {
        Form1->Memo2->SetText("");
        QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
        return Lines(Form1->Memo2->Text());
    }

    // Clicks until the list holds every one of `titles`, for at most 30 s: a window reaches
    // the compositor on its own way, not through the program's connections.
    static std::vector<std::string> ClickUntilListed(const std::vector<std::string>& titles)
    {
        std::vector<std::string> lines = Click();
        const auto all = [&] {
            return std::all_of(titles.begin(), titles.end(), [&](const auto& t) { return Count(lines, t) > 0; });
        };
        for (int i = 0; i < 300 && !all(); ++i) {
            QTest::qWait(100);
            lines = Click();
        }
        return lines;
    }

    // The handle that the program's walk gives the window titled `title`; 0 when none.
    static HWND HandleOf(const std::string& title)
    {
        for (const Line& line : Walk(Form1->Handle()))
            if (line.text == title)
                return line.window;
        return 0;
    }

    // Presses on "all" in Memo1 and moves the pointer a little over it, as a user does, until
    // the hint shows. The moves are Qt's own, and a crossing event of the X server's (the
    // real pointer, which stays where it is, leaving a window that another one's mapping
    // moved) may take the pointer out of the box before the hint's pause is over: then again.
    static void ShowHint()
    {
        const auto showing = [] { return platform::HintWindow() && platform::HintWindow()->isVisible(); };
        TMemo& memo = *Form1->Memo1;
        const QPoint at = PointOver(memo, 7, Half::Left);
        QWindow* window = Form1->windowHandle();
        const QPoint in = window->mapFromGlobal(memo.viewport()->mapToGlobal(at + QPoint(2, 1)));
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
            // Two moves, as a pointer makes: on xcb the first only brings it into the window.
            QTest::mouseMove(window, in);
            QTest::mouseMove(window, in + QPoint(1, 0));
            if (QTest::qWaitFor(showing, 3000))
                return;
        }
        FAIL() << "no hint after a press and a rest";
    }

    // compositor.sh's COMMAND with ARGS on the compositor of the test; its output.
    static QByteArray Rig(const QString& command, const QStringList& args = {})
    {
        QProcess rig;
        rig.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        rig.start(
            QStringLiteral("bash"),
            QStringList {QStringLiteral(UIDEMOS_COMPOSITOR_SH), command, QString::fromStdString(Env("COMPOSITOR_DIR"))}
                + args);
        EXPECT_TRUE(rig.waitForFinished(60000)) << command.toStdString();
        EXPECT_EQ(rig.exitCode(), 0) << "compositor.sh " << command.toStdString() << ' '
                                     << args.join(' ').toStdString();
        return rig.readAllStandardOutput();
    }

    // The compositor's own titles, in UTF-8 (KWin: its stacking order, topmost first).
    static std::vector<std::string> CompositorTitles()
    {
        std::vector<std::string> titles;
        for (const QByteArray& line : Rig(QStringLiteral("windows")).split('\n')) {
            if (line.isEmpty())
                continue;
            const QByteArray field = line.mid(line.lastIndexOf('\t') + 1);
            std::string title;
            for (qsizetype i = 0; i < field.size(); ++i) {
                if (field[i] != '\\' || i + 1 == field.size()) {
                    title += field[i];
                    continue;
                }
                const char c = field[++i];
                title += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
            titles.push_back(title);
        }
        return titles;
    }

    // Whether the compositor's own list comes to hold all of `titles` (UTF-8) within 30 s.
    static bool CompositorHolds(const std::vector<std::string>& titles)
    {
        for (int i = 0; i < 300; ++i) {
            if (Among(titles, CompositorTitles()).size() == titles.size())
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    std::string compositor_;
    XcbConnection x_;  // its windows go with it
    int made_ = 0;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

using DesktopList = OnDesktop;

TEST_F(DesktopList, EveryWindowOnceTheCompositorsFirst)
{
    // First, while no other window comes: the hint window keeps its title once hidden.
    ShowHint();
    if (HasFatalFailure())
        return;
    Toplevels({"dl native one", "dl native 中文"});
    XWindow("dl x managed", XKind::Managed);
    const xcb_window_t unmapped = XWindow("dl x unmapped", XKind::Unmapped);
    const xcb_window_t overrideRedirect = XWindow("dl x override", XKind::OverrideRedirect);

    const std::string hint = std::string(demos::kWordPrefix) + "all";
    // Where each is listed from: on xcb the program's own windows are X windows like any
    // other, shown by the compositor when mapped; elsewhere those the compositor cannot list
    // are the program's own part, the application's window last.
    const HandleKind own = OnXcb() ? HandleKind::X : HandleKind::Own;
    struct Expected
    {
        std::string title;
        HandleKind from;
    };
    const std::vector<Expected> expected = {
        {"dl native one", HandleKind::Compositor},
        {"dl native " + kZhongWen, HandleKind::Compositor},
        {"dl x managed", HandleKind::Compositor},
        {caption::Form1, HandleKind::Compositor},
        {"dl x unmapped", HandleKind::X},
        {"dl x override", HandleKind::X},
        {hint, own},
        {Application->Title(), own},
    };
    std::vector<std::string> titles;
    for (const Expected& e : expected)
        titles.push_back(e.title);
    const std::vector<std::string> lines = ClickUntilListed(titles);

    std::size_t lastOfCompositor = 0, firstOfX = lines.size(), lastOfX = 0, firstOfOwn = lines.size();
    for (const Expected& e : expected) {
        EXPECT_EQ(Count(lines, e.title), 1) << e.title;
        const HWND h = HandleOf(e.title);
        EXPECT_NE(h, 0u) << e.title;
        EXPECT_EQ(platform::KindOf(h), e.from) << e.title << " is listed from another source";
        const std::size_t at = PlaceOf(lines, e.title);
        if (at == lines.size())
            continue;
        if (e.from == HandleKind::Compositor)
            lastOfCompositor = std::max(lastOfCompositor, at);
        if (e.from == HandleKind::X) {
            firstOfX = std::min(firstOfX, at);
            lastOfX = std::max(lastOfX, at);
        }
        if (e.from == HandleKind::Own)
            firstOfOwn = std::min(firstOfOwn, at);
    }
    EXPECT_LT(lastOfCompositor, firstOfX) << "the X-only windows follow the compositor's toplevels";
    if (!OnXcb()) {
        EXPECT_LT(lastOfX, firstOfOwn) << "the program's own windows follow the X server's";
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), Application->Title()) << "the application's window comes last";
    }

    // The X-only windows in X's stacking order, topmost first.
    const std::vector<xcb_window_t> bottomUp = x_.Children();
    const auto stackedAt = [&](xcb_window_t w) { return std::find(bottomUp.begin(), bottomUp.end(), w); };
    const bool overrideAbove = stackedAt(overrideRedirect) > stackedAt(unmapped);
    EXPECT_EQ(PlaceOf(lines, "dl x override") < PlaceOf(lines, "dl x unmapped"), overrideAbove);
}

TEST_F(DesktopList, TheCompositorsOrderTopmostFirst)
{
    Toplevels({"dl first", "dl second"});
    XWindow("dl x focused", XKind::Managed);
    XWindow("dl x below", XKind::Unmapped);
    const std::vector<std::string> ours = {"dl first", "dl second", "dl x focused"};
    std::vector<std::string> all = ours;
    all.push_back("dl x below");
    ClickUntilListed(all);
    ASSERT_TRUE(CompositorHolds(ours)) << "the compositor does not hold all of them";

    // Two histories that end on the same window: only the compositor's order tells them apart.
    const std::vector<std::string> histories[] = {
        {"dl first", "dl x focused", "dl second"},
        {"dl x focused", "dl first", "dl second"},
    };
    for (const auto& history : histories) {
        for (const std::string& title : history) {
            Rig(QStringLiteral("activate"), {QString::fromStdString(title)});
            const std::vector<std::string> lines = Click();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), title) << "the window " << (compositor_ == "kwin" ? "raised" : "focused")
                                            << " last comes first: " << testing::PrintToString(lines);
        }
        const std::vector<std::string> lines = Click();
        const std::vector<std::string> topmostFirst(history.rbegin(), history.rend());
        EXPECT_EQ(Among(lines, ours), topmostFirst);
        if (compositor_ == "kwin") {
            EXPECT_EQ(Among(lines, ours), Among(CompositorTitles(), ours)) << "KWin's stacking order";
        }
        for (const std::string& title : ours)
            EXPECT_LT(PlaceOf(lines, title), PlaceOf(lines, "dl x below"));
    }
}

TEST_F(DesktopList, ChangesShowAtTheNextClickInTheProgramsTitles)
{
    // 中 is two bytes in the program's code page: the 254th byte of this title would be the
    // lead byte of one.
    std::string longTitle = "dl long";
    for (int i = 0; i < 150; ++i)
        longTitle += "中";
    QProcess& native = Toplevels({"dl keep", "dl rename me", "dl close me", longTitle});
    Command(native, "titlehex 2 " + QByteArray("dl two\r\nlines").toHex());
    const std::string cutLong = "dl long" + Repeat(kZhong, 123);
    std::vector<std::string> lines = ClickUntilListed({"dl keep", "dl close me", cutLong});
    EXPECT_EQ(Count(lines, cutLong), 1) << "cut to 253 bytes, before a character that would not fit whole";
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 254u) << line;

    // The compositor may put something else in place of a line break (KWin does); what it
    // keeps comes into Memo2 whole, where CR LF breaks the line.
    std::string twoLines;
    for (const std::string& t : CompositorTitles())
        if (t.rfind("dl two", 0) == 0)
            twoLines = t;
    ASSERT_FALSE(twoLines.empty()) << "the compositor does not list the retitled toplevel";
    const std::string memo = "\r\n" + Form1->Memo2->Text();
    EXPECT_NE(memo.find("\r\n" + twoLines + "\r\n"), std::string::npos) << Hex(twoLines);
    if (twoLines.find("\r\n") != std::string::npos) {
        EXPECT_EQ(Count(lines, "dl two"), 1) << "a line of its own";
        EXPECT_EQ(Count(lines, "lines"), 1) << "a line of its own";
    }

    Command(native, "title 2 dl renamed");
    Command(native, "close 3");
    lines = Click();
    EXPECT_EQ(Count(lines, "dl renamed"), 1);
    EXPECT_EQ(Count(lines, "dl two"), 0);
    EXPECT_EQ(Count(lines, "lines"), 0);
    EXPECT_EQ(Count(lines, "dl close me"), 0);
    EXPECT_EQ(Count(lines, "dl keep"), 1);
    EXPECT_EQ(Count(lines, caption::Form1), 1) << testing::PrintToString(lines);
}

// The program on an X server of its own, beside a sway that is killed: the clicks after it
// list the X server's windows and go on.
class CompositorKilled : public OnDesktop
{
protected:
    bool ShownByTheCompositor() const override { return false; }
};

TEST_F(CompositorKilled, TheNextClicksListTheXWindows)
{
    if (compositor_ != "sway" || !OnXcb())
        GTEST_SKIP() << "sway beside an X server of the test's own, on xcb";
    const std::vector<std::string> x = {caption::Form1, "dl x mapped", "dl x unmapped", Application->Title()};
    XWindow("dl x mapped", XKind::Managed);
    XWindow("dl x unmapped", XKind::Unmapped);
    Toplevels({"dl orphaned"});
    std::vector<std::string> all = x;
    all.push_back("dl orphaned");
    std::vector<std::string> lines = ClickUntilListed(all);
    ASSERT_EQ(Count(lines, "dl orphaned"), 1);
    EXPECT_EQ(PlaceOf(lines, "dl orphaned"), 0u) << "the compositor's toplevels first";

    const pid_t pid = static_cast<pid_t>(std::atoll(Env("COMPOSITOR_PID").c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The first click may come before Qt's event loop has seen the socket close.
    for (int i = 0; i < 3; ++i) {
        lines = Click();
        EXPECT_EQ(Count(lines, "dl orphaned"), 0) << "click " << i;
        for (const std::string& title : x)
            EXPECT_EQ(Count(lines, title), 1) << title << ", click " << i;
        QTest::qWait(200);
    }
}

}  // namespace
