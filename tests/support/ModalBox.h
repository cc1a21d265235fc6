#pragma once
// Runs a check inside the nested loop of the program's next modal message box, once it is
// shown.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

// While it lives, polls for a visible modal box of the program's (ShowMessageBox names them
// "MessageBox") and calls `inspect` with the first one, from inside the box's own loop.
// `inspect` should close the box the way the user would; a box still up a few seconds
// later is ended by the watch, so that the call that opened it returns and the test goes on.
class ModalBoxWatch
{
public:
    explicit ModalBoxWatch(std::function<void(QMessageBox&)> inspect) : inspect_(std::move(inspect))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(10);
    }
    ModalBoxWatch(const ModalBoxWatch&) = delete;
    ModalBoxWatch& operator=(const ModalBoxWatch&) = delete;

    // Whether a box showed and was inspected.
    bool Opened() const { return opened_; }
    // Whether that box went without the watch having to end it.
    bool ClosedInTime() const { return opened_ && !ended_; }

private:
    static constexpr int kCloseWithinMs = 3000;

    void Poll()
    {
        if (opened_) {
            if (!box_ || !box_->isVisible()) {
                poll_.stop();
            } else if (sinceInspected_.elapsed() > kCloseWithinMs) {
                ended_ = true;
                box_->done(0);
            }
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("MessageBox") || !box->isVisible())
            return;
        opened_ = true;
        box_ = box;
        sinceInspected_.start();
        inspect_(*box);
    }

    std::function<void(QMessageBox&)> inspect_;
    QTimer poll_;
    QPointer<QMessageBox> box_;
    QElapsedTimer sinceInspected_;
    bool opened_ = false;
    bool ended_ = false;
};
