#pragma once
// The program's command line: the options it reads itself among Qt's, its help text, and the
// one line on standard error by which it says why it cannot go on.

#include <QString>

namespace platform {

// The options of the command line that the program itself looks at.
struct CommandLine
{
    bool help = false;
    bool version = false;
    const char* display = nullptr;   // -display NAME
    const char* platform = nullptr;  // -platform NAME
};

// Reads them as Qt does: the value of one of Qt's own options is no option itself.
CommandLine ReadCommandLine(int argc, char** argv);

// Writes the text that --help asks for on standard output.
void PrintHelp();

// Writes "uidemos: " and `line` on standard error.
void PrintError(const QString& line);

}  // namespace platform
