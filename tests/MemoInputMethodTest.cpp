// What a text box tells an input method of the text around the caret, asked as IBus asks it:
// Qt's answers for a short paragraph, and a slice around the caret of a long one; and where
// the text being composed shows.
#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "support/FormFixture.h"

#include <string>
#include <vector>

namespace {

constexpr Qt::InputMethodQueries kAround = Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition
    | Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor;

struct Answers
{
    QString surrounding, before, after;
    int cursor = -1, anchor = -1;
};

Answers Ask(QWidget& box)
{
    QInputMethodQueryEvent query(kAround);
    QCoreApplication::sendEvent(&box, &query);
    return {query.value(Qt::ImSurroundingText).toString(), query.value(Qt::ImTextBeforeCursor).toString(),
            query.value(Qt::ImTextAfterCursor).toString(), query.value(Qt::ImCursorPosition).toInt(),
            query.value(Qt::ImAnchorPosition).toInt()};
}

template <class Box>
void Place(Box& box, const QString& text, int anchor, int caret)
{
    box.setPlainText(text);
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

class MemoInputMethod : public FormFixture
{
protected:
    TMemo& Box() { return *form_->Memo1; }
};

// A paragraph of a few lines: what Qt's own plain text box answers.
TEST_F(MemoInputMethod, ShortParagraphsGetQtsAnswers)
{
    const QString text = QStringLiteral("第一段\n汉字 and more 😀 text\n末段");
    QPlainTextEdit plain;
    for (const auto& [anchor, caret] : std::vector<std::pair<int, int>> {{5, 5}, {4, 12}, {20, 6}, {0, 0}}) {
        SCOPED_TRACE(caret);
        Place(Box(), text, anchor, caret);
        Place(plain, text, anchor, caret);
        const Answers ours = Ask(Box());
        const Answers qts = Ask(plain);
        EXPECT_EQ(ours.surrounding, qts.surrounding);
        EXPECT_EQ(ours.before, qts.before);
        EXPECT_EQ(ours.after, qts.after);
        EXPECT_EQ(ours.cursor, qts.cursor);
        EXPECT_EQ(ours.anchor, qts.anchor);
    }
}

// A paragraph of 1 MiB between two short ones, the caret at places in it: a slice of a few
// KiB, which holds the caret where the answers say, and whole characters at both ends.
TEST_F(MemoInputMethod, LongParagraphsGetASliceAroundTheCaret)
{
    // Pairs of UTF-16 units all along, so that a slice cut anywhere could split one.
    const QString paragraph = QStringLiteral("a😀").repeated(350000);
    const QString text = QStringLiteral("前\n") + paragraph + QStringLiteral("\n后");
    const int start = 2;
    const int size = static_cast<int>(paragraph.size());
    struct Case
    {
        const char* name;
        int anchor, caret;  // within the paragraph
    };
    // The paragraph repeats "a", then a pair: 500001 is at an "a", 1024 places after a pair's
    // second half; 500002 after an "a", 1024 places before a second half.
    for (const Case& c : {Case {"where a slice would start inside a pair", 500001, 500001},
                          Case {"where a slice would end inside a pair", 500002, 500002}, Case {"start", 0, 0},
                          Case {"end", size, size}, Case {"a selection reaching far back", 10, 700000}}) {
        SCOPED_TRACE(c.name);
        Place(Box(), text, start + c.anchor, start + c.caret);
        const Answers answers = Ask(Box());
        EXPECT_LE(answers.surrounding.size(), 4096);
        ASSERT_GE(answers.cursor, 0);
        ASSERT_LE(answers.cursor, answers.surrounding.size());
        const int from = c.caret - answers.cursor;  // the slice's start in the paragraph
        ASSERT_GE(from, 0);
        EXPECT_EQ(answers.surrounding, paragraph.mid(from, answers.surrounding.size()));
        EXPECT_FALSE(answers.surrounding.front().isLowSurrogate());
        EXPECT_FALSE(answers.surrounding.back().isHighSurrogate());
        EXPECT_EQ(answers.before, answers.surrounding.left(answers.cursor));
        EXPECT_EQ(answers.after, answers.surrounding.mid(answers.cursor));
        EXPECT_EQ(answers.anchor,
                  std::clamp(c.anchor, from, from + static_cast<int>(answers.surrounding.size())) - from);
        EXPECT_EQ(answers.before.isEmpty(), c.caret == 0);
        EXPECT_EQ(answers.after.isEmpty(), c.caret == size);
    }
}

// The text being composed shows at the caret and pushes what follows aside, onto the next line
// when it does not fit; the caret shows inside it where the input method puts it, and the
// text itself changes only with the commit.
TEST_F(MemoInputMethod, ComposedTextShowsInItsPlaceUntilItGoesIn)
{
    TMemo& box = Box();
    box.setFocus();
    Place(box, QStringLiteral("ab cd"), 2, 2);
    const auto rectAt = [&](int position) {
        QTextCursor at(box.document());
        at.setPosition(position);
        return box.cursorRect(at);
    };
    const QRect space = rectAt(3);
    const auto compose = [&](const QString& text, int caret) {
        QInputMethodEvent event(text, {{QInputMethodEvent::Cursor, caret, 1, {}}});
        QCoreApplication::sendEvent(&box, &event);
    };
    compose(QStringLiteral("nihao"), 2);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("ab cd"));
    EXPECT_GT(rectAt(3).left(), space.left()) << "what follows the caret moves aside";
    EXPECT_GT(box.cursorRect().left(), rectAt(2).left()) << "the caret inside the composed text";
    EXPECT_LT(box.cursorRect().left(), rectAt(3).left());
    QInputMethodQueryEvent asked(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(&box, &asked);
    EXPECT_EQ(asked.value(Qt::ImCursorRectangle).toRect(), box.cursorRect()) << "where the candidates go";
    compose(QString(200, u'n'), 200);
    EXPECT_GT(rectAt(3).top(), space.top()) << "a long composition wraps what follows";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QCoreApplication::sendEvent(&box, &commit);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("ab你好 cd"));
    EXPECT_EQ(rectAt(5).top(), space.top()) << "nothing wraps once the composition is gone";
    EXPECT_NEAR(rectAt(5).left(), space.left() + rectAt(4).left() - rectAt(2).left(), 1)
        << "what follows moved by the committed text alone";
}

}  // namespace
