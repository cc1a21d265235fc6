#pragma once
// QScintilla's editor with word wrap and the form's font, to compare a text box with.

#include "TextBox.h"

#include <Qsci/qsciscintilla.h>

#include <QPointer>

class ScintillaBox : public TextBox
{
public:
    // The box stands in for `place` (TextBox::StandIn).
    explicit ScintillaBox(QWidget& place);
    ~ScintillaBox() override;

    QAbstractScrollArea& Widget() const override { return *box_; }
    void SetText(std::string_view ansi) override;
    void CaretTo(Place place) override;
    qsizetype Length() const override;

protected:
    std::pair<QString, qsizetype> LineAt(QPoint at) const override;

private:
    // The form's child, which the form deletes when it goes first.
    QPointer<QsciScintilla> box_;
};
