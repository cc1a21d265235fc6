#pragma once
// How the tests show byte strings and Qt values in failure messages.

#include <QRect>
#include <QString>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

// "B5 A5" for the bytes B5 A5, so that a failure shows which byte differs.
inline std::string Hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(c));
        if (!out.empty())
            out += ' ';
        out += byte;
    }
    return out;
}

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Rectangles as x, y, width × height.
inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
