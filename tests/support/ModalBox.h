#pragma once
// Runs a check inside the nested loop of the next modal box, once it is shown.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Polls until a modal message box is visible, then calls `inspect` with it. The check
// must close the box, or the call that opened it never returns.
inline void WhenMessageBoxOpens(std::function<void(QMessageBox&)> inspect)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect = std::move(inspect)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        inspect(*box);
    });
    poll->start(10);
}
