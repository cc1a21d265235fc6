// The order of a compositor's toplevels, topmost first.
#include "platform/ToplevelOrder.h"

#include <unordered_map>

namespace platform {

std::string_view CutUtf8(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Back from the cut over at most three continuation bytes to the lead byte they follow,
    // and cut before it if its sequence runs past the cut.
    std::size_t n = max;
    for (int i = 0; i < 3 && n > 0 && (byte(n) & 0xC0) == 0x80; ++i)
        --n;
    const unsigned char lead = byte(n);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(0, n < max && length > 1 && n + length > max ? n : max);
}

std::vector<std::uint32_t> TopmostFirst(std::span<const Toplevel> announced, const OrderHints& hints)
{
    std::vector<std::uint32_t> order;
    order.reserve(announced.size());
    std::vector<bool> placed(announced.size());
    const auto place = [&](std::size_t i) {
        placed[i] = true;
        order.push_back(announced[i].id);
    };
    if (hints.stackingBottomUp) {
        std::unordered_map<std::uint32_t, std::size_t> at;
        for (std::size_t i = 0; i < announced.size(); ++i)
            at.emplace(announced[i].id, i);
        for (auto it = hints.stackingBottomUp->rbegin(); it != hints.stackingBottomUp->rend(); ++it) {
            const auto found = at.find(*it);
            if (found != at.end() && !placed[found->second])
                place(found->second);
        }
    } else if (hints.focusTitles) {
        // The unplaced toplevels of each title, first announced first, as a chain through
        // `next`.
        std::unordered_map<std::string_view, std::size_t> first;
        std::vector<std::size_t> next(announced.size(), announced.size());
        first.reserve(announced.size());
        for (std::size_t i = announced.size(); i-- > 0;) {
            const auto [at, added] = first.try_emplace(CutUtf8(announced[i].title, kMaxTitleBytes), i);
            if (!added) {
                next[i] = at->second;
                at->second = i;
            }
        }
        for (const std::string& title : *hints.focusTitles) {
            const auto found = first.find(CutUtf8(title, kMaxTitleBytes));
            if (found == first.end() || found->second == announced.size())
                continue;
            place(found->second);
            found->second = next[found->second];
        }
    }
    for (const bool activated : {true, false})
        for (std::size_t i = 0; i < announced.size(); ++i)
            if (!placed[i] && announced[i].activated == activated)
                place(i);
    return order;
}

}  // namespace platform
