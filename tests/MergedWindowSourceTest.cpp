// One list from several sources: each part's windows in turn, under handles that keep the
// sources apart, walked by GetWindow and GetWindowTextA as the program walks them.
#include "platform/MergedWindowSource.h"
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TitleWalk.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::HandleKind;
using platform::MakeHandle;
using testing::ElementsAre;

// A desktop of three sources whose ids meet: each has a window 5.
class Desktop : public platform::WindowSource
{
public:
    // A walk can start at a window of one part and still covers them all, since near goes to the
    // merged walk along with the full list of parts.
    std::unique_ptr<platform::WindowWalk> Walk(HWND near) override { return platform::MergedWalk(Parts(), near); }
    std::vector<QString> Titles(std::span<const HWND> windows) override
    {
        return platform::MergedTitles(Parts(), windows);
    }

    // Id 5 appears in all three sources under different titles, so a handle resolved against the
    // wrong part shows up as a wrong title.
    ScriptedSource compositor {{{5, "native"}, {9, "xwayland client"}}};
    ScriptedSource x {{{0x400005, "override-redirect"}, {5, "unmapped"}}};
    ScriptedSource own {{{5, "hint"}, {7, "main"}}};
    bool withX = true;

private:
    std::vector<platform::WindowSourcePart> Parts()
    {
        // The order here is the order of the merged list. The parts are built anew on each call,
        // so a change to withX counts from the next walk or title read; a part switched off keeps
        // its kind but has a null source.
        return {{HandleKind::Compositor, &compositor}, {HandleKind::X, withX ? &x : nullptr}, {HandleKind::Own, &own}};
    }
};

const HWND kOwnMain = MakeHandle(HandleKind::Own, 7);

TEST(MergedWalk, ListsEachPartInTurnWithHandlesThatNeverMeet)
{
    Desktop desktop;
    platform::ScopedWindowSource use(desktop);
    // The walk starts from a window of the last part, yet the list must begin with the first
    // part's.
    const std::vector<Line> lines = Walk(kOwnMain);
    EXPECT_THAT(Texts(lines),
                ElementsAre("native", "xwayland client", "override-redirect", "unmapped", "hint", "main"));
    std::vector<HWND> handles;
    for (const Line& l : lines)
        handles.push_back(l.window);
    EXPECT_THAT(handles,
                ElementsAre(MakeHandle(HandleKind::Compositor, 5), MakeHandle(HandleKind::Compositor, 9),
                            HWND {0x400005}, HWND {5}, MakeHandle(HandleKind::Own, 5), kOwnMain))
        << "an X id stands for itself, the others carry their kind";
}

TEST(MergedWalk, StartsFromAWindowOfTheKindThatKnowsIt)
{
    struct Case
    {
        const char* name;
        HWND near;
        std::vector<std::string> expected;
    };
    // Where the starting handle names no listed window the walk is empty: 0x400006 is one past an
    // X id that exists, and Own 8 one past the main window's 7.
    const Case cases[] = {
        {"an X window", 0x400005, {"native", "xwayland client", "override-redirect", "unmapped", "hint", "main"}},
        {"a compositor's toplevel",
         MakeHandle(HandleKind::Compositor, 9),
         {"native", "xwayland client", "override-redirect", "unmapped", "hint", "main"}},
        {"an X id no window has", 0x400006, {}},
        {"an own id no window has", MakeHandle(HandleKind::Own, 8), {}},
        {"a kind no part gives", MakeHandle(static_cast<HandleKind>(3), 5), {}},
    };
    for (const Case& c : cases) {
        // Declared before the scope that installs it, so it is destroyed after that scope ends.
        Desktop desktop;
        platform::ScopedWindowSource use(desktop);
        EXPECT_EQ(Texts(Walk(c.near)), c.expected) << c.name;
    }
}

TEST(MergedWalk, APartThatIsMissingLeavesTheOthersAndItsHandlesUntitled)
{
    Desktop desktop;
    desktop.withX = false;
    platform::ScopedWindowSource use(desktop);
    EXPECT_THAT(Texts(Walk(kOwnMain)), ElementsAre("native", "xwayland client", "hint", "main"));
    EXPECT_EQ(WindowText(5), "") << "an X window, with no X source to ask";
    // The other parts also have a window 5, but a bare 5 is an X handle and must not fall through
    // to them.
    EXPECT_EQ(GetWindow(5, GW_HWNDFIRST), 0u);
}

TEST(MergedWalk, TitlesOutsideTheWalkAreAskedOfTheirOwnPart)
{
    Desktop desktop;
    platform::ScopedWindowSource use(desktop);
    // No walk has run here, so the changed title can only come from asking the source now.
    desktop.own.Find(5)->title = "hint, later";
    EXPECT_EQ(WindowText(MakeHandle(HandleKind::Own, 5)), "hint, later");
    EXPECT_EQ(WindowText(MakeHandle(HandleKind::Compositor, 5)), "native");
    EXPECT_EQ(WindowText(5), "unmapped");
    // This window shares the X source with window 5, whose title was just read.
    EXPECT_EQ(desktop.x.titleReads[0x400005], 0) << "one title asked, one read";
}

TEST(MergedWalk, IdsNoHandleCanCarryAreLeftOut)
{
    Desktop desktop;
    // The two unusable ids come before a good one, so the walk must skip them and go on, not stop.
    desktop.compositor.stack = {{0, "zero"}, {platform::kMaxSourceId + 1, "too large"}, {3, "kept"}};
    platform::ScopedWindowSource use(desktop);
    EXPECT_THAT(Texts(Walk(kOwnMain)), ElementsAre("kept", "override-redirect", "unmapped", "hint", "main"));
}

TEST(MergedWalk, ReadsEachTitleOnceAWalk)
{
    Desktop desktop;
    platform::ScopedWindowSource use(desktop);
    Walk(kOwnMain);
    for (const ScriptedSource* part : {&desktop.compositor, &desktop.x, &desktop.own})
        for (const auto& [id, reads] : part->titleReads)
            EXPECT_EQ(reads, 1) << "window " << id;
    // The X part lists two windows from a single read of the tree.
    EXPECT_EQ(desktop.x.treeReads, 1);
}

}  // namespace
