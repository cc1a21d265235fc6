#include "platform/StatusBar.h"

#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace {

constexpr int kTopBorder = 2;  // between the bar's top edge and its panels
constexpr int kPanelGap = 2;   // between two panels
constexpr int kBevel = 1;      // the sunken frame of each panel

QAccessibleInterface* StatusBarAccessible(const QString&, QObject* object)
{
    auto* bar = dynamic_cast<TStatusBar*>(object);
    return bar ? new QAccessibleWidget(bar, QAccessible::StatusBar) : nullptr;
}

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : TControl<QWidget>(parent), grip_(new QSizeGrip(this))
{
    static const bool accessible = (QAccessible::installFactory(StatusBarAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    if (parent)
        parent->installEventFilter(this);
}

TRect TStatusBar::PanelRect(std::size_t index) const
{
    int left = 0;
    for (std::size_t i = 0; i < index && i < Panels.size(); ++i)
        left += Panels[i].Width + kPanelGap;
    const int right = index + 1 >= Panels.size() ? width() : left + Panels[index].Width;
    return {left + kBevel, kTopBorder + kBevel, right - kBevel, height() - kBevel};
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        const TRect inner = PanelRect(i);
        const QRect frame = QRect(QPoint(inner.Left, inner.Top), QPoint(inner.Right - 1, inner.Bottom - 1))
                                .adjusted(-kBevel, -kBevel, kBevel, kBevel);
        qDrawShadePanel(&painter, frame, palette(), true, kBevel);
        TStatusPanel& panel = Panels[i];
        if (panel.Style == psOwnerDraw) {
            platform::Fire(OnDrawPanel, this, &panel, inner);
        } else if (!panel.Text.empty()) {
            painter.drawText(QRect(inner.Left + 2, inner.Top, inner.Right - inner.Left - 2, inner.Bottom - inner.Top),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, platform::FromAnsi(panel.Text));
        }
    }
}

void TStatusBar::resizeEvent(QResizeEvent*)
{
    const QSize grip = grip_->sizeHint();
    grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

bool TStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        Dock();
    return false;
}

void TStatusBar::Dock()
{
    const QWidget* parent = parentWidget();
    setGeometry(0, parent->height() - height(), parent->width(), height());
}
