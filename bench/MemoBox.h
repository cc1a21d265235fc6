#pragma once
// One of the form's own text boxes, as the benchmarks drive a text box.

#include "TextBox.h"

#include "platform/Memo.h"

class MemoBox : public TextBox
{
public:
    explicit MemoBox(TMemo& memo) : memo_(memo) { }

    QAbstractScrollArea& Widget() const override { return memo_; }
    void SetText(std::string_view ansi) override;
    void CaretTo(Place place) override;
    qsizetype Length() const override;
    // The box keeps its text in code page 936 for the form until the text changes.
    void TouchEnd() override;
    // The hint the form's handler of the press sets: of the first box only.
    std::string HintAfterPress(QPoint at) override;

protected:
    std::pair<QString, qsizetype> LineAt(QPoint at) const override;

private:
    TMemo& memo_;
};
