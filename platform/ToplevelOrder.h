#pragma once
// The order of a Wayland compositor's toplevels, topmost first, from what the compositor and
// the window manager's IPC tell of it; and the bound on the titles that a source keeps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The UTF-8 bytes of a title that a source keeps: far more than the 254 bytes of code page
// 936 that a title can show, and a bound on what a compositor can make us hold.
inline constexpr std::size_t kMaxTitleBytes = 4096;

// The longest start of `text` of at most `max` bytes that does not end inside a UTF-8
// sequence (bytes that are no UTF-8 are cut like characters of their own).
std::string_view CutUtf8(std::string_view text, std::size_t max);

struct Toplevel
{
    std::uint32_t id;
    std::string_view title;  // as kept, cut to kMaxTitleBytes
    bool activated;
};

// What the desktop tells of the order, besides the toplevels themselves.
struct OrderHints
{
    // The compositor's stacking order, bottom to top, by id (KWin).
    std::optional<std::span<const std::uint32_t>> stackingBottomUp;
    // The titles of the window manager's views, most recently focused first (sway's IPC).
    std::optional<std::span<const std::string>> focusTitles;
};

// The ids of `announced` (in the order the compositor announced them), topmost first: by the
// stacking order where there is one, else by the focus order, matching each view to an
// unmatched toplevel of the same title, first announced first; the toplevels that neither
// places follow, the activated ones first, each group in the order of announcement. Ids in
// the hints that no toplevel has are passed over, and each toplevel is listed once.
std::vector<std::uint32_t> TopmostFirst(std::span<const Toplevel> announced, const OrderHints& hints);

}  // namespace platform
