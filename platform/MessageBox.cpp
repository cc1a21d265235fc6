#include "platform/MessageBox.h"

#include "platform/Cp936.h"
#include "platform/WindowDestroyed.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

class CentredMessageBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    // Qt sizes the box to its contents, and sizes it again on every layout request.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest)
            WidenForTitle();
        return handled;
    }

    // Qt centres a box over its parent; ours goes to the middle of the screen that the
    // active window is on. Moving here, before the window is mapped, avoids a jump.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        WidenForTitle();
        const QWidget* active = QApplication::activeWindow();
        QScreen* screen = active && active != this ? active->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

private:
    // Window managers cut a title that does not fit between the frame's icon and buttons.
    // Qt leaves room for hardly more than the title itself; this leaves room for it in
    // a bold title font beside an icon and three buttons, as most frames have them.
    void WidenForTitle()
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int needed = metrics.horizontalAdvance(windowTitle()) + 6 * metrics.height();
        const int limit = screen() ? screen()->availableGeometry().width() * 3 / 4 : needed;
        const int wanted = std::min(needed, limit);
        if (width() >= wanted)
            return;
        const int height
            = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted) : this->height();
        setFixedSize(wanted, height);
    }
};

}  // namespace

namespace platform {

void ShowMessageBox(MessageIcon icon, std::string_view title, std::string_view message)
{
    CentredMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                          TitleFromAnsi(title), FromAnsi(message), QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A dialog frame: a title and a close button, nothing to minimise or maximise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // A box that another client destroys can no longer be closed by the user: it closes as
    // Escape closes it, and the program goes on.
    const WindowDestroyedWatch destroyed(box, [ok] { ok->click(); });
    box.exec();
}

}  // namespace platform
