#pragma once
// Where a character of a text box stands on the screen, and the real pointer pressed and
// rested over it, as a user asks for the word under the pointer.

#include "platform/Memo.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QTextCursor>

// The caret rectangle at document position `position`, in the box's client coordinates.
inline QRect CaretAt(const TMemo& memo, int position)
{
    QTextCursor cursor(memo.document());
    cursor.setPosition(position);
    return memo.cursorRect(cursor);
}

enum class Half { Left, Right };

// A point over the character after document position `position`, in its left or right half.
inline QPoint PointOver(const TMemo& memo, int position, Half half)
{
    const QRect from = CaretAt(memo, position);
    const QRect to = CaretAt(memo, position + 1);
    const int width = to.x() - from.x();
    EXPECT_GT(width, 1) << "the character must stand on one visual line";
    const int x = from.x() + (half == Half::Left ? width / 4 : width - width / 4 - 1);
    return {x, from.center().y()};
}

// Puts the real pointer over the left half of the character after `position`, clicks the
// left button there and moves the pointer a little, as a user does before resting it.
// Returns the time since that move.
inline QElapsedTimer PressAndRest(TMemo& memo, int position)
{
    const QPoint at = PointOver(memo, position, Half::Left);
    QCursor::setPos(memo.viewport()->mapToGlobal(at));
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.viewport()->underMouse(); }, 2000)) << "the pointer is over the box";
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
    QElapsedTimer moved;
    moved.start();
    QCursor::setPos(memo.viewport()->mapToGlobal(at + QPoint(2, 1)));
    return moved;
}
