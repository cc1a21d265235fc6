#pragma once
// Our stand-in for the two user32 calls that walk the desktop's top-level windows, over the
// X server.
//
//     HWND h = GetWindow(Form1->Handle(), GW_HWNDFIRST);
//     while (h != 0) {
//         char buf[255];
//         if (GetWindowTextA(h, buf, 255) > 0) ...;
//         h = GetWindow(h, GW_HWNDNEXT);
//     }
//
// Where the calls learn about windows: platform/WindowSource.h.

#include "platform/Hwnd.h"

inline constexpr unsigned GW_HWNDFIRST = 0;
inline constexpr unsigned GW_HWNDNEXT = 2;

// GW_HWNDFIRST: the topmost of the top-level windows of h's screen. GW_HWNDNEXT: the window
// below h. 0 when there is none, when h is 0 and for any other cmd.
HWND GetWindow(HWND h, unsigned cmd);

// Copies h's title into buffer as code page 936, zero-terminated and cut to at most size - 1
// bytes without splitting a double-byte character, and returns the number of bytes copied:
// 0 for an empty title, a window that is gone, a null buffer or size < 1.
int GetWindowTextA(HWND h, char* buffer, int size);
