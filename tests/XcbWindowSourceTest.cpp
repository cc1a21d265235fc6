// The xcb window source on X servers of the test's own: the titles as stored, the stacking
// order, the client a frame stands for, what a walk reads and asks across walks, several
// screens and a hostile desktop.
#include "platform/XcbWindowSource.h"
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Printing.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"
#include "support/XcbSourceFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;
using testing::ElementsAre;
using testing::ElementsAreArray;

// What a window manager puts on a client it manages: WM_STATE, NormalState and no icon.
const WindowProperty kWmState = WindowProperty::Of32("WM_STATE", "WM_STATE", {1}, 2);

// A fresh server for each test, the source in place on it.
class XcbSource : public XcbSourceFixture
{ };

struct Stored
{
    const char* name;
    std::vector<WindowProperty> properties;
    std::optional<std::string> expected;  // none: not listed
};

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
TEST_F(XcbSource, TitlesAsStored)
{
    std::vector<xcb_window_t> made;
    for (const Stored& s : StoredTitles())
        made.push_back(Windows().Make(s.properties));
    const auto lines = Walk(made.front());
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(TextsOf(lines, made[i]), ListedAs(StoredTitles()[i].expected)) << StoredTitles()[i].name;
}

TEST_F(XcbSource, OrderFollowsRaisingAndLowering)
{
    const xcb_window_t a = Windows().Make({{"WM_NAME", "STRING", "a"}}, true);
    const xcb_window_t b = Windows().Make({{"WM_NAME", "STRING", "b"}}, true);
    const xcb_window_t c = Windows().Make({{"WM_NAME", "STRING", "c"}}, false);
    const std::set<HWND> ours {a, b, c};
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(c, b, a));  // a new window goes on top
    Windows().Restack(a, XCB_STACK_MODE_ABOVE);
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(a, c, b));
    Windows().Restack(c, XCB_STACK_MODE_BELOW);
    EXPECT_THAT(Among(Walk(a), ours), ElementsAre(a, b, c));
}

struct Frame
{
    const char* name;
    // The frame's own properties, then the windows inside it from the bottom: their depth below
    // the frame (1: a child), whether they carry WM_STATE, and their title.
    std::vector<WindowProperty> own = {};
    struct Inner
    {
        int depth;
        bool wmState;
        std::string title;
    };
    std::vector<Inner> inside = {};
    std::optional<std::string> expected = std::nullopt;  // none: not listed
};

class FramedWindow : public XcbSourceFixture, public testing::WithParamInterface<Frame>
{ };

TEST_P(FramedWindow, StandsForItsClient)
{
    const Frame& f = GetParam();
    const xcb_window_t frame = Windows().Make(f.own, true);
    std::vector<xcb_window_t> parents {frame};
    for (const Frame::Inner& in : f.inside) {
        std::vector<WindowProperty> properties;
        if (in.wmState)
            properties.push_back(kWmState);
        if (!in.title.empty())
            properties.push_back({"_NET_WM_NAME", "UTF8_STRING", in.title});
        parents.resize(static_cast<std::size_t>(in.depth));
        parents.push_back(Windows().Make(properties, true, parents.back()));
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
        Frame {.name = "ClientAsChild", .inside = {{1, true, "framed client"}}, .expected = "framed client"},
        Frame {.name = "ClientTwoLevelsDown",
               .inside = {{1, false, ""}, {2, true, "deep client"}},
               .expected = "deep client"},
        Frame {.name = "ClientBesideATitledDecoration",
               .inside = {{1, false, "decoration"}, {1, true, "real client"}},
               .expected = "real client"},
        Frame {.name = "ClientBelowATitledDecoration",
               .inside = {{1, false, "decoration"}, {2, true, "inner client"}},
               .expected = "inner client"},
        Frame {.name = "FrameWithItsOwnTitle",
               .own = {{"WM_NAME", "STRING", "frame title"}},
               .inside = {{1, true, "client"}},
               .expected = "frame title"},
        Frame {.name = "UntitledClientItself", .own = {kWmState}, .inside = {{1, true, "child of a client"}}},
        Frame {.name = "NoClientInside", .inside = {{1, false, "decoration only"}}},
        Frame {.name = "ClientTooDeep",
               .inside
               = {{1, false, ""}, {2, false, ""}, {3, false, ""}, {4, false, ""}, {5, false, ""}, {6, true, "lost"}}}),
    CaseName);

// What crosses the connection: a proxy between an xcb connection and the server's socket
// counts the bytes the server sends.

class CountingProxy
{
public:
    // Connects to the local socket of `display` (":N"), as xcb does: the abstract one first,
    // then the one in the file system, which another test's clean-up may have removed. False
    // when it cannot.
    bool Start(const std::string& display)
    {
        if (display.size() < 2 || display.front() != ':')
            return false;
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1, display.find('.') - 1);
        if (path.size() + 1 >= sizeof(sockaddr_un::sun_path))
            return false;
        for (const bool abstract : {true, false}) {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
            server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (server_ >= 0 && ::connect(server_, reinterpret_cast<sockaddr*>(&address), size) == 0)
                break;
            if (server_ >= 0)
                ::close(std::exchange(server_, -1));
        }
        if (server_ < 0)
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

TEST_F(XcbSource, HugeTitleIsReadOnlyInPart)
{
    CountingProxy proxy;
    ASSERT_TRUE(proxy.Start(Display())) << "no local socket for " << Display();
    constexpr std::size_t kHuge = 1 << 20;
    const xcb_window_t huge = Windows().Make({{"_NET_WM_NAME", "UTF8_STRING", "title-" + std::string(kHuge, 'y')},
                                              {"WM_NAME", "STRING", std::string(kHuge, 'z')}});
    const auto source = platform::NewXcbWindowSource(proxy.connection());
    platform::ScopedWindowSource use(*source);
    proxy.Reset();
    EXPECT_THAT(TextsOf(Walk(huge), huge), ElementsAre("title-" + std::string(248, 'y')));
    EXPECT_LT(proxy.fromServer(), 64u * 1024) << "bytes received for one walk";
}

// The X server's windows across walks, on a server of the test's own: a walk asks each
// top-level window first for what it needed at the walk before (a frame that had no title
// of its own, for the list of its properties), sends ahead what the walk before asked about
// frames and clients, and whatever changed since, it lists what is there now.

// What a top-level window holds: a client titled "client", which _NET_CLIENT_LIST lists or
// not, or nothing.
enum class Holds {
    Nothing,
    ListedClient,
    UnlistedClient,
};

struct Across
{
    const char* name;
    Holds holds;
    std::vector<WindowProperty> before = {}, setAfterFirst = {}, setAfterSecond = {};
    const char* removedAfterFirst = nullptr;
    // What the window is listed as at each walk; none: not listed.
    std::optional<std::string> first = std::nullopt, second = std::nullopt, third = std::nullopt;
    // What else happens after the first walk, to the window and its client.
    std::function<void(XcbConnection& x, xcb_window_t window, xcb_window_t client)> afterFirst = {};
};

class XcbSourceAcrossWalks : public XcbSourceFixture
{ };

TEST_F(XcbSourceAcrossWalks, ListsWhatIsThereNow)
{
    std::vector<std::string> names;  // the atoms' names must outlive the properties
    for (int i = 0; i < 100; ++i)
        names.push_back("UIDEMOS_PROPERTY_" + std::to_string(i));
    std::vector<WindowProperty> many;
    for (const std::string& n : names)
        many.push_back({n.c_str(), "STRING", "x"});
    std::vector<WindowProperty> manyAndAName = many;
    manyAndAName.push_back({"WM_NAME", "STRING", "named among many"});
    const Across cases[] = {
        {.name = "FrameGetsAWmName",
         .holds = Holds::ListedClient,
         .setAfterFirst = {{"WM_NAME", "STRING", "frame"}},
         .first = "client",
         .second = "frame",
         .third = "frame"},
        {.name = "FrameGetsANetWmName",
         .holds = Holds::ListedClient,
         .setAfterFirst = {{"_NET_WM_NAME", "UTF8_STRING", "frame"}},
         .first = "client",
         .second = "frame",
         .third = "frame"},
        {.name = "FrameGetsANetWmNameOfAWrongType",
         .holds = Holds::ListedClient,
         .setAfterFirst = {{"_NET_WM_NAME", "STRING", "caf\xE9"}},
         .first = "client",
         .second = "caf\xA8\xA6",
         .third = "caf\xA8\xA6"},
        {.name = "FrameGetsAnEmptyName",
         .holds = Holds::ListedClient,
         .setAfterFirst = {{"WM_NAME", "STRING", ""}},
         .first = "client",
         .second = "client",
         .third = "client"},
        {.name = "FrameLosesItsName",
         .holds = Holds::ListedClient,
         .before = {{"WM_NAME", "STRING", "frame"}},
         .removedAfterFirst = "WM_NAME",
         .first = "frame",
         .second = "client",
         .third = "client"},
        {.name = "FrameUnchanged",
         .holds = Holds::ListedClient,
         .first = "client",
         .second = "client",
         .third = "client"},
        {.name = "WindowGetsAnEmptyWmName", .holds = Holds::Nothing, .setAfterFirst = {{"WM_NAME", "STRING", ""}}},
        {.name = "WindowGetsManyPropertiesThenAName",
         .holds = Holds::Nothing,
         .setAfterFirst = many,
         .setAfterSecond = {{"WM_NAME", "STRING", "named at last"}},
         .third = "named at last"},
        {.name = "WindowGetsManyPropertiesAndAName",
         .holds = Holds::Nothing,
         .setAfterFirst = manyAndAName,
         .second = "named among many",
         .third = "named among many"},
        {.name = "ClientRetitled",
         .holds = Holds::ListedClient,
         .first = "client",
         .second = "retitled",
         .third = "retitled",
         .afterFirst =
             [](XcbConnection& x, xcb_window_t, xcb_window_t client) {
                 x.Set(client, {"_NET_WM_NAME", "UTF8_STRING", "retitled"});
             }},
        {.name = "ClientTitleMovesToWmName",
         .holds = Holds::ListedClient,
         .first = "client",
         .second = "old style",
         .third = "old style",
         .afterFirst =
             [](XcbConnection& x, xcb_window_t, xcb_window_t client) {
                 x.Remove(client, "_NET_WM_NAME");
                 x.Set(client, {"WM_NAME", "STRING", "old style"});
             }},
        {.name = "ClientGoes",
         .holds = Holds::ListedClient,
         .first = "client",
         .afterFirst = [](XcbConnection& x, xcb_window_t, xcb_window_t client) { x.Destroy(client); }},
        {.name = "ClientMovesIntoAnotherFrame",
         .holds = Holds::ListedClient,
         .first = "client",
         .afterFirst
         = [](XcbConnection& x, xcb_window_t,
              xcb_window_t client) { xcb_reparent_window(x.Connection(), client, x.Make({}, true), 0, 0); }},
        {.name = "FrameGoes",
         .holds = Holds::ListedClient,
         .first = "client",
         .afterFirst = [](XcbConnection& x, xcb_window_t window, xcb_window_t) { x.Destroy(window); }},
        {.name = "UnlistedClientFoundBelow",
         .holds = Holds::UnlistedClient,
         .first = "client",
         .second = "client",
         .third = "client"},
        {.name = "UntitledClientLosesWmState",
         .holds = Holds::UnlistedClient,
         .before = {kWmState},
         .removedAfterFirst = "WM_STATE",
         .second = "client",
         .third = "client"},
        {.name = "UntitledClientGetsWmState",
         .holds = Holds::UnlistedClient,
         .setAfterFirst = {kWmState},
         .first = "client"},
    };
    XcbConnection& x = Windows();
    const xcb_window_t start = x.Make(NewWindow {});  // where the walks start, there throughout
    std::vector<xcb_window_t> made, clients, clientOf;
    for (const Across& c : cases) {
        made.push_back(x.Make(c.before, true));
        clientOf.push_back(c.holds == Holds::Nothing
                               ? xcb_window_t {0}
                               : x.Make({kWmState, {"_NET_WM_NAME", "UTF8_STRING", "client"}}, true, made.back()));
        if (c.holds == Holds::ListedClient)
            clients.push_back(clientOf.back());
    }
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", clients));
    x.RoundTrip();

    const auto listed = [&](const std::vector<Line>& lines, HWND w) -> std::optional<std::string> {
        std::optional<std::string> text;
        for (const Line& l : lines) {
            if (l.window == w) {
                EXPECT_FALSE(text) << "listed twice";
                text = l.text;
            }
        }
        return text;
    };
    const auto walkAndCheck = [&](const char* which, auto expected) {
        const auto lines = Walk(start);
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(listed(lines, made[i]), cases[i].*expected) << cases[i].name << ", " << which << " walk";
    };
    walkAndCheck("first", &Across::first);
    const auto change = [&](auto set) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (set == &Across::setAfterFirst && cases[i].removedAfterFirst)
                x.Remove(made[i], cases[i].removedAfterFirst);
            if (set == &Across::setAfterFirst && cases[i].afterFirst)
                cases[i].afterFirst(x, made[i], clientOf[i]);
            for (const WindowProperty& p : cases[i].*set)
                x.Set(made[i], p);
        }
        x.RoundTrip();
    };
    change(&Across::setAfterFirst);
    walkAndCheck("second", &Across::second);
    change(&Across::setAfterSecond);
    walkAndCheck("third", &Across::third);
}

// Under a window manager that leaves its clients on the root, beside an untitled window:
// the root's children tell where each client is, and a walk asks about each no more than
// its title.
TEST_F(XcbSourceAcrossWalks, ClientsOnTheRootCostTheirTitlesOnly)
{
    XcbConnection& x = Windows();
    const xcb_window_t untitled = x.Make({}, true);
    constexpr int kClients = 40;
    std::vector<xcb_window_t> clients;
    std::vector<std::string> expected;
    for (int i = 0; i < kClients; ++i) {
        expected.insert(expected.begin(), "client " + std::to_string(i));
        clients.push_back(x.Make({kWmState, {"_NET_WM_NAME", "UTF8_STRING", expected.front()}}, true));
    }
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", clients));
    x.RoundTrip();

    for (int walk = 0; walk < 2; ++walk) {
        std::vector<Line> lines;
        const std::uint32_t requests = RequestsOf(Reader(), [&] { lines = Walk(untitled); });
        EXPECT_THAT(Texts(lines), ElementsAreArray(expected)) << "walk " << walk;
        // The trees, the atoms (once), the client list and the untitled window's names and
        // tree.
        EXPECT_LE(requests, std::uint32_t {kClients + 16}) << "walk " << walk;
    }
}

class OnTwoScreens : public XcbSourceFixture
{
protected:
    std::vector<std::string> Screens() const override { return {"320x240", "320x240"}; }
};

TEST_F(OnTwoScreens, EachWalkListsTheScreenOfItsWindow)
{
    XcbConnection& x = Windows();
    ASSERT_NE(x.RootOf(1), xcb_window_t {XCB_WINDOW_NONE}) << "Xvfb made one screen";
    const xcb_window_t first = x.Make({{"WM_NAME", "STRING", "on screen 0"}});
    const xcb_window_t second = x.Make({{"WM_NAME", "STRING", "on screen 1"}}, false, x.RootOf(1));
    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(Texts(Walk(first)), ElementsAre("on screen 0"));
        EXPECT_THAT(Texts(Walk(second)), ElementsAre("on screen 1"));
    }
}

// What a hostile window or window manager puts on the display, between two titled windows.
struct HostileFrame
{
    const char* name;
    // Builds what is inside the untitled top-level window `frame` and returns the windows to
    // put in _NET_CLIENT_LIST (an id from xcb_generate_id that no window was made with
    // stands for a window that does not exist).
    std::function<std::vector<xcb_window_t>(XcbConnection& x, xcb_window_t frame)> build;
    std::optional<std::string> expected = std::nullopt;  // what the frame is listed as; none: not listed
    std::uint32_t maxRequests = 0;                       // for a walk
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

class HostileDesktop : public XcbSourceFixture, public testing::WithParamInterface<HostileFrame>
{ };

// Whatever the frame holds and the client list says, the windows beside it keep their titles
// and the walk costs a bounded number of requests.
TEST_P(HostileDesktop, ListsEveryTitleInBoundedRequests)
{
    const HostileFrame& h = GetParam();
    XcbConnection& x = Windows();
    const xcb_window_t below = x.Make({{"WM_NAME", "STRING", "below"}}, true);
    const xcb_window_t frame = x.Make({}, true);
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", h.build(x, frame)));
    x.Make({{"WM_NAME", "STRING", "above"}}, true);
    x.RoundTrip();

    // The source reads on a connection of its own, so that only the walk's requests count.
    std::vector<Line> lines;
    for (int round = 0; round < 2; ++round) {
        const std::uint32_t requests = RequestsOf(Reader(), [&] { lines = Walk(below); });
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
        HostileFrame {.name = "ClientListedTwice",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              const xcb_window_t client = x.Make(kClient, true, frame);
                              return std::vector<xcb_window_t> {client, client};
                          },
                      .expected = "client",
                      .maxRequests = kThroughTheList},
        HostileFrame {.name = "ListedWindowThatDoesNotExist",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              const xcb_window_t client = x.Make(kClient, true, frame);
                              return std::vector<xcb_window_t> {xcb_generate_id(x.Connection()), client, 0};
                          },
                      .expected = "client",
                      .maxRequests = kThroughTheList},
        HostileFrame {.name = "ListedWindowThatDoesNotExistAlone",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              x.Make(kClient, true, frame);
                              return std::vector<xcb_window_t> {xcb_generate_id(x.Connection())};
                          },
                      .expected = "client",
                      .maxRequests = kSearchedBelow},
        HostileFrame {.name = "TwoListedClientsInOneFrame",  // the bottom one, as the search below finds it
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              const xcb_window_t first = x.Make(kClient, true, frame);
                              const xcb_window_t second
                                  = x.Make({kWmState, {"_NET_WM_NAME", "UTF8_STRING", "second"}}, true, frame);
                              return std::vector<xcb_window_t> {second, first};
                          },
                      .expected = "client",
                      .maxRequests = kSearchedBelow},
        HostileFrame {.name = "TenThousandChildren",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              MakeChildren(x, frame, 10000);
                              return std::vector<xcb_window_t> {};
                          },
                      .maxRequests = kSearchedBelow},
        HostileFrame {.name = "TenThousandChildrenAndAListedClient",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              MakeChildren(x, frame, 10000);
                              return std::vector<xcb_window_t> {x.Make(kClient, true, frame)};
                          },
                      .expected = "client",
                      .maxRequests = kThroughTheList},
        HostileFrame {.name = "FiftyDeepUnlisted",
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              Nested(x, frame, 50);
                              return std::vector<xcb_window_t> {};
                          },
                      .maxRequests = kSearchedBelow},
        HostileFrame {.name = "FiftyDeepListed",
                      .build = [](XcbConnection& x,
                                  xcb_window_t frame) { return std::vector<xcb_window_t> {Nested(x, frame, 50)}; },
                      .maxRequests = kSearchedBelow},
        HostileFrame {.name = "ListedClientFourDeep",
                      .build = [](XcbConnection& x,
                                  xcb_window_t frame) { return std::vector<xcb_window_t> {Nested(x, frame, 4)}; },
                      .expected = "client",
                      .maxRequests = kThroughTheList},
        HostileFrame {.name = "FrameOfManyDecorations",  // as a window manager's frame is
                      .build =
                          [](XcbConnection& x, xcb_window_t frame) {
                              for (int i = 0; i < 40; ++i)
                                  x.Make({}, true, x.Make({}, true, frame));
                              return std::vector<xcb_window_t> {x.Make(kClient, true, frame)};
                          },
                      .expected = "client",
                      .maxRequests = kThroughTheList}),
    CaseName);

}  // namespace
