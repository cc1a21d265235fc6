#pragma once
// The window's layout, as a form file holds it: where the window opens, its caption and font,
// and each control's kind, name, bounds, caption and colours, in the order the form lists
// them. TForm1 is built from it, and the tests hold the live window against it.

#include "app/Captions.h"
#include "platform/Types.h"

#include <string_view>

namespace layout {

enum class Kind { Label, Button, Memo, StatusBar };

struct Bounds
{
    int left;
    int top;
    int width;
    int height;
};

struct Window
{
    const char* name;
    Bounds bounds;  // left and top of the frame on the screen, width and height of the client area
    const char* caption;
    // The family that stands in for the original's "MS Sans Serif": each further one would
    // cost a search through all installed fonts at start-up, and where this one is missing,
    // fontconfig's own substitutes stand in for it.
    const char* fontName;
    int fontHeight;  // pixels
};

struct Control
{
    Kind kind;
    const char* name;
    Bounds bounds;                      // in the window's client area
    const char* caption;                // a text box's text
    const TColor* color = nullptr;      // a label's background; null: the window's
    const TColor* fontColor = nullptr;  // null: the window's
    bool wordWrap = false;
};

inline constexpr Window kForm1 {"Form1", {172, 123, 536, 341}, caption::Form1, "WenQuanYi Micro Hei", 11};

inline constexpr Control kControls[] = {
    {Kind::Label, "Label2", {448, 32, 57, 26}, caption::Label2, &clMoneyGreen, nullptr, true},
    {Kind::Label, "Label1", {48, 32, 96, 26}, caption::Label1, &clSkyBlue, nullptr, true},
    {Kind::Label, "Label3", {248, 40, 81, 26}, caption::Label3, &clAqua, nullptr, true},
    {Kind::Label, "Label4", {56, 216, 73, 17}, caption::Label4, &clYellow, nullptr, false},
    {Kind::Label, "l_stat", {416, 240, 81, 41}, caption::l_stat, nullptr, &clBlue, true},
    {Kind::Button, "BnDemon", {448, 80, 73, 25}, caption::BnDemon},
    {Kind::StatusBar, "StatusBar1", {0, 322, 536, 19}, ""},
    {Kind::Memo, "Memo1", {48, 80, 185, 89}, caption::Memo1},
    {Kind::Memo, "Memo2", {248, 80, 185, 89}, ""},
    {Kind::Button, "BnRefer", {296, 176, 65, 25}, caption::BnRefer},
    {Kind::Memo, "Memo3", {48, 240, 257, 65}, ""},
    {Kind::Button, "BnStati", {328, 240, 65, 25}, caption::BnStati},
};

// The control called `name`. It is found while the program compiles, and a name the layout
// lacks stops the compiler there.
consteval const Control& Of(std::string_view name)
{
    for (const Control& control : kControls)
        if (name == control.name)
            return control;
    throw "no control of that name in the layout";
}

}  // namespace layout
