/*
 * Converts between Qt strings and COMPOUND_TEXT bytes. Decoding walks the bytes once: escape
 * sequences change which character set the lower and the upper half of the byte range stand for,
 * and a graphic byte is read through the set in force for its half. Bytes that need a Qt converter
 * wait in a run, so whatever else adds to the output must flush that run first to keep the order.
 * Encoding goes by code point and writes an escape sequence where the set has to change.
 */
#include "platform/CompoundText.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace platform {
namespace {

enum class Kind : std::uint8_t { Unknown, Ascii, JisRoman, JisKatakana, Latin1, Single, Double, Jis0212 };

// A default one stands for an unknown set. The Set functions return it for a final byte they do
// not list, and Graphic then gives U+FFFD for each byte.
struct Charset
{
    Kind kind = Kind::Unknown;
    const char* codec = nullptr;  // for Single, Double and Jis0212
};

Charset Set94(char final)
{
    switch (final) {
    case 'B': return {Kind::Ascii};
    case 'J': return {Kind::JisRoman};
    case 'I': return {Kind::JisKatakana};
    default: return {};
    }
}

Charset Set96(char final)
{
    // The upper half of each of these encodings is the 96-character set itself, so a byte with its
    // high bit set can go to the codec as it is.
    static constexpr struct
    {
        char final;
        const char* codec;
    } kRightHalves[] = {
        {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'L', "ISO-8859-5"},  {'G', "ISO-8859-6"},
        {'F', "ISO-8859-7"},  {'H', "ISO-8859-8"},  {'M', "ISO-8859-9"},  {'V', "ISO-8859-10"}, {'T', "TIS-620"},
        {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"},
    };
    // Latin-1 needs no converter, since its bytes equal the code points.
    if (final == 'A')
        return {Kind::Latin1};
    for (const auto& r : kRightHalves)
        if (r.final == final)
            return {Kind::Single, r.codec};
    return {};
}

Charset Set94x2(char final)
{
    switch (final) {
    case 'A': return {Kind::Double, "GB2312"};  // EUC-CN is GB 2312 with both high bits set
    // Both finals are read through EUC-JP, which holds JIS X 0208 with both high bits set.
    case '@':
    case 'B': return {Kind::Double, "EUC-JP"};
    case 'C': return {Kind::Double, "EUC-KR"};
    // A kind of its own although the codec is the same: Graphic must put 0x8F before each pair.
    case 'D': return {Kind::Jis0212, "EUC-JP"};
    default: return {};
    }
}

const char* ExtendedSegmentCodec(std::string_view name)
{
    static constexpr struct
    {
        const char* name;
        const char* codec;
    } kNames[] = {
        {"big5-0", "Big5"},
        {"big5hkscs-0", "Big5-HKSCS"},
        {"gbk-0", "GBK"},
        {"gb18030-0", "GB18030"},
        {"koi8-r", "KOI8-R"},
        {"koi8-u", "KOI8-U"},
        {"microsoft-cp1251", "windows-1251"},
        {"iso10646-1", "UTF-8"},
        {"utf-8", "UTF-8"},
    };
    // The table is in lower case, so the name's case does not matter: BIG5-0 finds big5-0.
    const QByteArray lower = QByteArray(name.data(), static_cast<qsizetype>(name.size())).toLower();
    for (const auto& n : kNames)
        if (lower == n.name)
            return n.codec;
    return nullptr;
}

// Good for one Decode, which leaves i_ at the end of the input. The bytes behind in_ are not
// copied and must outlive the object.
class CompoundTextDecoder
{
public:
    explicit CompoundTextDecoder(std::string_view in) : in_(in) { }

    QString Decode()
    {
        while (i_ < in_.size()) {
            const auto b = static_cast<unsigned char>(in_[i_]);
            // ESC and CSI lie within the range of dropped controls below, so they must be tested
            // first.
            if (b == 0x1B) {
                Escape();
            } else if (b == 0x9B) {
                SkipControlSequence();
            } else if (b == '\t' || b == '\n' || b == ' ') {
                Put(QChar(char16_t(b)));
                ++i_;
            } else if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
                ++i_;  // the other controls carry no text
            } else {
                Graphic(b < 0x80 ? gl_ : gr_);
            }
        }
        // No later character flushes the last run.
        Flush();
        return out_;
    }

private:
    void Escape()
    {
        std::size_t j = i_ + 1;
        std::string inter;
        // The intermediate bytes tell the half and the type of set, the final byte which set: ESC
        // $ ) A gives "$)" and 'A', which puts GB 2312 in the upper half.
        while (j < in_.size() && in_[j] >= 0x20 && in_[j] <= 0x2F)
            inter += in_[j++];
        if (j >= in_.size()) {
            i_ = j;
            return;
        }
        const char final = in_[j];
        if (final < 0x30 || final > 0x7E) {
            i_ = j;  // not an escape sequence: go on with the byte that broke it
            return;
        }
        // The segment readers below start at i_, so it must be past the sequence by now. A
        // sequence that no branch matches is thereby dropped.
        i_ = j + 1;
        // The 96-character sets go to the upper half only, so gl_ never holds Latin1 or Single.
        // ESC $ with @, A or B is a short form of ESC $ (.
        if (inter == "(")
            gl_ = Set94(final);
        else if (inter == ")")
            gr_ = Set94(final);
        else if (inter == "-")
            gr_ = Set96(final);
        else if (inter == "$(" || (inter == "$" && (final == '@' || final == 'A' || final == 'B')))
            gl_ = Set94x2(final);
        else if (inter == "$)")
            gr_ = Set94x2(final);
        else if (inter == "%/" && final >= '0' && final <= '4')
            ExtendedSegment();
        else if (inter == "%" && final == 'G')
            Utf8Segment();
    }

    // ESC % / F M L name STX text: M and L give the length of name, STX and text.
    void ExtendedSegment()
    {
        if (in_.size() - i_ < 2)
            return void(i_ = in_.size());
        const auto m = static_cast<unsigned char>(in_[i_]);
        const auto l = static_cast<unsigned char>(in_[i_ + 1]);
        // Without the high bits these are no length bytes; they stay unread and decode as ordinary
        // text.
        if (m < 0x80 || l < 0x80)
            return;
        i_ += 2;
        // Each byte gives seven bits: 0x81 and 0x85 make 1 * 128 + 5 = 133. A length past the end
        // of the input is cut to what is left.
        const std::size_t length = std::min<std::size_t>((m - 0x80) * 128u + (l - 0x80), in_.size() - i_);
        const std::string_view segment = in_.substr(i_, length);
        // Done before the checks below, so that decoding goes on after the segment whichever way
        // they return.
        i_ += length;
        const std::size_t stx = segment.find('\x02');
        if (stx == std::string_view::npos)
            return;
        const std::string_view text = segment.substr(stx + 1);
        if (text.empty())
            return;
        if (const char* codec = ExtendedSegmentCodec(segment.substr(0, stx))) {
            Flush();
            QStringDecoder decoder(codec);
            out_ += decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        } else {
            Put(QChar::ReplacementCharacter);
        }
    }

    // ESC % G switches to UTF-8 until ESC % @.
    void Utf8Segment()
    {
        std::size_t end = in_.find("\x1B%@", i_);
        if (end == std::string_view::npos)
            end = in_.size();
        Flush();
        out_ += QString::fromUtf8(in_.data() + i_, static_cast<qsizetype>(end - i_));
        // Steps over the three bytes of ESC % @, or stays at the end where that is missing. The
        // sets in force before the segment still hold after it.
        i_ = std::min(end + 3, in_.size());
    }

    // CSI 1 ], CSI 2 ] and CSI ] mark the direction of the text, which a title line ignores.
    void SkipControlSequence()
    {
        ++i_;
        while (i_ < in_.size() && in_[i_] >= 0x30 && in_[i_] <= 0x3F)
            ++i_;
        while (i_ < in_.size() && in_[i_] >= 0x20 && in_[i_] <= 0x2F)
            ++i_;
        if (i_ < in_.size() && in_[i_] >= 0x40 && in_[i_] <= 0x7E)
            ++i_;
    }

    // Reads one character at i_. Checks use the low seven bits, so a 94-character set reads the
    // same from either half.
    void Graphic(const Charset& set)
    {
        const auto b = static_cast<unsigned char>(in_[i_]);
        const unsigned v = b & 0x7Fu;
        const bool graphic94 = v >= 0x21 && v <= 0x7E;
        ++i_;
        switch (set.kind) {
        case Kind::Ascii: return Put(graphic94 ? QChar(v) : QChar(QChar::ReplacementCharacter));
        case Kind::JisRoman:
            return Put(!graphic94      ? QChar(QChar::ReplacementCharacter)
                           : v == 0x5C ? QChar(0x00A5)
                           : v == 0x7E ? QChar(0x203E)
                                       : QChar(v));
        case Kind::JisKatakana:
            // 0x31 gives 0xFF61 + 0x10 = U+FF71.
            return Put(v >= 0x21 && v <= 0x5F ? QChar(0xFF61 + v - 0x21) : QChar(QChar::ReplacementCharacter));
        // No graphic94 test here or for Single: a 96-character set also uses 0xA0 and 0xFF.
        case Kind::Latin1: return Put(QChar(b | 0x80u));
        case Kind::Single: return Coded(set.codec, {static_cast<char>(b | 0x80u)});
        case Kind::Double:
        case Kind::Jis0212: {
            // Both bytes must be graphic and come from the same half. Otherwise only the first is
            // replaced and the second is read afresh, so a newline or ESC after half a character
            // keeps its effect.
            const bool paired = graphic94 && i_ < in_.size() && ((static_cast<unsigned char>(in_[i_]) ^ b) & 0x80u) == 0
                && (in_[i_] & 0x7F) >= 0x21 && (in_[i_] & 0x7F) <= 0x7E;
            if (!paired)
                return Put(QChar::ReplacementCharacter);
            // With GB 2312 in the lower half, 0x30 0x21 becomes 0xB0 0xA1, which is U+554A.
            const char second = static_cast<char>(in_[i_++] | 0x80);
            if (set.kind == Kind::Jis0212)
                return Coded(set.codec, {'\x8F', static_cast<char>(b | 0x80u), second});
            return Coded(set.codec, {static_cast<char>(b | 0x80u), second});
        }
        case Kind::Unknown: return Put(QChar::ReplacementCharacter);
        }
    }

    void Put(QChar c)
    {
        Flush();
        out_ += c;
    }

    // Bytes for a converter are gathered into runs, one conversion a run.
    void Coded(const char* codec, std::initializer_list<char> bytes)
    {
        // JIS X 0208 and JIS X 0212 both name EUC-JP, so they can share a run.
        if (runCodec_ && std::strcmp(runCodec_, codec) != 0)
            Flush();
        runCodec_ = codec;
        for (char c : bytes)
            run_ += c;
    }

    void Flush()
    {
        if (run_.isEmpty())
            return;
        QStringDecoder decoder(runCodec_);
        // Where Qt lacks the converter, each byte of the run becomes a U+FFFD, two for a
        // double-byte character.
        out_ += decoder.isValid() ? decoder.decode(run_) : QString(run_.size(), QChar::ReplacementCharacter);
        run_.clear();
        runCodec_ = nullptr;
    }

    std::string_view in_;
    std::size_t i_ = 0;
    QString out_;
    Charset gl_ {Kind::Ascii};
    Charset gr_ {Kind::Latin1};
    const char* runCodec_ = nullptr;
    QByteArray run_;
};

// The GB 2312 pair of `c` with both high bits set, or an empty string where GB 2312 has no
// such character. Code page 936 holds GB 2312 at those bytes; the pair must also read back
// as `c`, since the two tables part on a few symbols and code page 936 adds characters there.
std::string Gb2312Pair(char32_t c)
{
    thread_local QStringEncoder encoder("windows-936", QStringConverter::Flag::Stateless);
    thread_local QStringDecoder decoder("GB2312", QStringConverter::Flag::Stateless);
    const QString one = QString::fromUcs4(&c, 1);
    const QByteArray pair = encoder.encode(one);
    const auto inRange
        = [](char b) { return static_cast<unsigned char>(b) >= 0xA1 && static_cast<unsigned char>(b) <= 0xFE; };
    // Code page 936 also has pairs outside 0xA1 to 0xFE, which GB 2312 does not. U+4E2D passes as
    // 0xD6 0xD0.
    if (pair.size() != 2 || !inRange(pair[0]) || !inRange(pair[1]) || QString(decoder.decode(pair)) != one)
        return {};
    return pair.toStdString();
}

}  // namespace

// An empty text passes.
bool IsLatin1String(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == '\t' || u == '\n' || (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
    });
}

std::string EncodeCompoundText(const QString& text)
{
    // GL holds ASCII throughout; GR starts with Latin-1.
    bool grIsGb2312 = false;
    std::string out;
    std::string utf8;  // a run of characters that no set here holds
    const auto endUtf8 = [&] {
        if (utf8.empty())
            return;
        out += "\x1B%G";
        out += utf8;
        out += "\x1B%@";
        utf8.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
            endUtf8();
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            // A dropped control leaves a pending UTF-8 run open.
            continue;
        } else if (c <= 0xFF) {
            endUtf8();
            // GR keeps its set until changed: U+00E9 U+4E2D U+00E9 gives E9, ESC $ ) A, D6 D0, ESC
            // - A, E9.
            if (grIsGb2312)
                out += "\x1B-A";
            grIsGb2312 = false;
            out += static_cast<char>(c);
        } else if (const std::string pair = Gb2312Pair(c); !pair.empty()) {
            endUtf8();
            if (!grIsGb2312)
                out += "\x1B$)A";
            grIsGb2312 = true;
            out += pair;
        } else {
            utf8 += QString::fromUcs4(&c, 1).toStdString();
        }
    }
    endUtf8();
    return out;
}

QString DecodeCompoundText(std::string_view bytes)
{
    return CompoundTextDecoder(bytes).Decode();
}

}  // namespace platform
