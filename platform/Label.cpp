#include "platform/Label.h"

#include "platform/Cp936.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines
// define them; 4.5 is their least for text of this size. A colour of our own making aims
// higher: smoothed thin strokes hardly ever show their full colour on the screen.
constexpr double kReadableContrast = 4.5;
constexpr double kMadeContrast = 5.5;

double Luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Black or white, whichever stands out more on `background`.
QColor Opposite(const QColor& background)
{
    return Contrast(Qt::black, background) >= Contrast(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
}

// `wanted` where it can be read on `background`; otherwise the least step from it towards
// black or white that can, so that a colour keeps its hue.
QColor Readable(const QColor& wanted, const QColor& background)
{
    if (Contrast(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor end = Opposite(background);
    constexpr int kSteps = 32;
    const auto towards = [](int from, int to, int step) { return from + (to - from) * step / kSteps; };
    for (int step = 1; step < kSteps; ++step) {
        const QColor mixed(towards(wanted.red(), end.red(), step), towards(wanted.green(), end.green(), step),
                           towards(wanted.blue(), end.blue(), step));
        if (Contrast(mixed, background) >= kMadeContrast)
            return mixed;
    }
    return end;
}

}  // namespace

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(std::string_view caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    setText(platform::FromAnsi(caption_));
    ShowCaptionAsName();
    AdjustBounds();
}

void TLabel::SetFocusControl(QWidget* control)
{
    focusControl_ = control;
    setBuddy(control);
    ShowCaptionAsName();
}

void TLabel::ShowCaptionAsName()
{
    const QString name = text().trimmed();
    setAccessibleName(name);
    if (focusControl_)
        focusControl_->setAccessibleName(name);
}

void TLabel::SetColor(const TColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    ShowTextReadably();
}

void TLabel::SetFontColor(const TColor& color)
{
    fontColor_ = color;
    ShowTextReadably();
}

void TLabel::ShowTextReadably()
{
    const QColor background = palette().color(QPalette::Window);
    QColor text;
    if (fontColor_) {
        text = Readable(*fontColor_, background);
    } else {
        // The system's text colour, unless it disappears on the label's own background.
        const QColor system
            = (parentWidget() ? parentWidget()->palette() : QApplication::palette(this)).color(QPalette::WindowText);
        text = Contrast(system, background) >= kReadableContrast ? system : Opposite(background);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
}

void TLabel::SetWordWrap(bool wrap)
{
    setWordWrap(wrap);
}

void TLabel::AdjustBounds()
{
    constexpr int kUnbounded = std::numeric_limits<int>::max() / 4;
    // An empty caption still measures one line high.
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect bounds
        = fontMetrics().boundingRect(QRect(0, 0, wordWrap() ? width() : kUnbounded, kUnbounded), flags, shown);
    resize(bounds.width(), bounds.height());
}
