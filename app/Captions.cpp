// Compiled with code page 936 as the execution character set, so these readable literals
// are the program's own byte strings. It includes no other header on purpose: library
// headers hold literals that code page 936 cannot represent.
#include "app/Captions.h"

namespace caption {

const char Form1[] = "读取鼠标所在位置单词";
const char Label1[] = "    读取鼠标所在位置单词：";
const char Label2[] = "   动态添加进度条：";
const char Label3[] = "   查阅可视窗口标题：";
const char Label4[] = "字数统计：";
const char l_stat[] = "显示统计:";
const char BnDemon[] = "演示操作";
const char BnRefer[] = "查阅";
const char BnStati[] = "统计";
const char Memo1[] = "After all he is only a child.\r\n"
                     "What can I do for you?\r\n"
                     "Or rather, do you need any help?\r\n";
const char DemoDone[] = "演示操作已经完成!";
const char WindowsHiddenMark[] = "列表不全";
const char WindowsHidden[] = "此桌面不允许程序列出它的窗口：列表中只有本程序自己的窗口和 X 服务器上的窗口。";

}  // namespace caption
