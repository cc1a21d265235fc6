#pragma once
// A horizontal progress bar, made at run time and placed over another control.

#include "platform/Control.h"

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
    void SetPosition(int position) { setValue(position); }

    // Advances the position by Step; the bar repaints at once when its fill changes.
    void StepIt() { setValue(value() + step_); }

private:
    bool visible_ = false;
    bool parented_ = false;
    int step_ = 10;
};
