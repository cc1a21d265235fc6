#pragma once
// A text box as the benchmarks drive it, whichever widget it is: its text set, its caret put
// somewhere, keys typed and pasted into it and its painting waited for, the same way for each.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

class TextBox
{
public:
    enum class Place { End, Middle };

    TextBox() = default;
    virtual ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    virtual QAbstractScrollArea& Widget() const = 0;
    // Code page 936 with CR LF between lines, as the program's own boxes take it.
    virtual void SetText(std::string_view ansi) = 0;
    virtual void CaretTo(Place place) = 0;
    // The text's length in the box's own units. A text of ASCII with LF line breaks takes one
    // unit a character in each box.
    virtual qsizetype Length() const = 0;
    // An edit and its undoing, so that the box's next answer is not one it kept from the last;
    // none where the box keeps none.
    virtual void TouchEnd() { }
    // The hint that a press of the left button at `at` in the viewport leaves, which the
    // first box of the form shows: the form's word search at the character under the press.
    virtual std::string HintAfterPress(QPoint at);
    void Release(QPoint at);

    // The window active and the box focused, as a user leaves it after clicking into it.
    // False where the box did not get the focus.
    bool Focus();
    void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = {});
    void Type(char letter);
    // The box painted now, as it stands, and the events it posted handled.
    void Settle();
    // Ctrl+V of the clipboard's text, which is `pasted` units long, until the box is ready:
    // all of the text in, painted, and a key typed after it answered. False when it was not
    // ready before `limit`.
    bool PasteUntilReady(qsizetype pasted, std::chrono::seconds limit);
    // Runs the event loop until the box's work in idle time is done (a quarter of a second
    // that takes under a tenth of a core) or `limit` has passed; false in the second case.
    bool WaitUntilIdle(std::chrono::seconds limit);

protected:
    // Puts the box, a child of `place`'s parent, where `place` is, and hides `place` while the
    // box lives.
    void StandIn(QWidget& place);
    void Press(QPoint at);
    // The line of text under `at` in the viewport, and the place in it of the character
    // boundary nearest `at`.
    virtual std::pair<QString, qsizetype> LineAt(QPoint at) const = 0;

private:
    QPointer<QWidget> hidden_;  // null too when the form has gone first
};

// Runs the event loop for `milliseconds`.
void RunEventLoop(int milliseconds);

// The processor time of all the process's threads so far.
std::chrono::nanoseconds ProcessCpuTime();
