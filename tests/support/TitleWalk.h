#pragma once
// The program's walk of the window list, for the tests of GetWindow and GetWindowTextA, a
// scripted desktop to walk, and the code page 936 bytes of the titles they use.

#include "platform/WinUser.h"
#include "platform/WindowSource.h"

#include "support/Texts.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What GetWindowTextA copies of h's title into a buffer of `size` bytes, once checked that
// the count it returns is where it put the terminator.
inline std::string WindowText(HWND h, int size = 255)
{
    std::vector<char> buffer(static_cast<std::size_t>(size), '\x55');
    const int n = GetWindowTextA(h, buffer.data(), size);
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    EXPECT_EQ(end - buffer.begin(), n) << "the count and the terminator of window " << h << "'s title";
    return std::string(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, size)));
}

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
    for (HWND h = GetWindow(start, GW_HWNDFIRST); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
        if (!seen.insert(h).second) {
            ADD_FAILURE() << "window " << h << " handed out twice";
            break;
        }
        if (before)
            before(h);
        std::string text = WindowText(h);
        if (!text.empty())
            lines.push_back({h, std::move(text)});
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

// The texts the walk lists for `window`, in the order listed.
inline std::vector<std::string> TextsOf(const std::vector<Line>& lines, HWND window)
{
    std::vector<std::string> texts;
    for (const Line& l : lines)
        if (l.window == window)
            texts.push_back(l.text);
    return texts;
}

// What the walk lists for a window of this title: the title once, or nothing.
inline std::vector<std::string> ListedAs(const std::optional<std::string>& title)
{
    return title ? std::vector<std::string> {*title} : std::vector<std::string> {};
}

// Our own windows among the lines, in the order listed.
inline std::vector<HWND> Among(const std::vector<Line>& lines, const std::set<HWND>& ours)
{
    std::vector<HWND> order;
    for (const Line& l : lines)
        if (ours.count(l.window))
            order.push_back(l.window);
    return order;
}

// A scripted desktop: its windows, topmost first, and their titles, which a test changes as
// it goes; it counts what the walk reads of it. A walk near 0 or near one of its windows lists
// them all.
class ScriptedSource : public platform::WindowSource
{
public:
    struct Window
    {
        HWND id;
        QString title;
    };

    explicit ScriptedSource(std::vector<Window> stack) : stack(std::move(stack)) { }

    std::unique_ptr<platform::WindowWalk> Walk(HWND near) override
    {
        ++treeReads;
        if (near != 0 && Find(near) == stack.end())
            return nullptr;
        std::vector<HWND> ids;
        for (const Window& w : stack)
            ids.push_back(w.id);
        return platform::WalkAskingTitles(*this, std::move(ids));
    }

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        std::vector<QString> titles;
        for (HWND id : ids) {
            ++titleReads[id];
            const auto it = Find(id);
            titles.push_back(it != stack.end() ? it->title : QString());
        }
        return titles;
    }

    std::vector<Window>::iterator Find(HWND id)
    {
        return std::find_if(stack.begin(), stack.end(), [id](const Window& w) { return w.id == id; });
    }
    void Remove(HWND id) { stack.erase(Find(id)); }
    void MoveTo(HWND id, std::size_t place)
    {
        const Window w = *Find(id);
        Remove(id);
        stack.insert(stack.begin() + static_cast<std::ptrdiff_t>(std::min(place, stack.size())), w);
    }

    std::vector<Window> stack;  // topmost first
    int treeReads = 0;
    std::map<HWND, int> titleReads;  // of each window
};

// Code page 936 bytes of a few characters.
inline const std::string kZhong = "\xD6\xD0";                              // 中
inline const std::string kZhongWen = "\xD6\xD0\xCE\xC4";                   // 中文
inline const std::string kZhongWenHanZi = kZhongWen + "\xBA\xBA\xD7\xD6";  // 中文汉字
