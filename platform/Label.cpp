#include "platform/Label.h"

#include "platform/Cp936.h"

#include <QFontMetrics>

#include <limits>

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
    AdjustBounds();
}

void TLabel::SetColor(const TColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

void TLabel::SetFontColor(const TColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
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
