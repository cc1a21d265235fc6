#pragma once
// What a screen reader learns of a TextView, which Qt's own factory takes for a bare
// QAbstractScrollArea without any text: the text, the caret, the selection, the places of the
// characters on the screen, and edits. A paragraph may hold many MiB, so every question about
// a few characters reads only the text around them, and no cursor is moved outside an edit
// block, where Qt would lay out and itemize the whole paragraph.

#include <QAccessibleWidget>

#include <utility>

namespace platform {

class TextView;

class TextViewAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface
{
public:
    explicit TextViewAccessible(TextView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    // The Value is the whole text.
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;

    // Offsets count UTF-16 code units, as the document does.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    // Characters, words and sentences as Qt's own helpers find them in the whole text; lines
    // as the view shows them, each with the line break that ends its paragraph.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    // In screen coordinates.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    // Scrolls the view, leaving the caret where it is.
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Each is one step to undo, and does nothing to a read-only view.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    enum class Side { Before, At, After };

    TextView& View() const;
    QString Read(int from, int to) const;
    QString Boundary(Side side, int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;
    // Characters, words and sentences, from Qt's helpers over a slice around the offset.
    QString InSlice(Side side, int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;
    // The line shown, or the paragraph, that holds `position`, each with its line break.
    std::pair<int, int> LineAround(int position) const;
    std::pair<int, int> ParagraphAround(int position) const;
};

// Makes Qt give every TextView the interface above; the first call installs the factory,
// and it must come before Qt is first asked about a view, as Qt keeps what it answered.
void InstallTextViewAccessible();

}  // namespace platform
