#pragma once
// A plain QPlainTextEdit set up as the form's text boxes were set up before they became a
// view of their own: to compare a box with, whatever TMemo has become since.

#include "TextBox.h"

#include <QPlainTextEdit>

#include <QPointer>

class TodaysBox : public TextBox
{
public:
    // The box stands in for `place` (TextBox::StandIn).
    explicit TodaysBox(QWidget& place);
    ~TodaysBox() override;

    QAbstractScrollArea& Widget() const override { return *box_; }
    void SetText(std::string_view ansi) override;
    void CaretTo(Place place) override;
    qsizetype Length() const override;

protected:
    std::pair<QString, qsizetype> LineAt(QPoint at) const override;

private:
    // The form's child, which the form deletes when it goes first.
    QPointer<QPlainTextEdit> box_;
};
