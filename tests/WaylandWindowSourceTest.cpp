// The Wayland compositor's window source: the order of its toplevels and the cut of their
// titles as plain functions, and the source where no compositor answers.
#include "platform/WaylandWindowSource.h"
#include "platform/ToplevelOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Printing.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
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

// A socket that accepts a connection and never answers: a compositor that hangs.
class SilentSocket
{
public:
    SilentSocket()
    {
        char dir[] = "/tmp/uidemos-wl-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/wayland-silent";
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~SilentSocket()
    {
        close(fd_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string dir_, path_;
    int fd_ = -1;
};

TEST(WaylandSourceWithoutCompositor, ListsNothing)
{
    SilentSocket silent;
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

}  // namespace
