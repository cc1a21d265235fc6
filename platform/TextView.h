#pragma once
// A plain text view and editor whose cost at a key press is that of the lines near the
// caret and on screen, however long the paragraph: QPlainTextEdit lays out and itemizes a
// whole paragraph at each edit. The text is kept in a QTextDocument, whose undo, cursors and
// line numbers it shares, laid out by a TextLayout of its own; the members that callers use
// carry QPlainTextEdit's names.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

#include <utility>

class QMenu;
class QMimeData;
class QTextDocument;

namespace platform {

class PlainTextData;
class TextLayout;

class TextView : public QAbstractScrollArea
{
public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    QTextDocument* document() const { return document_; }
    QString toPlainText() const;
    void setPlainText(const QString& text);

    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // The caret's rectangle at `cursor` in the viewport's coordinates.
    QRect cursorRect(const QTextCursor& cursor) const;
    // The caret's, inside the text being composed where an input method puts it there.
    QRect cursorRect() const;
    QTextCursor cursorForPosition(const QPoint& pos) const;
    void ensureCursorVisible();

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    // The menu of a plain text box: undo, redo, cut, copy, paste, delete, select all.
    QMenu* createStandardContextMenu(const QPoint& position = {});

    // Replaces the selection with `text` at the caret, one step to undo.
    void insertPlainText(const QString& text);

    // The paragraph layout's queries, for the box's own helpers.
    TextLayout& Layout() const { return *layout_; }

    // The selection offered to the clipboard and the primary selection is read from the
    // document only when another program asks for it: whoever changes the document other
    // than through the view calls this first, which reads it while it is as it was.
    void KeepOffered() const;

protected:
    virtual QMimeData* createMimeDataFromSelection() const;
    // The text of the document from `start` to `end` as the selection offers it.
    QString SelectionText(int start, int end) const;
    virtual bool canInsertFromMimeData(const QMimeData* source) const;
    virtual void insertFromMimeData(const QMimeData* source);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A line of the document on screen: its paragraph, its index there, and its top in the
    // viewport.
    struct Place
    {
        QTextBlock block;
        int line = 0;
        qreal top = 0;
    };
    // What the last edit was, for joining typing into one step to undo as Qt does.
    enum class Edit { Other, Typed, Backspace, Delete };

    Place TopPlace() const;
    // The place of the line after `place`; invalid block after the last.
    Place Next(const Place& place) const;
    Place Previous(const Place& place) const;
    Place PlaceOf(int position) const;  // its top only near the screen
    int LineOf(const QTextBlock& block, int position) const;
    // The text being composed is in the caret paragraph's layout: a position in the paragraph
    // and one in its layout.
    bool Composing(const QTextBlock& block) const;
    int InLayout(const QTextBlock& block, int inBlock) const;
    int InBlock(const QTextBlock& block, int inLayout) const;
    void SetPreedit(const QString& text, int caret);
    qreal Height(const Place& place) const;
    int PositionAt(const QPointF& point) const;
    QRectF CaretRect(int position, bool caret = false) const;

    void SetCaret(int anchor, int position);
    void MoveCaret(int position, bool keepAnchor);
    // Where a cursor key takes the caret from `position`.
    int Moved(QTextCursor::MoveOperation operation, int position);
    int WordOrCharacter(int position, bool forward, bool word) const;
    // The edges of the word at `position`, as a double click selects it.
    std::pair<int, int> WordAt(int position) const;
    int LineEdge(int position, bool end);
    int VerticalMove(int position, int lines);
    void Replace(int from, int to, const QString& text, Edit kind);
    void UndoOrRedo(void (QTextDocument::*step)());
    void DeleteSelection();
    void SelectionToPrimary();
    // The selection's data for the clipboard or the primary selection, its text made when asked.
    QMimeData* OfferSelection(QPointer<PlainTextData>& offered);
    void UpdateScrollRange();
    void SetTop(const QTextBlock& block, int line);
    void Changed(int from, int removed, int added);
    void RestartBlink();
    bool StandardKey(QKeyEvent* event);
    void StartDrag();
    // Extends the selection to the point, by words after a double click.
    void SelectTo(QPoint at);

    QTextDocument* document_;
    TextLayout* layout_;
    QTextCursor cursor_;  // the caret and the anchor of the selection
    qreal goalX_ = -1;    // the x that Up and Down keep; -1: the caret's
    bool readOnly_ = false;
    Edit lastEdit_ = Edit::Other;
    bool replacing_ = false;  // Replace's own edit under way
    int lastEditEnd_ = -1;
    bool caretShown_ = true;
    QBasicTimer blink_;
    // The mouse: a press in the selection may start a drag; a double click selects words.
    QPoint pressAt_;
    bool mayDrag_ = false;
    bool selecting_ = false;
    bool wordSelecting_ = false;
    int wordAnchorFrom_ = 0;
    int wordAnchorTo_ = 0;
    QBasicTimer autoScroll_;   // while a selection is held outside the box
    QPoint pointer_;           // where the pointer was last seen while selecting
    QBasicTimer tripleClick_;  // a press while it runs, near tripleAt_, is a third click
    QPoint tripleAt_;
    int dropCaret_ = -1;  // where a drag over the box would drop
    int changedTo_ = -1;  // where the last change of the text ended
    // The selection offered to the clipboard and to the primary selection, while Qt holds it.
    mutable QPointer<PlainTextData> offeredClipboard_;
    mutable QPointer<PlainTextData> offeredPrimary_;
    QString preedit_;  // what an input method composes, at preeditAt_ in preeditBlock_
    int preeditCaret_ = 0;
    QTextBlock preeditBlock_;
    int preeditAt_ = 0;
};

}  // namespace platform
