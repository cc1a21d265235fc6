#include "platform/SlicedPaste.h"

#include "platform/TextView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// A text longer than a slice goes in a slice of whole lines at a time, as many in a turn of
// the event loop as its time allows.
constexpr qsizetype kSlice = 16 * 1024;
constexpr qint64 kTurnMs = 10;
// How often the event loop looks whether a read has come.
constexpr int kReadPollMs = 5;

}  // namespace

void SlicedPaste::Insert(QString text)
{
    Finish();
    // In slices at the end of a line only: elsewhere each slice would lay out again the rest
    // of the line it went into.
    const QTextCursor at = box_.textCursor();
    if (text.size() <= kSlice || at.hasSelection() || !at.atBlockEnd()) {
        box_.insertPlainText(text);
        box_.ensureCursorVisible();
        return;
    }
    under_ = Under {at, std::move(text), 0, box_.viewport()->cursor()};
    box_.viewport()->setCursor(Qt::BusyCursor);
    SlicesOfATurn();
}

void SlicedPaste::Read(XSelectionName selection)
{
    Finish();
    reading_ = Reading {ReadXSelection(selection), box_.viewport()->cursor()};
    box_.viewport()->setCursor(Qt::BusyCursor);
    AwaitRead();
}

void SlicedPaste::AwaitRead()
{
    if (!reading_)
        return;
    if (reading_->text.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        TakeRead();
    else
        QTimer::singleShot(kReadPollMs, &box_, [this] { AwaitRead(); });
}

void SlicedPaste::TakeRead()
{
    const Reading read = std::move(*reading_);
    reading_.reset();
    box_.viewport()->setCursor(read.pointer);
    QString text = read.text.get().value_or(QString());
    if (!text.isEmpty() && !box_.isReadOnly())
        Insert(std::move(text));
    if (!under_)
        TypeHeldKeys();
}

void SlicedPaste::Finish()
{
    if (reading_)
        TakeRead();  // which waits for the read
    if (!under_)
        return;
    while (under_)
        PutSliceIn();
    box_.ensureCursorVisible();
    if (!heldKeys_.empty())
        QTimer::singleShot(0, &box_, [this] { TypeHeldKeys(); });
}

bool SlicedPaste::HoldsKey(QEvent& event)
{
    switch (event.type()) {
    case QEvent::ShortcutOverride:
        // Keys typed during a paste are the box's, to be typed after it.
        if (!under_ && !reading_)
            return false;
        event.accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        // A release waits only behind its press.
        if ((under_ || reading_) && (event.type() != QEvent::KeyRelease || !heldKeys_.empty())) {
            heldKeys_.emplace_back(event.clone());
            event.accept();
            return true;
        }
        TypeHeldKeys();  // those that waited for a paste that a reading of the text put in
        return false;
    default: return false;
    }
}

void SlicedPaste::BeforeInput()
{
    Finish();
    TypeHeldKeys();
}

void SlicedPaste::SlicesOfATurn()
{
    QElapsedTimer turn;
    turn.start();
    while (under_ && !turn.hasExpired(kTurnMs))
        PutSliceIn();
    box_.ensureCursorVisible();
    if (under_)
        QTimer::singleShot(0, &box_, [this] { SlicesOfATurn(); });
    else
        TypeHeldKeys();
}

void SlicedPaste::PutSliceIn()
{
    Under& paste = *under_;
    // Whole lines: a slice that ended inside one would lay all of it out again with the next.
    const qsizetype size = paste.text.size();
    const qsizetype lineEnd = paste.text.indexOf(u'\n', std::min(size - 1, paste.done + kSlice - 1));
    const qsizetype end = lineEnd < 0 ? size : lineEnd + 1;
    // The caret, at the paste's place, moves on with each slice, as the cursor's insertion
    // carries along every cursor at that place.
    box_.KeepOffered();
    if (paste.done == 0)
        paste.at.beginEditBlock();
    else
        paste.at.joinPreviousEditBlock();
    paste.at.insertText(QStringView(paste.text).sliced(paste.done, end - paste.done).toString());
    paste.at.endEditBlock();
    paste.done = end;
    if (paste.done == size) {
        box_.viewport()->setCursor(paste.pointer);
        under_.reset();
    }
}

void SlicedPaste::TypeHeldKeys()
{
    for (const std::unique_ptr<QEvent>& key : std::exchange(heldKeys_, {}))
        QCoreApplication::sendEvent(&box_, key.get());
}

}  // namespace platform
