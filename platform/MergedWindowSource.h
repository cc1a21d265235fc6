#pragma once
// One window list from several sources, each source's windows in turn, under handles that say
// which source a window is of (Hwnd.h), so that no two sources' ids can meet.

#include "platform/WindowSource.h"

#include <span>

namespace platform {

struct WindowSourcePart
{
    HandleKind kind;
    WindowSource* source;
};

// A walk of each part's windows in the order of `parts`, each part walked at the level of
// `near` when near is of its kind, else at its first level; null when the part of near's kind
// does not know near, or there is none. The sources must outlive the walk, and each kind may
// be given once.
std::unique_ptr<WindowWalk> MergedWalk(std::span<const WindowSourcePart> parts, HWND near);

// The titles of `windows`, each asked of the part of its kind; empty for a kind not given.
std::vector<QString> MergedTitles(std::span<const WindowSourcePart> parts, std::span<const HWND> windows);

}  // namespace platform
