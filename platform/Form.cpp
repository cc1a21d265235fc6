/*
 * Wraps a top-level Qt widget so that callers set names, captions, fonts and icons with byte
 * strings, which are converted on the way in. The palette's Window role is the one store of the
 * form's colour, and the window title the one store of its caption. The constructor does not fire
 * OnCreate; DoCreate does, after the caller has assigned it.
 */
#include "platform/Form.h"

#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"
#include "platform/OwnWindowSource.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

// A screen reader knows a top-level window by the frame role, which Qt gives a plain
// widget only when it is a QMainWindow or a dialog.
QAccessibleInterface* FormAccessible(const QString&, QObject* object)
{
    // Null for other objects leaves them to the other accessibility factories.
    auto* form = dynamic_cast<TForm*>(object);
    return form ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

}  // namespace

TForm::TForm() : QWidget(nullptr)
{
    // The static initialiser installs the factory once, however many forms are made.
    static const bool accessible = (QAccessible::installFactory(FormAccessible), true);
    (void)accessible;
    setAttribute(Qt::WA_QuitOnClose);
    // The button-face colour of the system fills the form.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
}

void TForm::SetName(std::string_view name)
{
    setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

void TForm::SetCaption(std::string_view caption)
{
    setWindowTitle(platform::TitleFromAnsi(caption));
}

std::string TForm::Caption() const
{
    return platform::ToAnsi(windowTitle());
}

TColor TForm::Color() const
{
    return palette().color(QPalette::Window);
}

void TForm::SetFont(std::string_view name, int pixelHeight)
{
    QFont font(platform::FromAnsi(name));
    font.setPixelSize(pixelHeight);
    setFont(font);
}

void TForm::SetIconFromResources(std::string_view path, std::initializer_list<int> sizes)
{
    const QString pattern = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    QIcon icon;
    for (int size : sizes) {
        QFile pixels(pattern.arg(size));
        // QImage reads size x size x 4 bytes without knowing the buffer's length, so a 16-pixel
        // icon must hold exactly 1024.
        if (pixels.open(QIODevice::ReadOnly) && pixels.size() == qint64 {4} * size * size) {
            const QByteArray rgba = pixels.readAll();
            const QImage image(reinterpret_cast<const uchar*>(rgba.constData()), size, size, QImage::Format_RGBA8888);
            // The image only borrows the bytes of `rgba`, so it becomes a pixmap before they go.
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    setWindowIcon(icon);
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls)
{
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        // Controls A, B, C give the pairs A-B and B-C; the first has no predecessor.
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
}

void TForm::SetFocusedControl(QWidget* control)
{
    control->setFocus();
}

void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight)
{
    resize(clientWidth, clientHeight);
    move(left, top);
}

void TForm::DoCreate()
{
    // An empty OnCreate does nothing, and what a set one throws goes to the error reporter.
    platform::Fire(OnCreate, this);
}

std::uint32_t TForm::Handle() const
{
    winId();  // makes the platform window that the handle names
    return platform::HandleOf(windowHandle());
}
