#pragma once
// The program's walk of the window list, for the tests of GetWindow and GetWindowTextA, and the
// code page 936 bytes of the titles they use.

#include "platform/WinUser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct Line
{
    HWND window;
    std::string text;
};

// The program's loop. `before` runs after GetWindow has handed out h and before its title is
// read, where another client may act.
inline std::vector<Line> Walk(HWND start, const std::function<void(HWND)>& before = {})
{
    std::vector<Line> lines;
    std::set<HWND> seen;
    char buffer[255];
    for (HWND h = GetWindow(start, GW_HWNDFIRST); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
        if (!seen.insert(h).second) {
            ADD_FAILURE() << "window " << h << " handed out twice";
            break;
        }
        if (before)
            before(h);
        std::memset(buffer, 0x55, sizeof buffer);
        const int n = GetWindowTextA(h, buffer, 255);
        EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(n));
        if (n > 0)
            lines.push_back({h, std::string(buffer, static_cast<std::size_t>(n))});
    }
    return lines;
}

inline std::vector<std::string> Texts(const std::vector<Line>& lines)
{
    std::vector<std::string> texts;
    for (const Line& l : lines)
        texts.push_back(l.text);
    return texts;
}

inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Code page 936 bytes of a few characters.
inline const std::string kZhong = "\xD6\xD0";                              // 中
inline const std::string kZhongWen = "\xD6\xD0\xCE\xC4";                   // 中文
inline const std::string kZhongWenHanZi = kZhongWen + "\xBA\xBA\xD7\xD6";  // 中文汉字
