/*
 * Turns a fixed list of handles into a walk that maps the places it is asked about back to handles
 * and forwards them to the source's Titles in one call.
 */
#include "platform/WindowSource.h"

namespace platform {
namespace {

class AskingWalk final : public WindowWalk
{
public:
    AskingWalk(WindowSource& source, std::vector<HWND> windows) : WindowWalk(std::move(windows)), source_(source) { }

    std::vector<QString> Titles(std::span<const std::size_t> places) override
    {
        std::vector<HWND> asked;
        asked.reserve(places.size());
        // A place past the end becomes handle 0 instead of being skipped, so the request keeps one
        // entry for each place, in order: with 3 windows, places {1, 5} ask for {windows_[1], 0}.
        for (std::size_t p : places)
            asked.push_back(p < windows_.size() ? windows_[p] : 0);
        return source_.Titles(asked);
    }

private:
    WindowSource& source_;
};

}  // namespace

std::unique_ptr<WindowWalk> WalkAskingTitles(WindowSource& source, std::vector<HWND> windows)
{
    return std::make_unique<AskingWalk>(source, std::move(windows));
}

}  // namespace platform
