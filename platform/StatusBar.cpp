#include "platform/StatusBar.h"

#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"
#include "platform/HintWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStringList>
#include <qdrawutil.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr int kTopBorder = 2;  // between the bar's top edge and its panels
constexpr int kPanelGap = 2;   // between two panels
constexpr int kBevel = 1;      // the sunken frame of each panel

// What a screen reader learns of the bar: its panels' texts as its name, their hints as its
// description, since the panels are no widgets of their own.
class StatusBarAccessible final : public QAccessibleWidget
{
public:
    explicit StatusBarAccessible(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name && kind != QAccessible::Description)
            return QAccessibleWidget::text(kind);
        QStringList parts;
        for (const TStatusPanel& panel : static_cast<const TStatusBar*>(widget())->Panels) {
            const std::string& part = kind == QAccessible::Name ? panel.Text : panel.Hint;
            if (!part.empty())
                parts << platform::FromAnsi(kind == QAccessible::Name ? std::string_view(part)
                                                                      : platform::ShortHint(part));
        }
        return parts.join(QLatin1Char(' '));
    }

    static QAccessibleInterface* Create(const QString&, QObject* object)
    {
        auto* bar = dynamic_cast<TStatusBar*>(object);
        return bar ? new StatusBarAccessible(bar) : nullptr;
    }
};

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : TControl<QWidget>(parent), grip_(new QSizeGrip(this))
{
    static const bool accessible = (QAccessible::installFactory(StatusBarAccessible::Create), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    if (parent)
        parent->installEventFilter(this);
}

void TStatusBar::SetPanelText(std::size_t index, std::string text, std::string hint)
{
    if (index >= Panels.size())
        return;
    TStatusPanel& panel = Panels[index];
    const bool nameChanged = panel.Text != text;
    const bool hintChanged = panel.Hint != hint;
    panel.Text = std::move(text);
    panel.Hint = std::move(hint);
    if (hintChanged) {
        // The program's own hints, as over any control, for whichever panel the pointer is on.
        platform::StopHintsFor(this);
        if (std::any_of(Panels.begin(), Panels.end(), [](const TStatusPanel& p) { return !p.Hint.empty(); }))
            platform::ShowHintsFor(this, [this] { return PanelHintAt(pointer_); });
    }
    update();
    if (nameChanged) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (hintChanged) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

std::string TStatusBar::PanelHintAt(const QPoint& point) const
{
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        const TRect r = PanelRect(i);
        if (point.x() >= r.Left - kBevel && point.x() < r.Right + kBevel && point.y() >= 0 && point.y() < height())
            return Panels[i].Hint;
    }
    return {};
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
        TStatusPanel& panel = Panels[i];
        // A panel past the end of a narrow bar has no room: its frame and text are left out,
        // but its owner still learns where it is, so that what it places there follows.
        const bool room = inner.Right > inner.Left && inner.Bottom > inner.Top;
        if (room) {
            const QRect frame = QRect(QPoint(inner.Left, inner.Top), QPoint(inner.Right - 1, inner.Bottom - 1))
                                    .adjusted(-kBevel, -kBevel, kBevel, kBevel);
            qDrawShadePanel(&painter, frame, palette(), true, kBevel);
        }
        if (panel.Style == psOwnerDraw) {
            platform::Fire(OnDrawPanel, this, &panel, inner);
        } else if (room && !panel.Text.empty()) {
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

void TStatusBar::mouseMoveEvent(QMouseEvent* event)
{
    pointer_ = event->position().toPoint();
    // Taken here: passed on to the form, the move would count as the pointer leaving the bar.
    event->accept();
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
