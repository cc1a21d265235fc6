#include "platform/WinUser.h"

#include "platform/Cp936.h"
#include "platform/DefaultWindowSource.h"
#include "platform/WindowSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// A walk works on one snapshot of the stacking order, taken by GW_HWNDFIRST from the source
// (over X, a single QueryTree). X has no request for "the sibling below w", and reading the
// tree again at every step would cost a walk of n windows n round trips and n² bytes. GW_HWNDNEXT moves one place
// down the snapshot, so a walk lists every window at most once and ends after as many steps
// as the snapshot holds, whatever other clients do meanwhile; windows created or restacked
// during a walk show in the next one. Titles are read when the walk first asks for one, all
// in one pipelined reading (or in smaller batches as the walk goes down, see kTitleBatch),
// each once a walk, so a window destroyed before its title is read comes back with an empty
// title and is skipped. A title read ahead serves only the one GetWindowTextA that follows
// the step handing its window out; any other call asks the server, and so does every call
// once the walk has reached its end, where the snapshot is dropped, or a new one has begun.
// A handle that is not in the snapshot (not from this walk) is looked up in a fresh tree,
// which then becomes the snapshot.

namespace platform {
namespace {

class Walk
{
public:
    std::mutex mutex;
    WindowSource* source = nullptr;  // null: the default source
    std::size_t batch = kTitleBatch;

    WindowSource& Source() { return source ? *source : DefaultWindowSource(); }

    // Ends the walk: later calls ask the source afresh.
    void Forget() { Take(nullptr); }

    // A source that lists a window twice still has it walked once.
    void Take(std::unique_ptr<WindowWalk> walk)
    {
        walk_ = std::move(walk);
        order_.clear();
        origin_.clear();
        place_.clear();
        if (walk_) {
            const std::vector<HWND>& windows = walk_->Windows();
            std::vector<HWND> sorted = windows;
            std::sort(sorted.begin(), sorted.end());
            const bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
            // With repeats, the table PlaceOf would make is made here to drop them.
            for (std::size_t i = 0; i < windows.size(); ++i) {
                if (windows[i] != 0 && (!repeats || place_.emplace(windows[i], order_.size()).second)) {
                    order_.push_back(windows[i]);
                    origin_.push_back(i);
                }
            }
        }
        titles_.assign(order_.size(), std::string());
        read_.assign(order_.size(), false);
        last_ = 0;
        step_.reset();
    }

    HWND First()
    {
        if (order_.empty())
            return 0;
        HandOut(0);
        return order_.front();
    }

    std::optional<HWND> Below(HWND h)
    {
        const std::optional<std::size_t> i = PlaceOf(h);
        if (!i)
            return std::nullopt;
        if (*i + 1 >= order_.size())
            return 0;
        HandOut(*i + 1);
        return order_[*i + 1];
    }

    // The title in code page 936 of h when the walk has just handed h out and not yet given
    // its title; null otherwise, for the caller to ask the source.
    const std::string* Title(HWND h)
    {
        if (!step_ || step_->served || order_[step_->place] != h)
            return nullptr;
        step_->served = true;
        const std::size_t i = step_->place;
        if (!read_[i])
            ReadFrom(i);
        return &titles_[i];
    }

private:
    // The window the walk handed out last, and whether its title has been asked for.
    struct Step
    {
        std::size_t place;
        bool served;
    };

    void HandOut(std::size_t place) { step_ = Step {place, false}; }

    // A walk asks about the window it was handed last, or the one below it.
    std::optional<std::size_t> PlaceOf(HWND h)
    {
        for (std::size_t i = last_; i < order_.size() && i <= last_ + 1; ++i)
            if (order_[i] == h)
                return last_ = i;
        if (place_.empty())
            for (std::size_t i = 0; i < order_.size(); ++i)
                place_.emplace(order_[i], i);
        const auto it = place_.find(h);
        if (it == place_.end())
            return std::nullopt;
        return last_ = it->second;
    }

    // Reads the titles from place i down that this walk has not read, `batch` at most. Each
    // is read once a walk, however long the reading takes.
    void ReadFrom(std::size_t i)
    {
        std::vector<std::size_t> at, places;
        for (std::size_t j = i; j < order_.size() && at.size() < batch; ++j) {
            if (!read_[j]) {
                at.push_back(j);
                places.push_back(origin_[j]);
            }
        }
        std::vector<std::string> got = ToAnsiEach(walk_->Titles(places));
        for (std::size_t k = 0; k < at.size(); ++k) {
            titles_[at[k]] = k < got.size() ? std::move(got[k]) : std::string();
            read_[at[k]] = true;
        }
    }

    std::unique_ptr<WindowWalk> walk_;
    std::vector<HWND> order_;
    std::vector<std::size_t> origin_;              // each window's place in walk_
    std::unordered_map<HWND, std::size_t> place_;  // made when first needed
    std::size_t last_ = 0;                         // where PlaceOf found the last window
    std::optional<Step> step_;
    std::vector<std::string> titles_;
    std::vector<bool> read_;
};

Walk& TheWalk()
{
    static Walk walk;
    return walk;
}

}  // namespace

ScopedWindowSource::ScopedWindowSource(WindowSource& source, std::size_t titleBatch)
{
    Walk& walk = TheWalk();
    std::lock_guard lock(walk.mutex);
    previous_ = walk.source;
    previousBatch_ = walk.batch;
    walk.source = &source;
    walk.batch = std::max<std::size_t>(titleBatch, 1);
    walk.Forget();
}

ScopedWindowSource::~ScopedWindowSource()
{
    Walk& walk = TheWalk();
    std::lock_guard lock(walk.mutex);
    walk.source = previous_;
    walk.batch = previousBatch_;
    walk.Forget();
}

}  // namespace platform

HWND GetWindow(HWND h, unsigned cmd)
{
    if (h == 0 || (cmd != GW_HWNDFIRST && cmd != GW_HWNDNEXT))
        return 0;
    platform::Walk& walk = platform::TheWalk();
    std::lock_guard lock(walk.mutex);
    if (cmd == GW_HWNDFIRST) {
        walk.Take(walk.Source().Walk(h));
        return walk.First();
    }
    std::optional<HWND> below = walk.Below(h);
    if (!below) {
        walk.Take(walk.Source().Walk(h));
        below = walk.Below(h);
    }
    if (below.value_or(0) == 0)
        walk.Forget();  // the walk is over; later calls ask the source afresh
    return below.value_or(0);
}

int GetWindowTextA(HWND h, char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    buffer[0] = '\0';
    if (h == 0)
        return 0;
    platform::Walk& walk = platform::TheWalk();
    std::lock_guard lock(walk.mutex);  // held until the copy, as the walk owns the title
    std::string asked;                 // a title asked of the source for a handle outside the walk
    const std::string* known = walk.Title(h);
    if (!known) {
        const std::vector<QString> got = walk.Source().Titles(std::span<const HWND>(&h, 1));
        if (!got.empty())
            asked = platform::ToAnsi(got.front());
        known = &asked;
    }
    std::string_view ansi = *known;
    ansi = ansi.substr(0, ansi.find('\0'));
    const std::string_view copied = platform::CutAt(ansi, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, copied.data(), copied.size());
    buffer[copied.size()] = '\0';
    return static_cast<int>(copied.size());
}
