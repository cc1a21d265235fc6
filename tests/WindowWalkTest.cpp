// GetWindow and GetWindowTextA: the walk against a scripted source that changes under it.
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Printing.h"
#include "support/TitleWalk.h"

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

// The walk is started from window 9, third in the stack, yet "top" comes first: the handle passed
// in does not decide where the list begins.
TEST(WalkOverScriptedSource, ListsTopmostFirstAndSkipsEmptyTitles)
{
    ScriptedSource source({{7, "top"}, {3, ""}, {9, QString::fromUtf8("中文")}, {2, "bottom"}});
    // Declared after the source it refers to, so it is destroyed first and the source outlives it.
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(9)), ElementsAre("top", kZhongWen, "bottom"));
}

// One alteration of the window stack in mid-walk, and the titles the walk must still give.
struct Change
{
    const char* name;
    // Handed to ScopedWindowSource; with 1 the titles are not read ahead, so a change can fall
    // between two title reads.
    std::size_t batch;
    HWND at;  // the change happens when GetWindow has handed out this window
    std::function<void(ScriptedSource&)> change;
    std::vector<std::string> expected;
};

class ChangesDuringTheWalk : public testing::TestWithParam<Change>
{ };

// The stack starts as A, B, C, D. A removed window gives no line, while windows added or moved
// after the start make no difference to the list or its order.
TEST_P(ChangesDuringTheWalk, ListsNoWindowTwiceAndEnds)
{
    const Change& c = GetParam();
    ScriptedSource source({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    platform::ScopedWindowSource use(source, c.batch);
    // The callback runs after GetWindow has returned a handle and before that window's title is
    // read. That is how a case can remove window 2 when it has been reached but not yet read.
    const auto lines = Walk(1, [&](HWND h) {
        if (h == c.at)
            c.change(source);
    });
    EXPECT_THAT(Texts(lines), ElementsAreArray(c.expected));
    EXPECT_EQ(source.treeReads, 1) << "the walk keeps to the list it began with";
}

// A walk that followed the live stack would go wrong in the moving cases. With the order reversed
// at B, the stack is D, C, B, A: the window after B would be A again, and C and D would never be
// listed.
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
                    // Stands above windows already passed; no second look at the top may bring it
                    // in.
                    s.stack.insert(s.stack.begin(), {5, "E"});
                },
                {"A", "B", "C", "D"}},
        Change {"AddedBelow",
                1,
                2,
                [](ScriptedSource& s) {
                    // Lies ahead of the walk, where a live lookup would reach it after D, but it
                    // is not in the list taken at the start.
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
    std::unique_ptr<platform::WindowWalk> Walk(HWND) override
    {
        ++reads;
        // Repeats 1 and 2 and has a 0 in the middle; the 0 must neither be listed nor end the walk
        // before 3.
        std::vector<HWND> ids {1, 2, 1, 0, 3, 2};
        // The first read puts 100 in front, a second would put 101 before that, so a list read
        // again in mid-walk would show up in the result.
        for (int i = 0; i < reads; ++i)
            ids.insert(ids.begin(), static_cast<HWND>(100 + i));
        return platform::WalkAskingTitles(*this, std::move(ids));
    }
    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        // One title for each handle, in the order asked; the title is the handle's number, so the
        // expected texts show which windows were listed.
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
    // Begins a walk over 1, 2, 3; window 5 is put in afterwards and so is unknown to it.
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    source.stack.insert(source.stack.begin() + 1, {5, "E"});  // made after the walk began

    // The fresh list is 1, 5, 2, 3, hence 2 follows 5.
    EXPECT_EQ(GetWindow(5, GW_HWNDNEXT), 2u);  // looked up in a fresh list
    EXPECT_EQ(GetWindow(2, GW_HWNDNEXT), 3u);
    EXPECT_EQ(GetWindow(3, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(42, GW_HWNDNEXT), 0u);
    // A null handle gives 0 even for the first window, though the stack is not empty.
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
    // Window 2 is the last, so asking for the next one gives 0 after the walk has ended too.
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
        // Sleeps 10 ms for each title, so reading all 30 takes at least 300 ms in total, whatever
        // the batch size.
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
    // The batch sizes tried include 7, which does not divide 30, and 1, which reads nothing ahead.
    platform::ScopedWindowSource use(source, GetParam());
    EXPECT_THAT(Texts(Walk(1)), ElementsAreArray(expected));
    // Exactly one read: a count of 0 would mean a title never asked for, 2 that one read ahead was
    // thrown away and fetched again.
    for (HWND id = 1; id <= 30; ++id)
        EXPECT_EQ(source.titleReads[id], 1) << "window " << id;
}

INSTANTIATE_TEST_SUITE_P(Batches, SlowTitles, testing::Values(platform::kTitleBatch, 7, 1),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // Test names must be unique and made of letters and digits: "All",
                             // "Of7", "Of1".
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
    // The first title asked for makes the source read all three, not only this one.
    EXPECT_EQ(WindowText(1), "A");
    // Read ahead, else the fresh titles below would prove nothing.
    EXPECT_THAT(source.titleReads, ElementsAre(Pair(1u, 1), Pair(2u, 1), Pair(3u, 1))) << "all three read ahead";
    source.Find(1)->title = "A2";
    source.Find(3)->title = "C2";
    // The title read ahead serves one request; the second goes back to the source.
    EXPECT_EQ(WindowText(1), "A2") << "asked a second time";
    // Window 3 was read ahead as "C", but the walk still stands at 1, so that stored title must
    // not be used.
    EXPECT_EQ(WindowText(3), "C2") << "not handed out yet";
    // The walk left half done: a later walk starts afresh.
    source.Find(2)->title = "B2";
    // Starting again must drop the "B" left from the first walk, or the title of window 2 below
    // would be out of date.
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    ASSERT_EQ(GetWindow(1, GW_HWNDNEXT), 2u);
    EXPECT_EQ(WindowText(2), "B2");
}

struct Cut
{
    const char* name;
    QString title;
    // Size of the buffer in bytes, terminator included, so at most size - 1 bytes of text fit.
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
    // One byte more than the call is told about, filled with '#', to show a write past the end.
    std::vector<char> buffer(static_cast<std::size_t>(c.size) + 1, '#');
    const int n = GetWindowTextA(1, buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0))), c.expected);
    // The returned length leaves out the terminator, which stands right after the text.
    EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << "wrote past the buffer";
}

// A size of 255 leaves 254 bytes of text. 127 two-byte characters fill them exactly; after a
// leading "a", 126 more make 253, and the next would need bytes 254 and 255, so it is dropped
// whole. A character outside the code page becomes a single "?", even when it is a surrogate pair,
// and a NUL inside the title ends the text.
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

// With size 0 or a null buffer nothing is written and the result is 0. A null window with a real
// buffer also gives 0, but the old content is replaced by an empty string, so callers do not read
// a stale title.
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

}  // namespace
