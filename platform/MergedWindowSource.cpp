/*
 * Joins the windows of several sources into one list and sends title requests back to where each
 * window came from. MergedWalk walks the parts in order and gives the walks and their kinds to a
 * MergedWalkOf, which turns ids into handles and notes their origins. That walk's Titles goes by
 * place in the list, MergedTitles by the kind in each handle; both ask a source once for all its
 * windows and answer in the caller's order.
 */
#include "platform/MergedWindowSource.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

class MergedWalkOf final : public WindowWalk
{
public:
    MergedWalkOf(std::vector<std::unique_ptr<WindowWalk>> walks, const std::vector<HandleKind>& kinds)
        : walks_(std::move(walks))
    {
        for (std::size_t w = 0; w < walks_.size(); ++w) {
            const std::vector<HWND>& ids = walks_[w]->Windows();
            for (std::size_t p = 0; p < ids.size(); ++p) {
                if (ids[p] == 0 || ids[p] > kMaxSourceId)
                    continue;  // no handle could tell it from another source's
                // Both lists grow together, so from_[i] is the origin of windows_[i]; p still
                // counts skipped ids, as the walk's own places do.
                windows_.push_back(MakeHandle(kinds[w], ids[p]));
                from_.push_back({w, p});
            }
        }
    }

    std::vector<QString> Titles(std::span<const std::size_t> places) override
    {
        std::vector<QString> titles(places.size());
        // Places in each walk, and the result slots they fill: with walks of 2 and 3 windows, none
        // skipped, places {3, 0} give asked[1] = {1}, at[1] = {0} and asked[0] = {0}, at[0] = {1}.
        std::vector<std::vector<std::size_t>> asked(walks_.size()), at(walks_.size());
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (places[k] >= from_.size())
                continue;
            const From& f = from_[places[k]];
            asked[f.walk].push_back(f.place);
            at[f.walk].push_back(k);
        }
        for (std::size_t w = 0; w < walks_.size(); ++w) {
            if (asked[w].empty())
                continue;
            std::vector<QString> got = walks_[w]->Titles(asked[w]);
            for (std::size_t j = 0; j < at[w].size() && j < got.size(); ++j)
                titles[at[w][j]] = std::move(got[j]);
        }
        return titles;
    }

private:
    struct From
    {
        std::size_t walk;
        std::size_t place;
    };

    std::vector<std::unique_ptr<WindowWalk>> walks_;
    std::vector<From> from_;  // of each window
};

}  // namespace

std::unique_ptr<WindowWalk> MergedWalk(std::span<const WindowSourcePart> parts, HWND near)
{
    const bool known = std::any_of(parts.begin(), parts.end(),
                                   [near](const WindowSourcePart& p) { return p.source && p.kind == KindOf(near); });
    if (near != 0 && !known)
        return nullptr;
    std::vector<std::unique_ptr<WindowWalk>> walks;
    std::vector<HandleKind> kinds;
    for (const WindowSourcePart& part : parts) {
        if (!part.source)
            continue;
        const bool nears = near != 0 && part.kind == KindOf(near);
        std::unique_ptr<WindowWalk> walk = part.source->Walk(nears ? SourceIdOf(near) : 0);
        if (!walk) {
            // Only the part of near's kind fails the whole walk; another without a walk is left
            // out.
            if (nears)
                return nullptr;
            continue;
        }
        walks.push_back(std::move(walk));
        // Added only beside a walk, so a skipped part cannot shift the kinds against the walks.
        kinds.push_back(part.kind);
    }
    return std::make_unique<MergedWalkOf>(std::move(walks), kinds);
}

std::vector<QString> MergedTitles(std::span<const WindowSourcePart> parts, std::span<const HWND> windows)
{
    std::vector<QString> titles(windows.size());
    for (const WindowSourcePart& part : parts) {
        if (!part.source)
            continue;
        std::vector<HWND> asked;
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k < windows.size(); ++k) {
            if (windows[k] != 0 && KindOf(windows[k]) == part.kind) {
                asked.push_back(SourceIdOf(windows[k]));
                at.push_back(k);
            }
        }
        if (asked.empty())
            continue;
        std::vector<QString> got = part.source->Titles(asked);
        // Slots beyond a short answer keep their empty title.
        for (std::size_t j = 0; j < at.size() && j < got.size(); ++j)
            titles[at[j]] = std::move(got[j]);
    }
    return titles;
}

}  // namespace platform
