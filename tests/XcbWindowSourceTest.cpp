// The xcb window source across walks, on an X server of the test's own.
#include "platform/XcbWindowSource.h"
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Printing.h"
#include "support/PrivateXServer.h"
#include "support/TitleWalk.h"
#include "support/XcbConnection.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;
using testing::ElementsAreArray;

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
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", clients));
    x.RoundTrip();

    // The source's own connection, which outlives it.
    const XcbConnection reader(server.Display().c_str());
    ASSERT_TRUE(reader.Connected());
    xcb_connection_t* c = reader.Connection();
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
    x.Set(x.Root(), WindowProperty::Of32("_NET_CLIENT_LIST", "WINDOW", clients));
    x.RoundTrip();

    // The source's own connection, which outlives it.
    const XcbConnection reader(server.Display().c_str());
    ASSERT_TRUE(reader.Connected());
    xcb_connection_t* c = reader.Connection();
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
}

}  // namespace
