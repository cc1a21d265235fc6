// GetWindow and GetWindowTextA: the walk against a scripted source that changes under it.
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Printing.h"
#include "support/PrivateXServer.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Pair;

using ::PrintTo;

TEST(WalkOverScriptedSource, ListsTopmostFirstAndSkipsEmptyTitles)
{
    ScriptedSource source({{7, "top"}, {3, ""}, {9, QString::fromUtf8("中文")}, {2, "bottom"}});
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(9)), ElementsAre("top", kZhongWen, "bottom"));
}

struct Change
{
    const char* name;
    std::size_t batch;
    HWND at;  // the change happens when GetWindow has handed out this window
    std::function<void(ScriptedSource&)> change;
    std::vector<std::string> expected;
};

class ChangesDuringTheWalk : public testing::TestWithParam<Change>
{ };

TEST_P(ChangesDuringTheWalk, ListsNoWindowTwiceAndEnds)
{
    const Change& c = GetParam();
    ScriptedSource source({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    platform::ScopedWindowSource use(source, c.batch);
    const auto lines = Walk(1, [&](HWND h) {
        if (h == c.at)
            c.change(source);
    });
    EXPECT_THAT(Texts(lines), ElementsAreArray(c.expected));
    EXPECT_EQ(source.treeReads, 1) << "the walk keeps to the list it began with";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangesDuringTheWalk,
    testing::Values(
        Change {"RemovedBeforeTheFirstTitleRead",
                platform::kTitleBatch,
                1,
                [](ScriptedSource& s) { s.Remove(3); },
                {"A", "B", "D"}},
        Change {"RemovedBeforeItsTurn", 1, 2, [](ScriptedSource& s) { s.Remove(3); }, {"A", "B", "D"}},
        Change {"RemovedBetweenGetWindowAndItsTitle", 1, 2, [](ScriptedSource& s) { s.Remove(2); }, {"A", "C", "D"}},
        Change {"AllRemoved", 1, 1, [](ScriptedSource& s) { s.stack.clear(); }, {}},
        Change {"AddedOnTop",
                1,
                2,
                [](ScriptedSource& s) {
                    s.stack.insert(s.stack.begin(), {5, "E"});
                },
                {"A", "B", "C", "D"}},
        Change {"AddedBelow",
                1,
                2,
                [](ScriptedSource& s) {
                    s.stack.push_back({5, "E"});
                },
                {"A", "B", "C", "D"}},
        Change {"ListedOneSinksToTheBottom", 1, 2, [](ScriptedSource& s) { s.MoveTo(1, 99); }, {"A", "B", "C", "D"}},
        Change {"LastOneRaisedToTheTop", 1, 2, [](ScriptedSource& s) { s.MoveTo(4, 0); }, {"A", "B", "C", "D"}},
        Change {"OrderReversed",
                1,
                2,
                [](ScriptedSource& s) { std::reverse(s.stack.begin(), s.stack.end()); },
                {"A", "B", "C", "D"}}),
    CaseName);

// A source that lists windows twice and grows at every read: the walk still ends, lists every
// window once and reads the tree once.
class UnrulySource : public platform::WindowSource
{
public:
    std::vector<HWND> TopLevels(HWND) override
    {
        ++reads;
        std::vector<HWND> ids {1, 2, 1, 0, 3, 2};
        for (int i = 0; i < reads; ++i)
            ids.insert(ids.begin(), static_cast<HWND>(100 + i));
        return ids;
    }
    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        std::vector<QString> titles;
        for (HWND id : ids)
            titles.push_back(QString::number(id));
        return titles;
    }
    int reads = 0;
};

TEST(WalkOverScriptedSource, UnrulySourceListsEachWindowOnce)
{
    UnrulySource source;
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(1)), ElementsAre("100", "1", "2", "3"));
    EXPECT_EQ(source.reads, 1);
}

TEST(WalkOverScriptedSource, HandlesOutsideTheLastWalk)
{
    ScriptedSource source({{1, "A"}, {2, "B"}, {3, "C"}});
    platform::ScopedWindowSource use(source);
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    source.stack.insert(source.stack.begin() + 1, {5, "E"});  // made after the walk began

    EXPECT_EQ(GetWindow(5, GW_HWNDNEXT), 2u);  // looked up in a fresh list
    EXPECT_EQ(GetWindow(2, GW_HWNDNEXT), 3u);
    EXPECT_EQ(GetWindow(3, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(42, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(0, GW_HWNDFIRST), 0u);
    EXPECT_EQ(GetWindow(1, 1 /* GW_HWNDLAST, not offered */), 0u);
    EXPECT_EQ(WindowText(5), "E") << "a title outside the walk is read on its own";
}

TEST(WalkOverScriptedSource, TitlesAreReadAfreshOnceTheWalkIsOver)
{
    ScriptedSource source({{1, "A"}, {2, "B"}});
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(1)), ElementsAre("A", "B"));
    source.Find(2)->title = "B renamed";
    EXPECT_EQ(WindowText(2), "B renamed");
    EXPECT_EQ(GetWindow(2, GW_HWNDNEXT), 0u);
}

// A source that takes long over each title: however long the reading lasts, a walk reads each
// title once.
class SlowSource : public ScriptedSource
{
public:
    using ScriptedSource::ScriptedSource;

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ScriptedSource::Titles(ids);
    }
};

class SlowTitles : public testing::TestWithParam<std::size_t>
{ };

TEST_P(SlowTitles, AWalkReadsEachTitleOnce)
{
    std::vector<ScriptedSource::Window> stack;
    std::vector<std::string> expected;
    for (HWND id = 1; id <= 30; ++id) {
        stack.push_back({id, QString::number(id)});
        expected.push_back(std::to_string(id));
    }
    SlowSource source(stack);
    platform::ScopedWindowSource use(source, GetParam());
    EXPECT_THAT(Texts(Walk(1)), ElementsAreArray(expected));
    for (HWND id = 1; id <= 30; ++id)
        EXPECT_EQ(source.titleReads[id], 1) << "window " << id;
}

INSTANTIATE_TEST_SUITE_P(Batches, SlowTitles, testing::Values(platform::kTitleBatch, 7, 1),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return info.param == platform::kTitleBatch ? std::string("All")
                                                                        : "Of" + std::to_string(info.param);
                         });

// Once a walk is left, or a title has been handed to the step of its walk, a title asked for
// is read afresh.
TEST(WalkOverScriptedSource, TitlesOutsideTheStepAreReadAfresh)
{
    ScriptedSource source({{1, "A"}, {2, "B"}, {3, "C"}});
    platform::ScopedWindowSource use(source);
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    EXPECT_EQ(WindowText(1), "A");
    // Read ahead, else the fresh titles below would prove nothing.
    EXPECT_THAT(source.titleReads, ElementsAre(Pair(1u, 1), Pair(2u, 1), Pair(3u, 1))) << "all three read ahead";
    source.Find(1)->title = "A2";
    source.Find(3)->title = "C2";
    EXPECT_EQ(WindowText(1), "A2") << "asked a second time";
    EXPECT_EQ(WindowText(3), "C2") << "not handed out yet";
    // The walk left half done: a later walk starts afresh.
    source.Find(2)->title = "B2";
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    ASSERT_EQ(GetWindow(1, GW_HWNDNEXT), 2u);
    EXPECT_EQ(WindowText(2), "B2");
}

struct Cut
{
    const char* name;
    QString title;
    int size;
    std::string expected;
};

class TitleCut : public testing::TestWithParam<Cut>
{ };

TEST_P(TitleCut, KeepsWholeCharactersWithinTheBuffer)
{
    const Cut& c = GetParam();
    ScriptedSource source({{1, c.title}});
    platform::ScopedWindowSource use(source);
    std::vector<char> buffer(static_cast<std::size_t>(c.size) + 1, '#');
    const int n = GetWindowTextA(1, buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0))), c.expected);
    EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << "wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleCut,
    testing::Values(Cut {"Short", "Memo", 255, "Memo"},
                    // 300 bytes of 中: the byte at 254 ends a character (its trail byte D0 lies in the lead range).
                    Cut {"ChineseEndingOnTheLimit", QString(150, QChar(0x4E2D)), 255, Repeat(kZhong, 127)},
                    Cut {"ChineseWhoseLeadByteFallsOnTheLimit", "a" + QString(150, QChar(0x4E2D)), 255,
                         "a" + Repeat(kZhong, 126)},
                    Cut {"AsciiExactlyFilling", QString(254, 'x'), 255, std::string(254, 'x')},
                    Cut {"AsciiOneTooLong", QString(255, 'x'), 255, std::string(254, 'x')},
                    Cut {"SmallBuffer", QString::fromUtf8("中文"), 3, kZhong},
                    Cut {"NoRoomForOneCharacter", QString::fromUtf8("中文"), 2, ""},
                    Cut {"RoomForTheTerminatorOnly", "abc", 1, ""},
                    Cut {"NulInside", QString::fromLatin1("ab\0cd", 5), 255, "ab"},
                    Cut {"OutsideTheCodePage", QString::fromUtf8("a😀b"), 255, "a?b"},
                    Cut {"SurrogatePairsAtTheCut", "a" + QString::fromUtf8("😀").repeated(10), 5, "a???"}),
    CaseName);

TEST(WalkOverScriptedSource, NoBufferNoCopy)
{
    ScriptedSource source({{1, "A"}});
    platform::ScopedWindowSource use(source);
    char canary = '#';
    EXPECT_EQ(GetWindowTextA(1, &canary, 0), 0);
    EXPECT_EQ(canary, '#');
    EXPECT_EQ(GetWindowTextA(1, nullptr, 255), 0);
    char buffer[8] = "old";
    EXPECT_EQ(GetWindowTextA(0, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
}

// ---------------------------------------------------------------------------------------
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
    std::vector<WindowProperty> before, setAfterFirst, setAfterSecond;
    const char* removedAfterFirst;
    std::optional<std::string> first, second, third;  // what the window is listed as
    // What else happens after the first walk, to the window and its client.
    std::function<void(XcbConnection& x, xcb_window_t window, xcb_window_t client)> afterFirst = {};
};

TEST(XcbSourceAcrossWalks, ListsWhatIsThereNow)
{
    if (!PrivateXServer::Installed())
        GTEST_SKIP() << "needs Xvfb";
    std::vector<std::string> names;  // the atoms' names must outlive the properties
    for (int i = 0; i < 100; ++i)
        names.push_back("UIDEMOS_PROPERTY_" + std::to_string(i));
    std::vector<WindowProperty> many;
    for (const std::string& n : names)
        many.push_back({n.c_str(), "STRING", "x"});
    std::vector<WindowProperty> manyAndAName = many;
    const WindowProperty wmState = WindowProperty::Of32("WM_STATE", "WM_STATE", {1, 0});
    manyAndAName.push_back({"WM_NAME", "STRING", "named among many"});
    const Across cases[] = {
        {"FrameGetsAWmName",
         Holds::ListedClient,
         {},
         {{"WM_NAME", "STRING", "frame"}},
         {},
         nullptr,
         "client",
         "frame",
         "frame"},
        {"FrameGetsANetWmName",
         Holds::ListedClient,
         {},
         {{"_NET_WM_NAME", "UTF8_STRING", "frame"}},
         {},
         nullptr,
         "client",
         "frame",
         "frame"},
        {"FrameGetsANetWmNameOfAWrongType",
         Holds::ListedClient,
         {},
         {{"_NET_WM_NAME", "STRING", "caf\xE9"}},
         {},
         nullptr,
         "client",
         "caf\xA8\xA6",
         "caf\xA8\xA6"},
        {"FrameGetsAnEmptyName",
         Holds::ListedClient,
         {},
         {{"WM_NAME", "STRING", ""}},
         {},
         nullptr,
         "client",
         "client",
         "client"},
        {"FrameLosesItsName",
         Holds::ListedClient,
         {{"WM_NAME", "STRING", "frame"}},
         {},
         {},
         "WM_NAME",
         "frame",
         "client",
         "client"},
        {"FrameUnchanged", Holds::ListedClient, {}, {}, {}, nullptr, "client", "client", "client"},
        {"WindowGetsAnEmptyWmName",
         Holds::Nothing,
         {},
         {{"WM_NAME", "STRING", ""}},
         {},
         nullptr,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"WindowGetsManyPropertiesThenAName",
         Holds::Nothing,
         {},
         many,
         {{"WM_NAME", "STRING", "named at last"}},
         nullptr,
         std::nullopt,
         std::nullopt,
         "named at last"},
        {"WindowGetsManyPropertiesAndAName",
         Holds::Nothing,
         {},
         manyAndAName,
         {},
         nullptr,
         std::nullopt,
         "named among many",
         "named among many"},
        {"ClientRetitled",
         Holds::ListedClient,
         {},
         {},
         {},
         nullptr,
         "client",
         "retitled",
         "retitled",
         [](XcbConnection& x, xcb_window_t, xcb_window_t client) {
             x.Set(client, {"_NET_WM_NAME", "UTF8_STRING", "retitled"});
         }},
        {"ClientTitleMovesToWmName",
         Holds::ListedClient,
         {},
         {},
         {},
         nullptr,
         "client",
         "old style",
         "old style",
         [](XcbConnection& x, xcb_window_t, xcb_window_t client) {
             x.Remove(client, "_NET_WM_NAME");
             x.Set(client, {"WM_NAME", "STRING", "old style"});
         }},
        {"ClientGoes",
         Holds::ListedClient,
         {},
         {},
         {},
         nullptr,
         "client",
         std::nullopt,
         std::nullopt,
         [](XcbConnection& x, xcb_window_t, xcb_window_t client) { x.Destroy(client); }},
        {"ClientMovesIntoAnotherFrame",
         Holds::ListedClient,
         {},
         {},
         {},
         nullptr,
         "client",
         std::nullopt,
         std::nullopt,
         [](XcbConnection& x, xcb_window_t, xcb_window_t client) {
             xcb_reparent_window(x.Connection(), client, x.Make({}, true), 0, 0);
         }},
        {"FrameGoes",
         Holds::ListedClient,
         {},
         {},
         {},
         nullptr,
         "client",
         std::nullopt,
         std::nullopt,
         [](XcbConnection& x, xcb_window_t window, xcb_window_t) { x.Destroy(window); }},
        {"UnlistedClientFoundBelow", Holds::UnlistedClient, {}, {}, {}, nullptr, "client", "client", "client"},
        {"UntitledClientLosesWmState",
         Holds::UnlistedClient,
         {wmState},
         {},
         {},
         "WM_STATE",
         std::nullopt,
         "client",
         "client"},
        {"UntitledClientGetsWmState",
         Holds::UnlistedClient,
         {},
         {wmState},
         {},
         nullptr,
         "client",
         std::nullopt,
         std::nullopt},
    };
    PrivateXServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"320x240"}, error)) << error;
    XcbConnection x(server.Display().c_str());
    ASSERT_TRUE(x.Connected());
    const xcb_window_t start = x.Make(NewWindow {});  // where the walks start, there throughout
    std::vector<xcb_window_t> made, clients, clientOf;
    for (const Across& c : cases) {
        made.push_back(x.Make(c.before, true));
        clientOf.push_back(c.holds == Holds::Nothing
                               ? xcb_window_t {0}
                               : x.Make({wmState, {"_NET_WM_NAME", "UTF8_STRING", "client"}}, true, made.back()));
        if (c.holds == Holds::ListedClient)
            clients.push_back(clientOf.back());
    }
    x.Set(x.Root(),
          {"_NET_CLIENT_LIST", "WINDOW", std::string(reinterpret_cast<const char*>(clients.data()), clients.size() * 4),
           32});
    x.RoundTrip();

    xcb_connection_t* c = xcb_connect(server.Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto source = platform::NewXcbWindowSource(c);
    platform::ScopedWindowSource use(*source);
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
    xcb_disconnect(c);
}

// Under a window manager that leaves its clients on the root, beside an untitled window:
// the root's children tell where each client is, and a walk asks about each no more than
// its title.
TEST(XcbSourceAcrossWalks, ClientsOnTheRootCostTheirTitlesOnly)
{
    if (!PrivateXServer::Installed())
        GTEST_SKIP() << "needs Xvfb";
    PrivateXServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"320x240"}, error)) << error;
    XcbConnection x(server.Display().c_str());
    ASSERT_TRUE(x.Connected());
    const xcb_window_t untitled = x.Make({}, true);
    constexpr int kClients = 40;
    std::vector<xcb_window_t> clients;
    std::vector<std::string> expected;
    for (int i = 0; i < kClients; ++i) {
        expected.insert(expected.begin(), "client " + std::to_string(i));
        clients.push_back(x.Make(
            {WindowProperty::Of32("WM_STATE", "WM_STATE", {1, 0}), {"_NET_WM_NAME", "UTF8_STRING", expected.front()}},
            true));
    }
    x.Set(x.Root(),
          {"_NET_CLIENT_LIST", "WINDOW", std::string(reinterpret_cast<const char*>(clients.data()), clients.size() * 4),
           32});
    x.RoundTrip();

    xcb_connection_t* c = xcb_connect(server.Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto source = platform::NewXcbWindowSource(c);
    platform::ScopedWindowSource use(*source);
    for (int walk = 0; walk < 2; ++walk) {
        const auto before = xcb_get_input_focus(c);
        const auto lines = Walk(untitled);
        const auto after = xcb_get_input_focus(c);
        std::free(xcb_get_input_focus_reply(c, before, nullptr));
        std::free(xcb_get_input_focus_reply(c, after, nullptr));
        EXPECT_THAT(Texts(lines), ElementsAreArray(expected)) << "walk " << walk;
        // The trees, the atoms (once), the client list and the untitled window's names and
        // tree.
        EXPECT_LE(after.sequence - before.sequence - 1, std::uint32_t {kClients + 16}) << "walk " << walk;
    }
    xcb_disconnect(c);
}

}  // namespace
