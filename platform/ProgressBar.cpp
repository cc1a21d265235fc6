#include "platform/ProgressBar.h"

#include <QScreen>

TProgressBar::TProgressBar(QWidget* owner) : TControl<QProgressBar>(owner)
{
    setTextVisible(false);
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setValue(0);
    hide();
    // The first frame's worth of steps goes undrawn too: the bar is drawn when it is shown.
    sinceDrawn_.start();
}

void TProgressBar::SetVisible(bool visible)
{
    visible_ = visible;
    if (parented_)
        setVisible(visible);
}

void TProgressBar::SetParent(QWidget* parent)
{
    // Qt hides a widget that changes its parent; keep what Visible says.
    setParent(parent);
    parented_ = parent != nullptr;
    if (parented_)
        setVisible(visible_);
}

void TProgressBar::SetPosition(int position)
{
    // A drawing costs as much as the bar is wide, and a wide bar's fill changes at nearly every
    // step: drawn each time, a run of steps would cost the square of the width.
    const QScreen* shown = screen();
    const qreal hz = shown && shown->refreshRate() > 0 ? shown->refreshRate() : 60;
    if (!sinceDrawn_.isValid() || sinceDrawn_.elapsed() >= 1000 / hz) {
        setValue(position);
        return;
    }
    setUpdatesEnabled(false);
    setValue(position);
    // Enabled again, the bar asks to be drawn once the event loop runs.
    setUpdatesEnabled(true);
}

void TProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    sinceDrawn_.start();
}
