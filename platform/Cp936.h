#pragma once
// Code page 936 ("ANSI") text and its conversion to and from Qt's UTF-16 strings.
// Every text the program's own routines handle is a code page 936 byte string; this is
// the one place where such text meets QString.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace platform {

// True when the windows-936 converter exists in this Qt build.
bool Cp936Available();

// Decodes code page 936 bytes. A byte sequence the code page does not define becomes
// U+FFFD.
QString FromAnsi(std::string_view ansi);

// Encodes to code page 936. A character the code page cannot hold becomes one "?" (0x3F),
// as an ANSI text box would store it.
std::string ToAnsi(QStringView text);

// The same for the raw text of a text document, whose lines are separated by U+2029: each
// separator becomes CR LF.
std::string ToAnsiLines(QStringView text);

}  // namespace platform
