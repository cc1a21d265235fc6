#pragma once
// A status bar docked along the bottom edge of its parent, with panels side by side and a
// size grip. Owner-drawn panels are painted by the program through OnDrawPanel. A text panel
// may carry a hint, shown as the tooltip over it and read out by screen readers.

#include "platform/Control.h"
#include "platform/Types.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QSizeGrip;

enum TStatusPanelStyle { psText, psOwnerDraw };

struct TStatusPanel
{
    int Width = 50;
    TStatusPanelStyle Style = psText;
    std::string Text;
    std::string Hint;  // as a control's hint: the part before the first "|" shows
};

class TStatusBar;
using TDrawPanelEvent = std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TControl<QWidget>
{
public:
    explicit TStatusBar(QWidget* parent);

    std::vector<TStatusPanel> Panels;

    // Gives panel `index` a text and a hint, and shows them.
    void SetPanelText(std::size_t index, std::string text, std::string hint = {});
    // The hint of the panel at `point` of the bar, or an empty text.
    std::string PanelHintAt(const QPoint& point) const;

    // The rectangle that panel `index` is drawn in, inside its bevel, in the bar's client
    // coordinates. The last panel reaches to the right end of the bar.
    TRect PanelRect(std::size_t index) const;

    TDrawPanelEvent OnDrawPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Dock();

    QSizeGrip* grip_;
    QPoint pointer_;  // where the pointer last moved over the bar
};
