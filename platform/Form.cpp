#include "platform/Form.h"

#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A screen reader knows a top-level window by the frame role, which Qt gives a plain
// widget only when it is a QMainWindow or a dialog.
QAccessibleInterface* FormAccessible(const QString&, QObject* object)
{
    auto* form = dynamic_cast<TForm*>(object);
    return form ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

}  // namespace

TForm::TForm() : QWidget(nullptr)
{
    static const bool accessible = (QAccessible::installFactory(FormAccessible), true);
    (void)accessible;
    setAttribute(Qt::WA_QuitOnClose);
    // The button-face colour of the system fills the form.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
}

void TForm::SetCaption(std::string_view caption)
{
    setWindowTitle(platform::TitleFromAnsi(caption));
}

std::string TForm::Caption() const
{
    return platform::ToAnsi(windowTitle());
}

void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight)
{
    resize(clientWidth, clientHeight);
    move(left, top);
}

void TForm::DoCreate()
{
    platform::Fire(OnCreate, this);
}
