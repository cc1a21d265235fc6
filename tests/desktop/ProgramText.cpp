// One of the program's texts in UTF-8, as its window shows it, for the desktop tests, which
// look for those texts on the screen and would otherwise type them again.
//
//   ProgramText NAME   prints the text without a line end; NAME is a caption's name
//                       (Form1, Label1 ... Label4, l_stat, BnDemon, BnRefer, BnStati,
//                       DemoDone, WindowsHiddenMark, WindowsHidden), Memo1, the first
//                       text box's text, or WordPrefix, the start of every tooltip
#include "app/Captions.h"
#include "demos/WordAt.h"
#include "platform/Cp936.h"

#include <cstdio>
#include <string_view>

namespace {

struct Text
{
    std::string_view name;
    std::string_view bytes;  // code page 936
};

const Text kTexts[] = {
    {"Form1", caption::Form1},
    {"Label1", caption::Label1},
    {"Label2", caption::Label2},
    {"Label3", caption::Label3},
    {"Label4", caption::Label4},
    {"l_stat", caption::l_stat},
    {"BnDemon", caption::BnDemon},
    {"BnRefer", caption::BnRefer},
    {"BnStati", caption::BnStati},
    {"DemoDone", caption::DemoDone},
    {"Memo1", caption::Memo1},
    {"WordPrefix", demos::kWordPrefix},
    {"WindowsHiddenMark", caption::WindowsHiddenMark},
    {"WindowsHidden", caption::WindowsHidden},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        for (const Text& t : kTexts) {
            if (t.name == argv[1]) {
                const QByteArray utf8 = platform::FromAnsi(t.bytes).toUtf8();
                return std::fwrite(utf8.constData(), 1, utf8.size(), stdout) == static_cast<std::size_t>(utf8.size())
                    ? 0
                    : 1;
            }
        }
    }
    std::fprintf(stderr, "usage: ProgramText NAME, NAME one of:");
    for (const Text& t : kTexts)
        std::fprintf(stderr, " %.*s", static_cast<int>(t.name.size()), t.name.data());
    std::fputc('\n', stderr);
    return 2;
}
