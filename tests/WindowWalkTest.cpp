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
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using ::PrintTo;

// A scripted desktop: its windows, topmost first, and their titles, which a test changes
// as it goes.
class FakeSource : public platform::WindowSource
{
public:
    struct Window
    {
        HWND id;
        QString title;
    };

    explicit FakeSource(std::vector<Window> stack) : stack(std::move(stack)) { }

    std::vector<HWND> TopLevels(HWND near) override
    {
        ++treeReads;
        std::vector<HWND> ids;
        for (const Window& w : stack)
            ids.push_back(w.id);
        if (std::find(ids.begin(), ids.end(), near) == ids.end())
            return {};
        return ids;
    }

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        std::vector<QString> titles;
        for (HWND id : ids) {
            const auto it = Find(id);
            titles.push_back(it != stack.end() ? it->title : QString());
        }
        return titles;
    }

    std::vector<Window>::iterator Find(HWND id)
    {
        return std::find_if(stack.begin(), stack.end(), [id](const Window& w) { return w.id == id; });
    }
    void Remove(HWND id) { stack.erase(Find(id)); }
    void MoveTo(HWND id, std::size_t place)
    {
        const Window w = *Find(id);
        Remove(id);
        stack.insert(stack.begin() + static_cast<std::ptrdiff_t>(std::min(place, stack.size())), w);
    }

    std::vector<Window> stack;  // topmost first
    int treeReads = 0;
};

FakeSource FourWindows()
{
    return FakeSource({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
}

TEST(WalkOverScriptedSource, ListsTopmostFirstAndSkipsEmptyTitles)
{
    FakeSource source({{7, "top"}, {3, ""}, {9, QString::fromUtf8("中文")}, {2, "bottom"}});
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(9)), ElementsAre("top", kZhongWen, "bottom"));
}

struct Change
{
    const char* name;
    std::size_t batch;
    HWND at;  // the change happens when GetWindow has handed out this window
    std::function<void(FakeSource&)> change;
    std::vector<std::string> expected;
};

class ChangesDuringTheWalk : public testing::TestWithParam<Change>
{ };

TEST_P(ChangesDuringTheWalk, ListsNoWindowTwiceAndEnds)
{
    const Change& c = GetParam();
    FakeSource source = FourWindows();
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
                [](FakeSource& s) { s.Remove(3); },
                {"A", "B", "D"}},
        Change {"RemovedBeforeItsTurn", 1, 2, [](FakeSource& s) { s.Remove(3); }, {"A", "B", "D"}},
        Change {"RemovedBetweenGetWindowAndItsTitle", 1, 2, [](FakeSource& s) { s.Remove(2); }, {"A", "C", "D"}},
        Change {"AllRemoved", 1, 1, [](FakeSource& s) { s.stack.clear(); }, {}},
        Change {"AddedOnTop",
                1,
                2,
                [](FakeSource& s) {
                    s.stack.insert(s.stack.begin(), {5, "E"});
                },
                {"A", "B", "C", "D"}},
        Change {"AddedBelow",
                1,
                2,
                [](FakeSource& s) {
                    s.stack.push_back({5, "E"});
                },
                {"A", "B", "C", "D"}},
        Change {"ListedOneSinksToTheBottom", 1, 2, [](FakeSource& s) { s.MoveTo(1, 99); }, {"A", "B", "C", "D"}},
        Change {"LastOneRaisedToTheTop", 1, 2, [](FakeSource& s) { s.MoveTo(4, 0); }, {"A", "B", "C", "D"}},
        Change {"OrderReversed",
                1,
                2,
                [](FakeSource& s) { std::reverse(s.stack.begin(), s.stack.end()); },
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
    FakeSource source({{1, "A"}, {2, "B"}, {3, "C"}});
    platform::ScopedWindowSource use(source);
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    source.stack.insert(source.stack.begin() + 1, {5, "E"});  // made after the walk began

    EXPECT_EQ(GetWindow(5, GW_HWNDNEXT), 2u);  // looked up in a fresh list
    EXPECT_EQ(GetWindow(2, GW_HWNDNEXT), 3u);
    EXPECT_EQ(GetWindow(3, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(42, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(0, GW_HWNDFIRST), 0u);
    EXPECT_EQ(GetWindow(1, 1 /* GW_HWNDLAST, not offered */), 0u);
    char buffer[16];
    EXPECT_EQ(GetWindowTextA(5, buffer, 16), 1);  // a title outside the walk is read on its own
    EXPECT_STREQ(buffer, "E");
}

TEST(WalkOverScriptedSource, TitlesAreReadAfreshOnceTheWalkIsOver)
{
    FakeSource source({{1, "A"}, {2, "B"}});
    platform::ScopedWindowSource use(source);
    EXPECT_THAT(Texts(Walk(1)), ElementsAre("A", "B"));
    source.Find(2)->title = "B renamed";
    char buffer[16];
    EXPECT_EQ(GetWindowTextA(2, buffer, 16), 9);
    EXPECT_STREQ(buffer, "B renamed");
    EXPECT_EQ(GetWindow(2, GW_HWNDNEXT), 0u);
}

// A source that takes long over each title: a walk's reading of them all lasts far longer than
// a title read ahead could be taken as fresh, and the walk still reads each title once.
class SlowSource : public FakeSource
{
public:
    using FakeSource::FakeSource;

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        for (HWND id : ids) {
            ++reads[id];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return FakeSource::Titles(ids);
    }

    std::map<HWND, int> reads;
};

class SlowTitles : public testing::TestWithParam<std::size_t>
{ };

TEST_P(SlowTitles, AWalkReadsEachTitleOnce)
{
    std::vector<FakeSource::Window> stack;
    std::vector<std::string> expected;
    for (HWND id = 1; id <= 30; ++id) {
        stack.push_back({id, QString::number(id)});
        expected.push_back(std::to_string(id));
    }
    SlowSource source(stack);
    platform::ScopedWindowSource use(source, GetParam());
    EXPECT_THAT(Texts(Walk(1)), ElementsAreArray(expected));
    for (HWND id = 1; id <= 30; ++id)
        EXPECT_EQ(source.reads[id], 1) << "window " << id;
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
    FakeSource source({{1, "A"}, {2, "B"}, {3, "C"}});
    platform::ScopedWindowSource use(source);
    char buffer[16];
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    EXPECT_EQ(GetWindowTextA(1, buffer, 16), 1);  // reads all three ahead
    source.Find(1)->title = "A2";
    source.Find(3)->title = "C2";
    EXPECT_EQ(GetWindowTextA(1, buffer, 16), 2) << "asked a second time";
    EXPECT_STREQ(buffer, "A2");
    EXPECT_EQ(GetWindowTextA(3, buffer, 16), 2) << "not handed out yet";
    EXPECT_STREQ(buffer, "C2");
    // The walk left half done: a later walk starts afresh.
    source.Find(2)->title = "B2";
    ASSERT_EQ(GetWindow(1, GW_HWNDFIRST), 1u);
    ASSERT_EQ(GetWindow(1, GW_HWNDNEXT), 2u);
    EXPECT_EQ(GetWindowTextA(2, buffer, 16), 2);
    EXPECT_STREQ(buffer, "B2");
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
    FakeSource source({{1, c.title}});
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
    FakeSource source({{1, "A"}});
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
