#pragma once
// A horizontal progress bar, made at run time and placed over another control.

#include "platform/Control.h"

#include <QElapsedTimer>
#include <QProgressBar>

class TProgressBar : public TControl<QProgressBar>
{
public:
    // The owner releases the bar when it is itself released, unless the bar goes first.
    explicit TProgressBar(QWidget* owner);

    // Visible takes effect once the bar has a parent to show in.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void SetParent(QWidget* parent);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Step() const { return step_; }
    int Position() const { return value(); }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetStep(int step) { step_ = step; }
    // The position is taken at once. The bar is drawn at once when its fill changes, but at
    // most once a frame; a change between two frames is drawn when the event loop runs next.
    void SetPosition(int position);

    // Advances the position by Step.
    void StepIt() { SetPosition(value() + step_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QElapsedTimer sinceDrawn_;
    bool visible_ = false;
    bool parented_ = false;
    int step_ = 10;
};
