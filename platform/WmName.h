#pragma once
// WM_NAME of the program's windows as older window managers, taskbars and xdotool read it.

namespace platform {

// From now on, each top-level window of the program on X carries its title in WM_NAME as a
// Latin-1 STRING where the title fits one, else as COMPOUND_TEXT (EncodeCompoundText), at its
// making and at every change of its title. Qt writes WM_NAME through Xlib in the encoding of
// the locale, which is mojibake in the C locale and in the GB18030 and GBK ones. _NET_WM_NAME
// stays as Qt writes it. Does nothing on other platforms.
void WriteWmNames();

}  // namespace platform
