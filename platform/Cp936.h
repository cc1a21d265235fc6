#pragma once
// Code page 936 ("ANSI") text and its conversion to and from Qt's UTF-16 strings.
// Every text the program's own routines handle is a code page 936 byte string; this is
// the one place where such text meets QString.

#include "demos/Cp936Bytes.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Which bytes make a character, and where a text may be cut.
using cp936::CharSize;
using cp936::CutAt;
using cp936::IsLeadByte;

// The most bytes of code page 936 that a window title, or any other text the program hands
// the window system as a property, holds: far below the smallest request an X server must
// take, whatever the text becomes in UTF-8 or compound text.
constexpr std::size_t kMaxTitleBytes = 512;

// FromAnsi of `text` cut to kMaxTitleBytes, for a window's title.
QString TitleFromAnsi(std::string_view text);

// True when the windows-936 converter exists in this Qt build.
bool Cp936Available();

// Decodes code page 936 bytes. A byte sequence the code page does not define becomes
// U+FFFD.
QString FromAnsi(std::string_view ansi);

// Encodes to code page 936. A character the code page cannot hold becomes one "?" (0x3F),
// as an ANSI text box would store it.
std::string ToAnsi(QStringView text);

// ToAnsi of each of `texts`, which costs far less than one call a text when they are many
// and short.
std::vector<std::string> ToAnsiEach(std::span<const QString> texts);

// The same for the raw text of a text document, whose lines are separated by U+2029: each
// separator becomes CR LF.
std::string ToAnsiLines(QStringView text);

// A place in a text and in its code page 936 form: `position` UTF-16 units in, `offset`
// bytes in.
struct AnsiMark
{
    qsizetype position;
    std::size_t offset;
};

// ToAnsiLines that also notes in `marks` the text's start and places at most a few ten
// thousand units apart, none inside a surrogate pair, so that the offset of any place can
// be had by converting from the mark before it.
std::string ToAnsiLines(QStringView text, std::vector<AnsiMark>& marks);

// An edit of a text: its length before and after, and how much of its start and of its end
// are as they were.
struct AnsiEdit
{
    qsizetype oldLength;
    qsizetype newLength;
    qsizetype keptAtStart;
    qsizetype keptAtEnd;
};

// Brings `ansi` and `marks`, ToAnsiLines of a text, up to date with the text after `edit`,
// converting only the text near the change: `textOf(from, to)` gives the units from `from`
// to `to` of the text after the edit.
void ReplaceAnsiLines(std::string& ansi, std::vector<AnsiMark>& marks, const AnsiEdit& edit,
                      const std::function<QString(qsizetype, qsizetype)>& textOf);

}  // namespace platform
