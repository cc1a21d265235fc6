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

// The cases of a table test that have a `name` print as it. GoogleTest finds a PrintTo
// through the namespace of the case's type, so a file whose cases live in an unnamed
// namespace brings this one in there with `using ::PrintTo;`.
template <class Case>
requires requires(const Case& c)
{
    std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The name of each case of such a table, for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };
