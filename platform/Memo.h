#pragma once
// A multi-line text box. Its text reads and writes as code page 936 with CR LF between
// lines; long lines wrap at the right edge, and there are no scroll bars.

#include "platform/Control.h"
#include "platform/Cp936.h"
#include "platform/SlicedPaste.h"
#include "platform/TextView.h"
#include "platform/Types.h"
#include "platform/XSelection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMemo;

// The box's text seen as a list of lines.
class TMemoLines
{
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) { }

    // Makes `line` a line of its own at the end of the text: appended with CR LF after it
    // when the text is empty or ends in CR LF, else after a CR LF. The box then shows the
    // end of its text.
    void Add(std::string_view line);

private:
    TMemo& memo_;
};

class TMemo : public TControl<platform::TextView>
{
public:
    explicit TMemo(QWidget* parent);

    // The whole text, lines separated by CR LF.
    const std::string& Text() const;
    void SetText(std::string_view text);
    TMemoLines* Lines() { return &lines_; }

    // The zero-based byte position in Text() of the caret boundary nearest the point
    // (x, y) in the box's client coordinates: the left half of a character gives its own
    // position, the right half the next one. Past a line's end it is that line's end,
    // below the last line the end of the text.
    std::size_t CharFromPos(int x, int y) const;

    const std::string& Hint() const { return hint_; }
    void SetHint(std::string_view hint) { hint_ = hint; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    TMouseEvent OnMouseDown;

protected:
    bool event(QEvent* event) override;
    // Qt's answers, but of a long paragraph only a slice around the caret.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TMemoLines;

    // The selection that `source` stands for when it is Qt's data of another X client's
    // clipboard or primary selection, which we read ourselves (XSelection.h).
    static std::optional<platform::XSelectionName> OtherClientsSelection(const QMimeData* source);
    void MouseDown(QMouseEvent* event, TShiftState extra);
    // Notes an edit of the document for the code page 936 text.
    void Changed(int from, int removed, int added);
    void AddLine(std::string_view line);
    // Whether the text, added lines included, is empty or ends in a line break.
    bool LineBreakAtEnd() const;
    // Puts the added lines into the document. Const, because reading the text must see them.
    void FlushLines() const;
    void FinishLines();

    TMemoLines lines_ {*this};
    // The text in code page 936, made when first asked for and brought up to date with the
    // edits since when asked for again, and marks of places in it.
    mutable std::optional<std::string> text_;
    mutable std::vector<platform::AnsiMark> marks_;
    mutable qsizetype units_ = 0;                     // the length of the text text_ is of
    mutable std::optional<platform::AnsiEdit> edit_;  // all the edits since, as one
    // Lines added and not yet in the document, in code page 936 with LF line breaks.
    mutable std::string addedLines_;
    bool addingLines_ = false;                     // FinishLines is to come
    mutable platform::SlicedPaste paste_ {*this};  // pastes and drops
    std::string hint_;
    bool showHint_ = false;
    // The data of another X client's drag while the box handles its event.
    const QMimeData* foreignDrag_ = nullptr;
};
