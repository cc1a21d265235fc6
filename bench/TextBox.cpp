/*
 * Drives a box by sending Qt events straight to its widget and running the event loop until the
 * effects are in. The derived classes supply the widget, its length and the line under a point,
 * and call StandIn once their widget exists. Waiting is judged by the text's length after a paste
 * and by the process's processor time when idle.
 */
#include "TextBox.h"

#include "demos/WordAt.h"
#include "platform/Cp936.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <ctime>

TextBox::~TextBox()
{
    if (hidden_)
        hidden_->show();
}

void TextBox::StandIn(QWidget& place)
{
    Widget().setGeometry(place.geometry());
    // A box behind another is not painted, so the one it stands in for goes out of the way.
    place.hide();
    hidden_ = &place;
    // A child made after its parent was shown stays hidden until it is shown itself.
    Widget().show();
}

std::string TextBox::HintAfterPress(QPoint at)
{
    Press(at);
    const auto [line, index] = LineAt(at);
    // The form searches the whole text from the byte before the press; a word ends at a line
    // break, so the line alone gives the same word.
    const std::string ansi = platform::ToAnsi(line);
    // The search counts code page 936 bytes, so the UTF-16 index is converted: after one Chinese
    // character, index 1 becomes byte 2.
    return demos::GetWordAt(platform::ToAnsi(QStringView(line).left(index)).size(), ansi);
}

void TextBox::Press(QPoint at)
{
    QWidget& view = *Widget().viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
}

void TextBox::Release(QPoint at)
{
    QWidget& view = *Widget().viewport();
    // The buttons given are those still down after the event: none here, the left one in Press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
}

bool TextBox::Focus()
{
    QWidget& window = *Widget().window();
    window.activateWindow();
    // activateWindow() only asks the window system; this makes the window active for Qt at once,
    // without which hasFocus() stays false.
    QApplication::setActiveWindow(&window);
    Widget().setFocus();
    QApplication::processEvents();
    return Widget().hasFocus();
}

void TextBox::Key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&Widget(), &release);
}

void TextBox::Type(char letter)
{
    // Holds for 'a' to 'z' only, as the key code is counted from Key_A: 'x' gives Key_A + 23,
    // which is Key_X.
    Key(Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar::fromLatin1(letter)));
}

void TextBox::Settle()
{
    Widget().viewport()->repaint();
    QApplication::processEvents();
}

bool TextBox::PasteUntilReady(qsizetype pasted, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Taken before the paste; the 1 is the typed 'x'. Ten units pasted into an empty box are ready
    // at 11.
    const qsizetype ready = Length() + pasted + 1;
    Key(Qt::Key_V, Qt::ControlModifier);
    Settle();
    Type('x');
    while (Length() < ready) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents();
    }
    Settle();
    return true;
}

bool TextBox::WaitUntilIdle(std::chrono::seconds limit)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::chrono::nanoseconds before = ProcessCpuTime();
        RunEventLoop(250);
        // 25 ms in a slice of 250 ms is a tenth of a core. The deadline is checked between slices,
        // so the wait can overrun it by about one.
        if (ProcessCpuTime() - before < 25ms)
            return true;
    }
    return false;
}

void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // exec() sleeps while no events come, so the wait itself adds next to nothing to the time
    // WaitUntilIdle measures.
    loop.exec();
}

std::chrono::nanoseconds ProcessCpuTime()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
