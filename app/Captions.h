#pragma once
// The window's captions and messages, as code page 936 byte strings.

namespace caption {

extern const char Form1[];
extern const char Label1[];
extern const char Label2[];
extern const char Label3[];
extern const char Label4[];
extern const char l_stat[];
extern const char BnDemon[];
extern const char BnRefer[];
extern const char BnStati[];
extern const char Memo1[];
extern const char DemoDone[];
// After 查阅 on a desktop that lists its windows to no program: a mark short enough for the
// status bar's first panel, and the whole sentence as its hint.
extern const char WindowsHiddenMark[];
extern const char WindowsHidden[];

}  // namespace caption
