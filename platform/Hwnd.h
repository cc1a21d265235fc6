#pragma once
// A window's handle: an X window id; 0 means none.

#include <cstdint>

using HWND = std::uint32_t;
