// Sway's tree as its IPC gives it: the views' titles in focus order, from JSON of any shape
// and size, kept up to date by events of focus and titles, and the IPC that reads the tree
// again only after any other event.
#include "platform/SwayTree.h"

#include "platform/ToplevelOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ListeningSocket.h"
#include "support/Printing.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::PrintTo;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A view, a container and a workspace as sway describes them, with the keys that the reader
// must pass over around the ones it reads.
std::string View(int id, const std::string& name, const char* type = "con", const std::string& extra = "")
{
    // The name goes in as raw JSON, so a caller passes "null" or a literal with its quotes, which
    // also lets a case plant a broken string. The extra text lands after the last key and must
    // bring its own leading comma, as in ,"window":8388621.
    return R"({"id":)" + std::to_string(id) + R"(,"type":")" + type + R"(","name":)" + name
        + R"(,"rect":{"x":0,"y":0,"width":640,"height":480},"marks":[],"focused":false,"urgent":false,)"
          R"("pid":4242,"app_id":"foot","shell":"xdg_shell","nodes":[],"floating_nodes":[],"focus":[])"
        + extra + "}";
}
std::string Container(int id, const char* type, const std::string& nodes, const std::string& floating,
                      const std::string& focus)
{
    // The three lists are raw JSON without their brackets: comma-separated objects for the nodes
    // and the floating nodes, comma-separated ids for the focus. An empty string gives an empty
    // array. The percent is written with a fraction and an exponent so that passing over a number
    // meets both.
    return R"({"id":)" + std::to_string(id) + R"(,"name":null,"type":")" + type
        + R"(","layout":"splith","percent":0.5e0,"nodes":[)" + nodes + R"(],"floating_nodes":[)" + floating
        + R"(],"focus":[)" + focus + "]}";
}
std::string Quoted(const std::string& s)
{
    // Nothing is escaped, so the text must hold no quote, backslash or control character if the
    // JSON is to stay well formed.
    return '"' + s + '"';
}
// A root with one output holding `workspaces`.
std::string Desktop(const std::string& workspaces, const std::string& focus)
{
    // The root takes id 1 and the output id 2, so workspaces and views built by a case need other
    // ids. The focus given here lists workspace ids, latest focused first, and the root's own
    // focus names just the output.
    return Container(1, "root", Container(2, "output", workspaces, "", focus), "", "2");
}

// One JSON text and what reading it must give. Text that cannot be read whole gives no list at
// all, not the views met before the fault.
struct TreeCase
{
    const char* name;
    std::string json;
    // A view without a name still has its place as an empty string, so {"", ""} means two unnamed
    // views, while nullopt means that the JSON was refused.
    std::optional<std::vector<std::string>> views;
};

class SwayTree : public testing::TestWithParam<TreeCase>
{ };

TEST_P(SwayTree, ListsTheViewsInFocusOrder)
{
    // Two optionals are compared, so a refused text must give nullopt; an empty list would fail
    // the case.
    EXPECT_EQ(platform::SwayFocusOrder(GetParam().json), GetParam().views);
}

std::string Nested(int levels, const std::string& inner)
{
    // Built from the inside out: Nested(2, v) is container 1001 around container 1000 around v.
    // Each level opens an object and its nodes array, so the JSON is about twice as deep as the
    // count of levels.
    std::string json = inner;
    for (int i = 0; i < levels; ++i)
        json = Container(1000 + i, "con", json, "", std::to_string(1000 + i - 1));
    // The innermost container's focus names id 999, which no child has, so the view inside is
    // reached through the tree order that unlisted children fall back on.
    return json;
}

// The order comes from walking each focus list down the tree. In NestedContainersDepthFirst the
// workspace lists 20 before 23 and container 20 lists 22 before 21, which gives right, left,
// alone. Children missing from a list follow it, tiled ones before floating: a list of just 11
// gives two, one, float. In ScratchpadAndXwaylandViews output 5 stands first among the nodes, but
// the root's focus names only 2, so its hidden view comes last. Ids that match no child, and a
// second mention of one, add nothing.
const TreeCase kTrees[] = {
    {"FocusListOrdersAWorkspace",
     Desktop(Container(3, "workspace", View(10, R"("a")") + "," + View(11, R"("b")") + "," + View(12, R"("c")"), "",
                       "11,12,10"),
             "3"),
     std::vector<std::string> {"b", "c", "a"}},
    {"NestedContainersDepthFirst",
     Desktop(Container(3, "workspace",
                       Container(20, "con", View(21, R"("left")") + "," + View(22, R"("right")"), "", "22,21") + ","
                           + View(23, R"("alone")"),
                       "", "20,23"),
             "3"),
     std::vector<std::string> {"right", "left", "alone"}},
    {"FloatingBeforeTiledWhenFocusedLater",
     Desktop(Container(3, "workspace", View(10, R"("tiled")"), View(30, R"("floating")", "floating_con"), "30,10"),
             "3"),
     std::vector<std::string> {"floating", "tiled"}},
    {"ChildrenOutOfTheFocusListFollowInTreeOrder",
     Desktop(Container(3, "workspace", View(10, R"("one")") + "," + View(11, R"("two")"),
                       View(30, R"("float")", "floating_con"), "11"),
             "3"),
     std::vector<std::string> {"two", "one", "float"}},
    {"FocusedWorkspaceFirst",
     Desktop(Container(3, "workspace", View(10, R"("on 1")"), "", "10") + ","
                 + Container(4, "workspace", View(11, R"("on 2")"), "", "11"),
             "4,3"),
     std::vector<std::string> {"on 2", "on 1"}},
    {"ScratchpadAndXwaylandViews",
     Container(
         1, "root",
         Container(5, "output", Container(6, "workspace", "", View(40, R"("hidden")", "floating_con"), "40"), "", "6")
             + ","
             + Container(2, "output",
                         Container(3, "workspace",
                                   View(10, R"("xterm")", "con", R"(,"window":8388621,"shell":"xwayland")"), "", "10"),
                         "", "3"),
         "", "2"),
     std::vector<std::string> {"xterm", "hidden"}},
    {"EmptyWorkspacesAndUnnamedViews",
     Desktop(Container(3, "workspace", "", "", "") + ","
                 + Container(4, "workspace", View(10, "null") + "," + View(11, R"("")"), "", "10,11"),
             "4"),
     std::vector<std::string> {"", ""}},
    {"UnknownAndRepeatedFocusIdsPassedOver",
     Desktop(Container(3, "workspace", View(10, R"("a")") + "," + View(11, R"("b")"), "", "99,11,11,10,-5"), "3"),
     std::vector<std::string> {"b", "a"}},
    {"EscapesDecoded",
     Desktop(Container(3, "workspace", View(10, R"("q\"b\\s\/ \u00e9\u4e2d \ud83d\ude00 \ud800x \t")"), "", "10"), "3"),
     std::vector<std::string> {"q\"b\\s/ \xC3\xA9\xE4\xB8\xAD \xF0\x9F\x98\x80 \xEF\xBF\xBDx \t"}},
    {"BytesThatAreNoUtf8KeptAsTheyCame", Desktop(Container(3, "workspace", View(10, "\"a\xFF\xC3\""), "", ""), "3"),
     std::vector<std::string> {"a\xFF\xC3"}},
    {"ContainersNestedWithinTheBound", Nested(200, View(10, R"("deep")")), std::vector<std::string> {"deep"}},
    {"ContainersNestedPastTheBound", Nested(300, View(10, R"("deep")")), std::nullopt},
    {"ArraysNestedPastTheBoundInAnUnknownKey",
     R"({"id":1,"type":"root","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", std::nullopt},
    {"Truncated", Desktop(Container(3, "workspace", View(10, R"("a")"), "", "10"), "3").substr(0, 60), std::nullopt},
    {"TrailingGarbage", Desktop("", "") + "x", std::nullopt},
    {"NotAnObject", R"([{"id":1}])", std::nullopt},
    {"Empty", "", std::nullopt},
    {"ControlCharacterInAString", Desktop(Container(3, "workspace", View(10, "\"a\nb\""), "", ""), "3"), std::nullopt},
    {"BadEscape", Desktop(Container(3, "workspace", View(10, R"("a\qb")"), "", ""), "3"), std::nullopt},
    {"ShortUnicodeEscape", Desktop(Container(3, "workspace", View(10, R"("a\u12")"), "", ""), "3"), std::nullopt},
    {"IdNotAnInteger", R"({"id":1.5,"type":"root","nodes":[]})", std::nullopt},
    {"IdTooLarge", R"({"id":99999999999999999999,"type":"root","nodes":[]})", std::nullopt},
    {"FocusNotIds", R"({"id":1,"type":"root","focus":["a"],"nodes":[]})", std::nullopt},
    {"NodesNotObjects", R"({"id":1,"type":"root","nodes":[1,2]})", std::nullopt},
    {"MissingColon", R"({"id" 1})", std::nullopt},
    {"UnterminatedString", R"({"id":1,"type":"root","name":"abc)", std::nullopt},
    {"BadLiteral", R"({"id":1,"type":"root","focused":tru})", std::nullopt},
    {"BadNumber", R"({"id":1,"type":"root","percent":1.})", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Trees, SwayTree, testing::ValuesIn(kTrees), CaseName);

TEST(SwayTreeSize, AHugeNameIsCutOnACharacterBoundary)
{
    std::string name;
    // The loop stops at the first multiple of three not below 1048576, which is 1048578 bytes, so
    // the name ends on a whole character and only the reader's cut can split one.
    while (name.size() < (std::size_t {1} << 20))
        name += "\xE4\xB8\xAD";  // 中, three bytes, which the bound of 4096 falls inside
    const auto views
        = platform::SwayFocusOrder(Desktop(Container(3, "workspace", View(10, Quoted(name)), "", ""), "3"));
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1U);
    // With a bound of 4096, 4096 / 3 * 3 is 4095 in integer arithmetic: 1365 whole characters are
    // kept, and the one byte of room left over stays unused because a character needs three.
    EXPECT_EQ(views->front(), name.substr(0, platform::kMaxTitleBytes / 3 * 3));
}

TEST(SwayTreeSize, ThousandsOfViewsInOneWorkspace)
{
    constexpr int kViews = 20000;
    std::string nodes, focus;
    std::vector<std::string> expected;
    for (int i = 0; i < kViews; ++i) {
        nodes += (i ? "," : "") + View(10 + i, Quoted("view " + std::to_string(i)));
        // The ids run backwards, from 20009 for the first step to 10 for the last, so the focus
        // order is the exact reverse of the order in the nodes array and a reader that ignored the
        // list would fail.
        focus += (i ? "," : "") + std::to_string(10 + kViews - 1 - i);
        // Inserting in front mirrors that reversal, so the expected list starts with "view 19999"
        // and ends with "view 0".
        expected.insert(expected.begin(), "view " + std::to_string(i));
    }
    const auto views = platform::SwayFocusOrder(Desktop(Container(3, "workspace", nodes, "", focus), "3"));
    ASSERT_TRUE(views);
    EXPECT_THAT(*views, ElementsAreArray(expected));
}

// The tree the events apply to: two workspaces on one output, the first (focused) holding a
// split container, a view beside it and a floating view, the second one view.
const std::string kKept
    = Desktop(Container(3, "workspace",
                        Container(20, "con", View(21, R"("left")") + "," + View(22, R"("right")"), "", "21,22") + ","
                            + View(23, R"("alone")"),
                        View(30, R"("float")", "floating_con"), "20,23,30")
                  + "," + Container(4, "workspace", View(40, R"("other")"), "", "40"),
              "3,4");

// An event as it would arrive in a frame: the type from the header and the JSON after it. The type
// is free to be something that is no event, such as the 2 of a subscription's answer.
struct Event
{
    std::uint32_t type;
    std::string payload;
};

// A window event as sway sends it: the view's whole container.
Event Window(const char* change, int id, const std::string& name = R"("x")")
{
    // The name defaults to "x", a title no view in the kept tree has. A case that passes an urgent
    // or mark change with it and still expects the old titles thus shows that those changes do not
    // retitle. The type is "con" even for the floating view, so the view has to be found by its
    // id.
    return {platform::kSwayWindowEvent,
            std::string(R"({"change":")") + change + R"(","container":)" + View(id, name) + "}"};
}
// A workspace event: the old workspace and the current one with their trees, the current
// one's id after its children, which hold ids of their own.
Event Workspace(const char* change, int current)
{
    // The current workspace's id comes after a child with id 41, so taking the first id met would
    // pick a container that the kept tree lacks. The old workspace holds view 23 with a null name,
    // which must not wipe the title "alone" from the kept tree.
    return {platform::kSwayWorkspaceEvent,
            std::string(R"({"change":")") + change + R"(","old":)"
                + Container(3, "workspace", View(23, "null"), "", "23") + R"(,"current":{"nodes":[)"
                + View(41, R"("inner")") + R"(],"type":"workspace","id":)" + std::to_string(current)
                + R"(,"name":"2"}})"};
}

// Events applied in turn to the kept tree, and the titles expected after the last of them.
struct EventsCase
{
    const char* name;
    std::vector<Event> events;
    std::optional<std::vector<std::string>> views;  // nothing: the tree must be read again
};

class SwayEvents : public testing::TestWithParam<EventsCase>
{ };

TEST_P(SwayEvents, KeepTheOrderOrHaveTheTreeReadAgain)
{
    platform::SwayKeptTree tree;
    // Each case starts from a tree freshly read, since events can only move what the tree already
    // holds.
    ASSERT_TRUE(tree.Read(kKept));
    // Apply stands to the left of && in the loop, so later events are still applied after one has
    // been refused. NothingFollowsOnceReadAgainIsDue needs this: its focus event comes after a new
    // view and must not bring the old tree back into use.
    bool kept = true;
    for (const Event& e : GetParam().events)
        kept = tree.Apply(e.type, e.payload) && kept;
    // The titles, the results of Apply and Holds must agree: either there is an order and each
    // event was taken, or there is none and the tree is due to be read again.
    EXPECT_EQ(tree.Titles(), GetParam().views);
    EXPECT_EQ(kept, GetParam().views.has_value());
    EXPECT_EQ(tree.Holds(), GetParam().views.has_value());
}

// Workspace 3 leads; its focus list 20,23,30 gives the split's left and right, then alone, then
// float. Workspace 4 follows with other.
const std::vector<std::string> kKeptOrder = {"left", "right", "alone", "float", "other"};

// A focus moves the view to the front of its parent's list, and so on up to the root. In
// AcrossWorkspacesAndBack, 22 leads the split, workspace 4 takes the front and gives it back, then
// 23 passes the split, which keeps its inner order: alone, right, left, float, other.
// TruncatedEvent is cut at 40 bytes, just after the id 22 and its comma, so change and id can both
// be read and the event is still refused. In the too long event the padding alone fills the bound,
// so the keys around it push the payload past it.
const EventsCase kEvents[] = {
    {"NoEvents", {}, kKeptOrder},
    {"FocusInsideTheSplit",
     {Window("focus", 22, R"("right")")},
     std::vector<std::string> {"right", "left", "alone", "float", "other"}},
    {"FocusBesideTheSplit",
     {Window("focus", 23, R"("alone")")},
     std::vector<std::string> {"alone", "left", "right", "float", "other"}},
    {"BackIntoTheSplit",
     {Window("focus", 23, R"("alone")"), Window("focus", 22, R"("right")")},
     std::vector<std::string> {"right", "left", "alone", "float", "other"}},
    {"AViewBringsItsWorkspace",
     {Window("focus", 40, R"("other")")},
     std::vector<std::string> {"other", "left", "right", "alone", "float"}},
    {"FocusTheFloatingView",
     {Window("focus", 30, R"("float")")},
     std::vector<std::string> {"float", "left", "right", "alone", "other"}},
    {"FocusOnTheOtherWorkspace",
     {Workspace("focus", 4), Window("focus", 40, R"("other")")},
     std::vector<std::string> {"other", "left", "right", "alone", "float"}},
    {"EmptyWorkspaceFocusedAlone",
     {Workspace("focus", 4)},
     std::vector<std::string> {"other", "left", "right", "alone", "float"}},
    {"AcrossWorkspacesAndBack",
     {Window("focus", 22, R"("right")"), Workspace("focus", 4), Window("focus", 40, R"("other")"),
      Workspace("focus", 3), Window("focus", 23, R"("alone")")},
     std::vector<std::string> {"alone", "right", "left", "float", "other"}},
    {"FocusOnTheFocusedViewAgain", {Window("focus", 21, R"("left")"), Window("focus", 21, R"("left")")}, kKeptOrder},
    {"Retitled",
     {Window("title", 22, R"("renamed")")},
     std::vector<std::string> {"left", "renamed", "alone", "float", "other"}},
    {"RetitledToNothing",
     {Window("title", 40, "null")},
     std::vector<std::string> {"left", "right", "alone", "float", ""}},
    {"FocusCarriesTheTitle",
     {Window("focus", 40, R"("other now")")},
     std::vector<std::string> {"other now", "left", "right", "alone", "float"}},
    {"EventsThatMoveNothing", {Window("urgent", 40), Window("mark", 22), Workspace("urgent", 4)}, kKeptOrder},
    // Sway moves a view made fullscreen on a workspace out of focus up that workspace's focus
    // list and tells only of the fullscreen.
    {"FullscreenView", {Window("fullscreen_mode", 40)}, std::nullopt},
    {"NewView", {Window("new", 50)}, std::nullopt},
    {"ClosedView", {Window("close", 22)}, std::nullopt},
    {"MovedView", {Window("move", 22)}, std::nullopt},
    {"FloatedView", {Window("floating", 23)}, std::nullopt},
    {"UnknownWindowChange", {Window("sticky", 23)}, std::nullopt},
    {"NewWorkspace", {Workspace("init", 5)}, std::nullopt},
    {"EmptiedWorkspace", {Workspace("empty", 4)}, std::nullopt},
    {"MovedWorkspace", {Workspace("move", 4)}, std::nullopt},
    {"RenamedWorkspace", {Workspace("rename", 4)}, std::nullopt},
    {"Reloaded", {Workspace("reload", 4)}, std::nullopt},
    {"FocusOfAnUnknownView", {Window("focus", 99)}, std::nullopt},
    {"FocusOfAnUnknownWorkspace", {Workspace("focus", 99)}, std::nullopt},
    {"WindowFocusOfAContainer", {Window("focus", 20)}, std::nullopt},
    {"TitleOfAnUnknownView", {Window("title", 99)}, std::nullopt},
    {"TitleOfAWorkspace", {Window("title", 4)}, std::nullopt},
    {"FocusWithoutAContainer", {{platform::kSwayWindowEvent, R"({"change":"focus"})"}}, std::nullopt},
    {"FocusOfAContainerWithoutAnId",
     {{platform::kSwayWindowEvent, R"({"change":"focus","container":{"name":"a"}})"}},
     std::nullopt},
    {"WorkspaceFocusWithoutACurrent",
     {{platform::kSwayWorkspaceEvent, R"({"change":"focus","current":null})"}},
     std::nullopt},
    {"ChangeNotAString", {{platform::kSwayWindowEvent, R"({"change":1,"container":{"id":22}})"}}, std::nullopt},
    {"TruncatedEvent", {{platform::kSwayWindowEvent, Window("focus", 22).payload.substr(0, 40)}}, std::nullopt},
    {"TrailingGarbage", {{platform::kSwayWindowEvent, Window("focus", 22).payload + "}"}}, std::nullopt},
    {"EventOfAnotherKind", {{0x80000002U, Window("focus", 22).payload}}, std::nullopt},
    {"TheSubscriptionsAnswer", {{2, R"({"success":true})"}}, std::nullopt},
    {"TooLongAnEventThatWouldMoveNothing",
     {{platform::kSwayWindowEvent,
       R"({"change":"urgent","container":{"id":40},"pad":")" + std::string(platform::kMaxSwayEvent, 'x') + "\"}"}},
     std::nullopt},
    {"NothingFollowsOnceReadAgainIsDue", {Window("new", 50), Window("focus", 22, R"("right")")}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Events, SwayEvents, testing::ValuesIn(kEvents), CaseName);

TEST(SwayEventsRepeatedIds, AFocusOnAnIdTheTreeHoldsTwiceHasItReadAgain)
{
    platform::SwayKeptTree tree;
    // Reading accepts the repeated id; only an event that has to pick one of the two views fails
    // on it. The focus list is empty, so the order starts as a, b, c.
    ASSERT_TRUE(tree.Read(Desktop(
        Container(3, "workspace", View(10, R"("a")") + "," + View(10, R"("b")") + "," + View(11, R"("c")"), "", ""),
        "3")));
    // Id 11 is held once, so this focus applies in spite of the repeated id beside it and moves c
    // to the front.
    EXPECT_TRUE(tree.Apply(platform::kSwayWindowEvent, Window("focus", 11, R"("c")").payload));
    EXPECT_THAT(tree.Titles(), testing::Optional(ElementsAre("c", "a", "b")));
    // The title "b" would fit just one of the two views with id 10, but views are looked up by id,
    // so the event is refused and the order is gone with it.
    EXPECT_FALSE(tree.Apply(platform::kSwayWindowEvent, Window("focus", 10, R"("b")").payload));
    EXPECT_EQ(tree.Titles(), std::nullopt);
}

// The order after many focus changes in a wide workspace, against a fresh tree whose focus
// list is that order: the moves keep every view once.
TEST(SwayEventsSize, ManyFocusChangesInAWideWorkspace)
{
    constexpr int kViews = 2000;
    std::string nodes, focus;
    for (int i = 0; i < kViews; ++i) {
        nodes += (i ? "," : "") + View(10 + i, Quoted("view " + std::to_string(i)));
        focus += (i ? "," : "") + std::to_string(10 + i);
    }
    platform::SwayKeptTree tree;
    ASSERT_TRUE(tree.Read(Desktop(Container(3, "workspace", nodes, "", focus), "3")));
    std::vector<int> expected;
    for (int i = 0; i < kViews; ++i)
        expected.push_back(i);
    for (int step = 0; step < 5000; ++step) {
        // 7919 shares no factor with 2000, so any 2000 steps in a row focus each view once, in a
        // scattered order: 0, 1919, 1838 and so on. The 5000 steps make two and a half rounds, and
        // the largest product, about 39.6 million, fits an int.
        const int view = (step * 7919) % kViews;
        ASSERT_TRUE(tree.Apply(platform::kSwayWindowEvent,
                               Window("focus", 10 + view, Quoted("view " + std::to_string(view))).payload));
        // The model is a plain list of view numbers. Taking a number out before putting it in
        // front keeps the list a permutation, so a view that the tree lost or doubled would show
        // in the comparison.
        expected.erase(std::find(expected.begin(), expected.end(), view));
        expected.insert(expected.begin(), view);
    }
    std::vector<std::string> titles;
    for (const int view : expected)
        titles.push_back("view " + std::to_string(view));
    EXPECT_THAT(tree.Titles(), testing::Optional(ElementsAreArray(titles)));
}

// A window manager on a socket of the test's own that answers GET_TREE with `tree` and, on the
// event socket, sends an event whenever SendEvent is called.
class FakeSway
{
public:
    // The listening descriptor is read from socket_, which has to be declared before listener_
    // because members are built in the order of their declaration.
    FakeSway() : listener_(socket_.Fd())
    {
        // The thread starts in the body, when the members that Serve uses, among them the vectors
        // declared after thread_, have been built.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSway()
    {
        // The flag is set before the shutdown, so Serve finds it set whichever way its accept
        // returns.
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        // Serve is the only one to add to clients_ and served_, so once it is joined both can be
        // walked without a lock.
        thread_.join();
        // The shutdown ends a recv that a client thread is blocked in, without which the joins
        // below could wait forever.
        for (const int fd : clients_)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& t : served_)
            t.join();
        // Closing waits until the client threads have ended, since a descriptor's number may be
        // given out again once closed and a thread still running would then use a stranger's
        // socket.
        for (const int fd : clients_)
            close(fd);
    }

    const std::string& Path() const { return socket_.Path(); }
    // What the next GET_TREE is answered with: the header as i3 frames it, with `length` in
    // place of the payload's own when given.
    std::atomic<const std::string*> tree {nullptr};
    // Any negative value means the payload's own length. It is 64 bits wide so that each value of
    // the 32-bit field, up to 0xFFFFFFFF, can be claimed as well.
    std::atomic<std::int64_t> claimedLength {-1};
    std::atomic<bool> badMagic {false};
    // Counted on this side of the socket, as a check on the count that SwayFocus keeps of its own
    // reads.
    std::atomic<int> treesAsked {0};

    void AwaitSubscriber() const
    {
        // The subscriber is stored after the subscription's answer has been sent, so when the wait
        // ends that answer is already on its way ahead of any event. There is no time limit: call
        // this only once something has subscribed.
        while (subscriber_ < 0)
            std::this_thread::yield();
    }
    // An event, in the subscriber's socket by the time this returns.
    void SendEvent(std::uint32_t type = platform::kSwayWindowEvent,
                   const std::string& payload = R"({"change":"focus"})")
    {
        // The default payload is a focus without a container, which cannot be applied, so a bare
        // SendEvent() makes the next order read the tree again.
        SendBytes(Frame(type, payload));
    }
    // Bytes as they come, whole events or not, once the subscriber's socket has taken them.
    void SendBytes(const std::string& bytes)
    {
        // Waiting here keeps the bytes from going to descriptor -1 and from landing in front of
        // the subscription's answer.
        AwaitSubscriber();
        Send(subscriber_, bytes);
    }
    // A message as i3 frames it, with `length` in place of the payload's own when given.
    static std::string Frame(std::uint32_t type, const std::string& payload, std::int64_t length = -1,
                             bool badMagic = false)
    {
        // Both spellings are six bytes, so a wrong magic leaves the rest of the frame in place.
        // With four bytes each for length and type the header is 14 bytes, and the 18 bytes of
        // {"change":"focus"} make a message of 32.
        std::string message = badMagic ? "i3-ipX" : "i3-ipc";
        const auto n = static_cast<std::uint32_t>(length >= 0 ? length : static_cast<std::int64_t>(payload.size()));
        // The two numbers are copied in the machine's own byte order, which is what i3's protocol
        // uses.
        message.append(reinterpret_cast<const char*>(&n), 4);
        message.append(reinterpret_cast<const char*>(&type), 4);
        return message + payload;
    }

private:
    static void Write(int fd, std::uint32_t type, const std::string& payload, std::int64_t length = -1,
                      bool badMagic = false)
    {
        Send(fd, Frame(type, payload, length, badMagic));
    }
    static void Send(int fd, const std::string& message)
    {
        // A stream socket may take only part of a message in one send, so the loop goes on from
        // where the last one stopped.
        for (std::size_t sent = 0; sent < message.size();) {
            // MSG_NOSIGNAL turns a write to a socket that the other side has closed into an error.
            // Without it SIGPIPE would end the whole test program, and a client that drops a bad
            // answer may well close early.
            const ssize_t k = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (k <= 0)
                return;
            sent += static_cast<std::size_t>(k);
        }
    }
    static bool Read(int fd, void* into, std::size_t size)
    {
        // Reads exactly the size asked for, over as many pieces as it takes. A size of zero
        // succeeds at once without touching the socket, which is what a request with an empty
        // payload needs.
        for (std::size_t got = 0; got < size;) {
            const ssize_t k = recv(fd, static_cast<char*>(into) + got, size - got, 0);
            if (k <= 0)
                return false;
            got += static_cast<std::size_t>(k);
        }
        return true;
    }
    void Serve()
    {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || stop_)
                return;
            // The descriptor is recorded before its thread starts, so the destructor can shut down
            // each client that has a thread to join.
            clients_.push_back(fd);
            served_.emplace_back([this, fd] { Client(fd); });
        }
    }
    void Client(int fd)
    {
        // One connection may carry any number of requests, answered in turn until the client hangs
        // up or the destructor shuts the socket down.
        for (;;) {
            char header[14];
            std::uint32_t length = 0, type = 0;
            if (!Read(fd, header, sizeof header))
                return;
            // The length sits after the six magic bytes and the type after the length. They are
            // copied out because these offsets need not be aligned for a 32-bit read.
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            std::string payload(length, '\0');
            if (!Read(fd, payload.data(), length))
                return;
            // In i3's protocol 2 is SUBSCRIBE and 4 is GET_TREE. What the client subscribes to is
            // read but not looked at, and other types get no answer.
            if (type == 2) {
                Write(fd, 2, R"({"success":true})");
                // Stored only after the answer is written: another thread may send events as soon
                // as this is set, and the two writes could otherwise mix.
                subscriber_ = fd;
            } else if (type == 4) {
                // Counted before the answer goes out, so a test that has received the tree already
                // finds it in the count.
                ++treesAsked;
                // Loaded once, so the null check and the copy see the same string even if the test
                // swaps trees meanwhile. The string belongs to the test and must live for as long
                // as a request may come.
                const std::string* t = tree.load();
                Write(fd, 4, t ? *t : std::string(), claimedLength, badMagic);
            }
        }
    }

    ListeningSocket socket_ {"ipc.sock"};
    int listener_;
    // Filled by Serve's thread and read by the destructor after joining it, so it needs no lock.
    std::vector<int> clients_;
    // Set by a client's thread and read by the test's, with -1 standing for no subscriber yet.
    std::atomic<int> subscriber_ {-1};
    std::atomic<bool> stop_ {false};
    std::thread thread_;
    std::vector<std::thread> served_;
};

// The focus list reverses the order of the nodes, so "b", "a" can only come from the list.
const std::string kTwoViews
    = Desktop(Container(3, "workspace", View(10, R"("a")") + "," + View(11, R"("b")"), "", "11,10"), "3");

TEST(SwayIpc, ReadsTheTreeAgainOnlyAfterAnEvent)
{
    FakeSway sway;
    sway.tree = &kTwoViews;
    platform::SwayFocus focus(sway.Path());
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("b", "a")));
    // The subscription's answer, on the event socket by now, counts as an event.
    sway.AwaitSubscriber();
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("b", "a")));
    // One read for the first call and one for the subscription's answer.
    EXPECT_EQ(focus.TreeReads(), 2U);
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("b", "a")));
    EXPECT_EQ(focus.TreeReads(), 2U) << "no event came, yet the tree was read again";

    const std::string swapped
        = Desktop(Container(3, "workspace", View(10, R"("a")") + "," + View(11, R"("b")"), "", "10,11"), "3");
    // The new tree is in place before the event goes out, since the read that the event causes
    // must find it.
    sway.tree = &swapped;
    sway.SendEvent();
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("a", "b")));
    EXPECT_EQ(focus.TreeReads(), 3U);
    EXPECT_EQ(sway.treesAsked.load(), 3);
}

TEST(SwayIpc, AppliesFocusAndTitlesWithoutReadingTheTree)
{
    FakeSway sway;
    sway.tree = &kKept;
    platform::SwayFocus focus(sway.Path());
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAreArray(kKeptOrder)));
    sway.AwaitSubscriber();
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAreArray(kKeptOrder)));
    ASSERT_EQ(focus.TreeReads(), 2U);

    const Event right = Window("focus", 22, R"("right")");
    sway.SendEvent(right.type, right.payload);
    // The fake still answers with the unchanged tree, so "right" in front can only come from the
    // event having been applied.
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("right", "left", "alone", "float", "other")));
    // Two events in one piece.
    const Event workspace = Workspace("focus", 4), other = Window("focus", 40, R"("other")");
    // The workspace event puts workspace 4 ahead and the window event focuses its view. Workspace
    // 3 keeps the order left by the first event, with right before left.
    sway.SendBytes(FakeSway::Frame(workspace.type, workspace.payload) + FakeSway::Frame(other.type, other.payload));
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("other", "right", "left", "alone", "float")));
    EXPECT_EQ(focus.TreeReads(), 2U) << "a focus change had the tree read again";

    // An event begun has happened: the tree is read while its rest is on its way, and the rest
    // applies to that tree.
    const Event renamed = Window("title", 22, R"("renamed")");
    const std::string frame = FakeSway::Frame(renamed.type, renamed.payload);
    // Twenty bytes are the 14 of the header and the first 6 of the payload, so the type and length
    // are known but the JSON is not.
    sway.SendBytes(frame.substr(0, 20));
    // The order falls back to the first one because the fake's tree never took the earlier focus
    // events: a read replaces whatever events had built up.
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAreArray(kKeptOrder)));
    EXPECT_EQ(focus.TreeReads(), 3U);
    sway.SendBytes(frame.substr(20));
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("left", "renamed", "alone", "float", "other")));
    EXPECT_EQ(focus.TreeReads(), 3U);

    // A new view cannot be placed from its event, so the tree is read again, and the title
    // "renamed" goes as the fake's tree never had it.
    const Event added = Window("new", 50);
    sway.SendEvent(added.type, added.payload);
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAreArray(kKeptOrder)));
    EXPECT_EQ(focus.TreeReads(), 4U);
    EXPECT_EQ(sway.treesAsked.load(), 4);
}

TEST(SwayIpc, AnEventTooLongIsPassedOverAndTheNextOneApplied)
{
    // The tree as sway has it after the events below.
    const std::string aloneFirst
        = Desktop(Container(3, "workspace",
                            Container(20, "con", View(21, R"("left")") + "," + View(22, R"("right")"), "", "21,22")
                                + "," + View(23, R"("alone")"),
                            View(30, R"("float")", "floating_con"), "23,20,30")
                      + "," + Container(4, "workspace", View(40, R"("other")"), "", "40"),
                  "3,4");
    FakeSway sway;
    sway.tree = &aloneFirst;
    platform::SwayFocus focus(sway.Path());
    // The first call connects and reads the tree; the second, after the wait, takes in the
    // subscription's answer so that it does not blur what the events below cause.
    ASSERT_TRUE(focus.Order());
    sway.AwaitSubscriber();
    ASSERT_TRUE(focus.Order());
    const Event alone = Window("focus", 23, R"("alone")");
    // The first payload is one byte over the bound and nothing but spaces. A good event follows
    // directly, so the reader must pass over exactly the claimed length to find where the next
    // frame starts.
    const std::string bytes = FakeSway::Frame(platform::kSwayWindowEvent, std::string(platform::kMaxSwayEvent + 1, ' '))
        + FakeSway::Frame(alone.type, alone.payload);
    std::atomic<bool> sent {false};
    // The sender needs its own thread: if the long payload is more than the socket can hold, the
    // send blocks until Order takes bytes off the other end, which this thread does meanwhile.
    std::thread writer([&] {
        sway.SendBytes(bytes);
        sent = true;
    });
    while (!sent)
        EXPECT_TRUE(focus.Order());
    writer.join();
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("alone", "left", "right", "float", "other")));
    // The events that follow are still told apart.
    const std::size_t reads = focus.TreeReads();
    const Event right = Window("focus", 22, R"("right")");
    sway.SendEvent(right.type, right.payload);
    // The fake's tree has alone in front, so this order shows that the event was applied and that
    // the reader is back in step with the frames.
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("right", "left", "alone", "float", "other")));
    EXPECT_EQ(focus.TreeReads(), reads);
}

TEST(SwayIpc, WhatIsNoEventHasTheTreeReadAgain)
{
    FakeSway sway;
    sway.tree = &kKept;
    platform::SwayFocus focus(sway.Path());
    ASSERT_TRUE(focus.Order());
    sway.AwaitSubscriber();
    ASSERT_TRUE(focus.Order());
    const std::size_t reads = focus.TreeReads();
    const Event right = Window("focus", 22, R"("right")");
    // Type, length and payload are those of a good focus event and only the magic is wrong. The
    // view must not move: the order stays the first one, at the cost of one more read.
    sway.SendBytes(FakeSway::Frame(right.type, right.payload, -1, true));
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAreArray(kKeptOrder)));
    EXPECT_EQ(focus.TreeReads(), reads + 1);
}

// One way for the answer to GET_TREE to be wrong, in its framing or in its JSON.
struct BadReply
{
    const char* name;
    std::string tree;
    // The length put in the header in place of the payload's own, or -1 to tell the true one.
    std::int64_t claimedLength;
    bool badMagic;
};

class SwayIpcBadReply : public testing::TestWithParam<BadReply>
{ };

TEST_P(SwayIpcBadReply, GivesNoOrderAndAsksAgainNextTime)
{
    FakeSway sway;
    sway.tree = &GetParam().tree;
    // Both settings are made before the first Order, which is the call that asks for the tree.
    sway.claimedLength = GetParam().claimedLength;
    sway.badMagic = GetParam().badMagic;
    platform::SwayFocus focus(sway.Path());
    EXPECT_EQ(focus.Order(), std::nullopt);
    // Sway mends its ways: the next call asks again (on a fresh socket where the framing was
    // wrong, since what is left of the answer cannot be told from the next).
    sway.claimedLength = -1;
    sway.badMagic = false;
    sway.tree = &kTwoViews;
    EXPECT_THAT(focus.Order(), testing::Optional(ElementsAre("b", "a")));
}

// The first two cases claim far more than the two bytes sent, so the reader has to refuse on the
// header alone; waiting for the rest would never end. 0xFFFFFFFF is the most the field can hold.
// In the last case the framing is right and only the JSON breaks off. The table copies kTwoViews,
// which must stay defined above it, as globals in one file are set up in order.
const BadReply kBadReplies[] = {
    {"LongerThanTheBound", "{}", static_cast<std::int64_t>(platform::kMaxSwayReply) + 1, false},
    {"LengthAtMostFourGigabytes", "{}", 0xFFFFFFFF, false},
    {"WrongMagic", kTwoViews, -1, true},
    {"Malformed", R"({"id":1,"nodes":[)", -1, false},
};
INSTANTIATE_TEST_SUITE_P(Replies, SwayIpcBadReply, testing::ValuesIn(kBadReplies), CaseName);

TEST(SwayIpc, NoSocketGivesNoOrder)
{
    platform::SwayFocus focus("/nonexistent/sway-ipc.sock");
    EXPECT_EQ(focus.Order(), std::nullopt);
    // A path of 200 characters does not fit the 108 bytes that Linux gives a Unix socket's
    // address, so it must fail like a missing socket rather than be cut short.
    platform::SwayFocus tooLong(std::string(200, 'x'));
    EXPECT_EQ(tooLong.Order(), std::nullopt);
}

}  // namespace
