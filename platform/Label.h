#pragma once
// A label that paints its background and sizes itself to its caption whenever the
// caption changes. Its text stays readable on its background: where the system's text
// colour or the label's own would not stand out enough (as light text on a fixed light
// background under a dark theme), it shows black or white, or its own colour made
// lighter or darker.

#include "platform/Control.h"
#include "platform/Types.h"

#include <QLabel>
#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

class TLabel : public TControl<QLabel>
{
public:
    explicit TLabel(QWidget* parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view caption);

    void SetColor(const TColor& color);
    void SetFontColor(const TColor& color);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool wrap);

    // The control this label names: a screen reader calls it by the caption, without the
    // spaces around it.
    void SetFocusControl(QWidget* control);

private:
    // Without word wrap the label takes the caption's one line; with it, the caption
    // breaks at the label's current width and the label takes the widest line and all
    // lines. Left and top stay.
    void AdjustBounds();
    void ShowTextReadably();
    void ShowCaptionAsName();

    std::string caption_;
    std::optional<TColor> fontColor_;
    QPointer<QWidget> focusControl_;
};
