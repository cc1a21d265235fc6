// The progress bar that the demonstration button runs over the status bar's second panel.
#include "support/FormFixture.h"
#include "support/ModalBox.h"
#include "support/Printing.h"
#include "support/XcbClient.h"

#include "app/Captions.h"
#include "demos/HanCount.h"
#include "platform/Cp936.h"
#include "platform/ProgressBar.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QRect PanelGeometry(const TStatusBar& bar)
{
    const TRect r = bar.PanelRect(1);
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

QProgressBar* BarIn(const TStatusBar& bar)
{
    return bar.findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// Notes the position at each drawing of the first progress bar that joins the status bar.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget* statusBar) { statusBar->installEventFilter(this); }
    std::vector<int> drawn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* bar = qobject_cast<QProgressBar*>(static_cast<QChildEvent*>(event)->child()))
                bar->installEventFilter(this);
        } else if (event->type() == QEvent::Paint) {
            if (const auto* bar = qobject_cast<QProgressBar*>(watched))
                drawn.push_back(bar->value());
        }
        return false;
    }
};

struct SeenInBox
{
    bool opened = false;
    QRect geometry;
    int value = -1;
    int maximum = -1;
    bool visible = false;
    bool closedByKey = false;
};

// Clicks BnDemon and, while the message box is open, calls `whileOpen` and notes the bar,
// then presses `key` (and closes the box itself if the key did not).
SeenInBox RunDemo(Qt::Key key = Qt::Key_Return, const std::function<void()>& whileOpen = {})
{
    SeenInBox seen;
    const ModalBoxWatch watch([&](QMessageBox& box) {
        seen.opened = true;
        if (whileOpen)
            whileOpen();
        if (const QProgressBar* bar = BarIn(*Form1->StatusBar1)) {
            seen.geometry = bar->geometry();
            seen.value = bar->value();
            seen.maximum = bar->maximum();
            seen.visible = bar->isVisible();
        }
        // As the keyboard gives it: to the box's focus widget, through the window.
        QTest::keyClick(box.windowHandle(), key);
        seen.closedByKey = !box.isVisible();
        if (!seen.closedByKey)
            box.done(0);
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    return seen;
}

// A click in the middle of `control` that takes the window system's way in, where a modal
// box holds it back; QTest's clicks on a widget go straight to it.
void ClickThroughTheWindow(const QWidget& control)
{
    QWidget* window = control.window();
    const QPoint at = control.mapTo(window, control.rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

using ProgressDemo = FormFixture;

TEST_F(ProgressDemo, TheBarCoversPanelOneRunsFullAndIsGoneAfterTheBox)
{
    PaintLog log(Form1->StatusBar1);
    bool drawnFull = false;
    const SeenInBox seen = RunDemo(Qt::Key_Return, [&] {
        drawnFull = QTest::qWaitFor([&] { return !log.drawn.empty() && log.drawn.back() == 10000; }, 5000);
    });
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, PanelGeometry(*Form1->StatusBar1));
    EXPECT_EQ(seen.geometry.left(), 50 + 2 + 1) << "panel 1 begins where panel 0 ends";
    EXPECT_EQ(seen.geometry.left() + seen.geometry.width(), Form1->StatusBar1->width() - 1)
        << "and reaches to the right end of the bar";
    EXPECT_EQ(seen.value, 10000);
    EXPECT_EQ(seen.maximum, 10000);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(drawnFull) << "the full bar is in view while the box is open";
    EXPECT_EQ(BarIn(*Form1->StatusBar1), nullptr);
    EXPECT_EQ(Form1->findChildren<QProgressBar*>().size(), 0);
}

// In a wide window the fill changes at nearly every step: the steps still set the position,
// but the bar is drawn at most once a frame, and full once the event loop runs.
TEST_F(ProgressDemo, AWideBarTakesEveryStepButIsDrawnAtMostOnceAFrame)
{
    for (const int width : {7680, 32767}) {
        SCOPED_TRACE(width);
        PaintLog log(Form1->StatusBar1);
        TProgressBar bar(Form1);
        bar.SetBounds(0, 0, width, 20);
        bar.SetVisible(true);
        bar.SetParent(Form1->StatusBar1);
        bar.SetMax(10000);
        bar.SetStep(1);
        const qreal hz = bar.screen()->refreshRate() > 0 ? bar.screen()->refreshRate() : 60;
        int missed = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 10000; ++i) {
            bar.StepIt();
            missed += bar.Position() != i;
        }
        const qint64 frames = clock.elapsed() * hz / 1000 + 1;
        EXPECT_EQ(missed, 0) << "steps that did not set the position";
        EXPECT_LE(static_cast<qint64>(log.drawn.size()), frames) << "drawings in " << clock.elapsed() << " ms";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !log.drawn.empty() && log.drawn.back() == 10000; }, 5000))
            << "the full bar was not drawn";
    }
}

TEST_F(ProgressDemo, ANewRunTakesThePanelAsLastDrawnAfterAResize)
{
    TStatusBar& bar = *Form1->StatusBar1;
    // Each drawing of panel 1, noted before the form's own handler keeps it.
    TRect drawn;
    const TDrawPanelEvent handler = bar.OnDrawPanel;
    bar.OnDrawPanel = [&drawn, handler](TStatusBar* statusBar, TStatusPanel* panel, const TRect& rect) {
        drawn = rect;
        handler(statusBar, panel, rect);
    };
    Form1->resize(700, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.width() == 700 && drawn == bar.PanelRect(1); }, 5000))
        << "the panel was not drawn at the new size";
    const SeenInBox seen = RunDemo(Qt::Key_Escape);
    bar.OnDrawPanel = handler;
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, PanelGeometry(bar));
    EXPECT_EQ(seen.geometry.right(), 700 - 2);
    EXPECT_EQ(seen.value, 10000);
}

TEST(ProgressDemoBeforeShow, AZeroSizedBarStillRunsAndReports)
{
    TForm1 form;
    Form1 = &form;
    form.DoCreate();  // never shown, so the panel was never drawn
    const SeenInBox seen = RunDemo();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, QRect(0, 0, 0, 0));
    EXPECT_EQ(seen.value, 10000);
    EXPECT_EQ(BarIn(*form.StatusBar1), nullptr);
    Form1 = nullptr;
}

TEST_F(ProgressDemo, TheMessageBoxIsAModalInformationBoxWithOneOkButton)
{
    bool checked = false;
    Form1->Memo3->SetText("\xD6\xD0\xCE\xC4");  // two characters for the count button
    const ModalBoxWatch watch([&](QMessageBox& box) {
        checked = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Information"));
        EXPECT_EQ(Hex(platform::ToAnsi(box.text())), Hex(caption::DemoDone));
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.buttons()[0]->text(), QStringLiteral("OK"));
        const QPoint centre = box.screen()->availableGeometry().center();
        EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 2) << "centred on the screen";
        // The button where the style puts a message box's buttons: below the message, in
        // the middle or at the right.
        const QRect button(box.buttons()[0]->mapTo(&box, QPoint()), box.buttons()[0]->size());
        const auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(message, nullptr);
        EXPECT_GT(button.top(), message->geometry().bottom());
        if (box.style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, &box)) {
            EXPECT_LE(std::abs(button.center().x() - box.rect().center().x()), 1) << "in the middle";
        } else {
            EXPECT_GT(button.left(), box.width() / 2) << "at the right";
            EXPECT_LE(box.width() - button.right(), 30) << "at the right";
        }
        // The main window takes no input meanwhile: a click on one of its buttons, as the
        // window system delivers it, does not reach the button.
        EXPECT_TRUE(QApplication::activeModalWidget() == &box);
        ClickThroughTheWindow(*Form1->BnStati);
        EXPECT_EQ(Hex(Form1->l_stat->Caption()), Hex(caption::l_stat)) << "the count ran under the box";
        box.buttons()[0]->click();
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the click returns once the box is closed";
    // Once it is closed, the same click counts.
    ClickThroughTheWindow(*Form1->BnStati);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(2));
}

TEST_F(ProgressDemo, EnterAndEscapeBothCloseTheBox)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : key == Qt::Key_Enter ? "keypad Enter" : "Enter");
        const SeenInBox seen = RunDemo(key);
        EXPECT_TRUE(seen.opened);
        EXPECT_TRUE(seen.closedByKey);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Another client destroys the box's X window while it is shown: the click returns as if the
// box were closed, without the bar, and the window takes input again.
TEST_F(ProgressDemo, ABoxThatAnotherClientDestroysEndsAsIfClosed)
{
    XcbClient other;
    ASSERT_TRUE(other.Connected());
    Form1->Memo3->SetText("\xD6\xD0");
    bool destroyed = false;
    const ModalBoxWatch watch([&](QMessageBox& box) {
        ASSERT_NE(BarIn(*Form1->StatusBar1), nullptr);
        xcb_destroy_window(other.Connection(), static_cast<xcb_window_t>(box.windowHandle()->winId()));
        other.RoundTrip();
        destroyed = true;
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    ASSERT_TRUE(destroyed);
    EXPECT_TRUE(watch.ClosedInTime()) << "the box stayed open without its window";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(BarIn(*Form1->StatusBar1), nullptr);
    ClickThroughTheWindow(*Form1->BnStati);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(1));

    // The next box is shown and closed as usual.
    const SeenInBox seen = RunDemo(Qt::Key_Escape);
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.closedByKey);
}

}  // namespace
