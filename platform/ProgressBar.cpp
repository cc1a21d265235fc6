#include "platform/ProgressBar.h"

TProgressBar::TProgressBar(QWidget* owner) : TControl<QProgressBar>(owner)
{
    setTextVisible(false);
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setValue(0);
    hide();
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
