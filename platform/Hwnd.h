#pragma once
// A window's handle; 0 means none. An X window id stands for itself: X keeps the top three
// bits of its ids clear. A window that the X server does not know, a Wayland compositor's
// toplevel or one of the program's own windows off X, carries its kind in those three bits
// and its source's own id below them, so that handles from different sources never meet.

#include <cstdint>

using HWND = std::uint32_t;

namespace platform {

enum class HandleKind : std::uint32_t {
    X = 0,
    Compositor = 1,
    Own = 2,
};

inline constexpr int kHandleKindShift = 29;
// A source's own ids run from 1 to kMaxSourceId.
inline constexpr HWND kMaxSourceId = (HWND {1} << kHandleKindShift) - 1;

constexpr HWND MakeHandle(HandleKind kind, HWND id)
{
    return static_cast<HWND>(kind) << kHandleKindShift | (id & kMaxSourceId);
}
constexpr HandleKind KindOf(HWND h)
{
    return static_cast<HandleKind>(h >> kHandleKindShift);
}
constexpr HWND SourceIdOf(HWND h)
{
    return h & kMaxSourceId;
}

}  // namespace platform
