#pragma once
// A paste or drop into a text box, a long text a slice at a time from the event loop, so that
// the window goes on answering and the text is seen coming in.

#include <QCursor>
#include <QEvent>
#include <QString>
#include <QTextCursor>

#include "platform/XSelection.h"

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TextView;

// Puts text in at the box's caret as Qt's paste does; a long text at the end of a line goes
// in as slices of whole lines, under the busy pointer, the whole one step to undo. Keys typed
// meanwhile wait and follow it in order (HoldsKey); the box's other input, and whatever reads
// or changes its text, puts the rest in first (Finish).
class SlicedPaste
{
public:
    // A member of the box: the slices to come go with the box.
    explicit SlicedPaste(TextView& box) : box_(box) { }
    SlicedPaste(const SlicedPaste&) = delete;
    SlicedPaste& operator=(const SlicedPaste&) = delete;

    void Insert(QString text);
    // Reads another client's selection without holding up the event loop, under the busy
    // pointer, and puts its text in as Insert does. Keys typed meanwhile wait for it too.
    void Read(XSelectionName selection);
    // Puts the rest in now. The keys that waited follow from the event loop, so that whoever
    // reads the text has it as it was pasted.
    void Finish();

    // Takes the box's event, and true, when it is a key that must wait for the paste; types
    // those that waited once it is done.
    bool HoldsKey(QEvent& event);
    // Puts the rest in and types the keys that waited, before the box's other input.
    void BeforeInput();

private:
    struct Under
    {
        QTextCursor at;  // where the next slice goes
        QString text;
        qsizetype done = 0;  // of text
        QCursor pointer;     // the viewport's, while the busy one shows
    };

    struct Reading
    {
        std::shared_future<std::optional<QString>> text;
        QCursor pointer;
    };

    void AwaitRead();
    void TakeRead();
    void SlicesOfATurn();
    void PutSliceIn();
    void TypeHeldKeys();

    TextView& box_;
    std::optional<Reading> reading_;
    std::optional<Under> under_;
    std::vector<std::unique_ptr<QEvent>> heldKeys_;
};

}  // namespace platform
