#include "platform/Cp936.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace platform {
namespace {

constexpr const char* kCodecName = "windows-936";

}  // namespace

bool Cp936Available()
{
    return QStringEncoder(kCodecName).isValid() && QStringDecoder(kCodecName).isValid();
}

QString FromAnsi(std::string_view ansi)
{
    QStringDecoder decoder(kCodecName);
    return decoder.decode(QByteArrayView(ansi.data(), static_cast<qsizetype>(ansi.size())));
}

std::string ToAnsi(QStringView text)
{
    // The converter asks for four bytes a UTF-16 unit, but code page 936 never needs more
    // than two, so convert in slices into a buffer of at most twice the text's length.
    constexpr qsizetype kSlice = 1 << 14;
    QStringEncoder encoder(kCodecName);
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    std::size_t used = 0;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype n = std::min(kSlice, text.size() - from);
        if (text[from + n - 1].isHighSurrogate() && from + n < text.size())
            ++n;  // keep a surrogate pair in one slice
        const QStringView slice = text.sliced(from, n);
        out.resize(used + static_cast<std::size_t>(encoder.requiredSpace(n)));
        used = static_cast<std::size_t>(encoder.appendToBuffer(out.data() + used, slice) - out.data());
        from += n;
    }
    out.resize(used);
    return out;
}

}  // namespace platform
