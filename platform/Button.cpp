/*
 * Ties Qt's clicked signal to OnClick, so the mouse, Space and the Enter keys handled here all
 * reach the one handler.
 */
#include "platform/Button.h"

#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"

#include <QKeyEvent>

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { platform::Fire(OnClick, this); });
}

std::string TButton::Caption() const
{
    return platform::ToAnsi(text());
}

void TButton::SetCaption(std::string_view caption)
{
    setText(platform::FromAnsi(caption));
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog Qt only lets Space press a button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // click() emits clicked, so Enter takes the same path as Space, and does nothing on a
        // disabled button.
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
