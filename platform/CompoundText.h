#pragma once
// COMPOUND_TEXT, the ISO 2022 encoding in which old Xlib clients write WM_NAME.

#include <QString>

#include <string>
#include <string_view>

namespace platform {

// Decodes COMPOUND_TEXT: ISO 2022 with ASCII in GL and Latin-1 in GR to start with, the 94, 96
// and 94 x 94 character sets that X names, extended segments in the encodings that clients use
// for Chinese, Cyrillic and Unicode, and UTF-8 between ESC % G and ESC % @. A character of an
// unknown set and a broken double-byte pair become U+FFFD, and so does a whole extended
// segment of an unknown encoding; tab, newline and space stay, the other controls, the marks
// of text direction and unknown escape sequences go. The decoding is our own: libX11's
// Xutf8TextPropertyToTextList leaves unknown escape sequences and controls in the text and
// drops the GB18030, KOI8, cp1251 and UTF-8 segments, in a UTF-8 locale.
QString DecodeCompoundText(std::string_view bytes);

// Whether `text` is an ICCCM STRING: Latin-1's graphic characters, tab and newline.
bool IsLatin1String(const QString& text);

// Encodes `text` as COMPOUND_TEXT for clients that read WM_NAME with Xlib in any locale: ASCII
// and Latin-1, then GB 2312 in GR, and UTF-8 between ESC % G and ESC % @ for what none of them
// holds. Xlib reads that UTF-8 in every locale, where it drops extended segments named
// iso10646-1 or utf-8. Controls other than tab and newline are left out: COMPOUND_TEXT has no
// room for them.
std::string EncodeCompoundText(const QString& text);

}  // namespace platform
