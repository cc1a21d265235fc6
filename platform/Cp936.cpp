#include "platform/Cp936.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

constexpr const char* kCodecName = "windows-936";

// Opening a converter costs more than converting a short title, so each thread keeps one
// of each, reset before use.
QStringEncoder& Encoder()
{
    thread_local QStringEncoder encoder(kCodecName);
    encoder.resetState();
    return encoder;
}

QStringDecoder& Decoder()
{
    thread_local QStringDecoder decoder(kCodecName);
    decoder.resetState();
    return decoder;
}

// Code page 936 holds ASCII as it is, so ASCII text needs no converter: most titles and
// names are ASCII, and a program that meets no other text never loads the encoding tables.
bool IsAscii(std::string_view bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool IsAscii(QStringView text)
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

constexpr qsizetype kSlice = 1 << 14;

// Appends the code page 936 form of `text` to `out`. The converter asks for four bytes a
// UTF-16 unit although code page 936 never needs more than two, so it converts in slices
// to keep the buffer near its final size. Given `marks`, notes the start of a slice that
// lies a slice or more after the last mark, `text` standing at `base` in the whole text.
void AppendAnsi(QStringEncoder& encoder, std::string& out, QStringView text, std::vector<AnsiMark>* marks = nullptr,
                qsizetype base = 0, std::size_t offsetBase = 0)
{
    std::size_t used = out.size();
    for (qsizetype from = 0; from < text.size();) {
        if (marks && base + from - marks->back().position >= kSlice)
            marks->push_back({base + from, offsetBase + used});
        qsizetype n = std::min(kSlice, text.size() - from);
        if (text[from + n - 1].isHighSurrogate() && from + n < text.size())
            ++n;  // keep a surrogate pair in one slice
        const QStringView slice = text.sliced(from, n);
        if (IsAscii(slice)) {
            out.resize(used + static_cast<std::size_t>(n));
            std::transform(slice.begin(), slice.end(), out.begin() + static_cast<std::ptrdiff_t>(used),
                           [](QChar c) { return static_cast<char>(c.unicode()); });
            used += static_cast<std::size_t>(n);
        } else {
            out.resize(used + static_cast<std::size_t>(encoder.requiredSpace(n)));
            char* end = encoder.appendToBuffer(out.data() + used, slice);
            used = static_cast<std::size_t>(end - out.data());
        }
        from += n;
    }
    out.resize(used);
    if (text.isEmpty() || !text.back().isHighSurrogate())
        return;
    // The converter holds back a final high surrogate, waiting for its low half; a NUL
    // makes it give that up as "?", and the NUL itself is dropped again.
    out.resize(used + static_cast<std::size_t>(encoder.requiredSpace(1)));
    char* end = encoder.appendToBuffer(out.data() + used, QStringView(u"\0", 1));
    out.resize(static_cast<std::size_t>(end - out.data()) - 1);
}

// `text` standing at `base` in the whole text and its form at `offsetBase` in the whole form.
std::string AnsiLines(QStringView text, std::vector<AnsiMark>* marks, qsizetype base = 0, std::size_t offsetBase = 0)
{
    QStringEncoder& encoder = Encoder();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype from = 0;;) {
        const qsizetype to = text.indexOf(QChar::ParagraphSeparator, from);
        AppendAnsi(encoder, out, text.sliced(from, (to < 0 ? text.size() : to) - from), marks, base + from, offsetBase);
        if (to < 0)
            break;
        out += "\r\n";
        from = to + 1;
    }
    return out;
}

}  // namespace

bool Cp936Available()
{
    return Encoder().isValid() && Decoder().isValid();
}

QString FromAnsi(std::string_view ansi)
{
    if (IsAscii(ansi))
        return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    QStringDecoder& decoder = Decoder();
    QString text = decoder.decode(QByteArrayView(ansi.data(), static_cast<qsizetype>(ansi.size())));
    // A lead byte at the very end stays inside the converter, waiting for its trail byte;
    // a NUL, which is never a trail byte, brings it out as U+FFFD. Only a byte in the lead
    // range can be one.
    if (IsLeadByte(ansi.back())) {
        text += decoder.decode(QByteArrayView("", 1));
        text.chop(1);
    }
    return text;
}

QString TitleFromAnsi(std::string_view text)
{
    return FromAnsi(CutAt(text, kMaxTitleBytes));
}

std::string ToAnsi(QStringView text)
{
    QStringEncoder& encoder = Encoder();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    AppendAnsi(encoder, out, text);
    return out;
}

std::vector<std::string> ToAnsiEach(std::span<const QString> texts)
{
    // One conversion of the texts joined by NULs, split again at the NULs: a NUL is never
    // part of a double-byte character, and it makes the converter give up what it holds
    // back at a text's end.
    QString joined;
    qsizetype size = 0;
    for (const QString& t : texts)
        size += t.size() + 1;
    joined.reserve(size);
    for (const QString& t : texts)
        (joined += t) += QChar(u'\0');
    const std::string all = ToAnsi(joined);
    std::vector<std::string> each;
    each.reserve(texts.size());
    for (std::size_t from = 0, nul; (nul = all.find('\0', from)) != std::string::npos; from = nul + 1)
        each.emplace_back(all, from, nul - from);
    if (each.size() == texts.size())
        return each;
    each.clear();  // a text with a NUL of its own
    for (const QString& t : texts)
        each.push_back(ToAnsi(t));
    return each;
}

std::string ToAnsiLines(QStringView text)
{
    return AnsiLines(text, nullptr);
}

std::string ToAnsiLines(QStringView text, std::vector<AnsiMark>& marks)
{
    marks.assign({{0, 0}});
    return AnsiLines(text, &marks);
}

void ReplaceAnsiLines(std::string& ansi, std::vector<AnsiMark>& marks, const AnsiEdit& edit,
                      const std::function<QString(qsizetype, qsizetype)>& textOf)
{
    const qsizetype oldChangedTo = edit.oldLength - edit.keptAtEnd;
    // From the last mark before the change to the first after it, both where the text is as it
    // was on either side, so that neither now falls inside a surrogate pair.
    const auto after = std::upper_bound(marks.begin(), marks.end(), oldChangedTo,
                                        [](qsizetype at, const AnsiMark& m) { return at < m.position; });
    auto before = std::lower_bound(marks.begin(), after, edit.keptAtStart,
                                   [](const AnsiMark& m, qsizetype at) { return m.position < at; });
    if (before != marks.begin())
        --before;
    const AnsiMark from = *before;
    const qsizetype grown = edit.newLength - edit.oldLength;
    const qsizetype to = after == marks.end() ? edit.newLength : after->position + grown;
    const std::size_t oldOffsetTo = after == marks.end() ? ansi.size() : after->offset;

    std::vector<AnsiMark> inside {from};
    const std::string changed = AnsiLines(textOf(from.position, to), &inside, from.position, from.offset);
    const auto bytesGrown
        = static_cast<std::ptrdiff_t>(changed.size()) - static_cast<std::ptrdiff_t>(oldOffsetTo - from.offset);
    for (auto m = after; m != marks.end(); ++m) {
        m->position += grown;
        m->offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m->offset) + bytesGrown);
    }
    const auto at = marks.erase(before + 1, after);
    marks.insert(at, inside.begin() + 1, inside.end());
    ansi.replace(from.offset, oldOffsetTo - from.offset, changed);
}

}  // namespace platform
