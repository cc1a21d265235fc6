// The progress bar that the demonstration button runs over the status bar's second panel.
#include "support/FormFixture.h"
#include "support/ModalBox.h"

#include "platform/Cp936.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

#include <cstdlib>

namespace {

// Right and Bottom are exclusive edges, so width and height are plain differences: Left 53 and
// Right 319 give a width of 266, and QRect::right() then answers 318.
QRect PanelGeometry(const TStatusBar& bar)
{
    const TRect r = bar.PanelRect(1);
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

// Returns null when no progress bar sits directly under the status bar, which is how the tests see
// that a run has removed it.
QProgressBar* BarIn(const TStatusBar& bar)
{
    return bar.findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// Counts the paint events of the first progress bar that joins the status bar.
class PaintCounter : public QObject
{
public:
    // The bar exists only during a run, so the filter starts on its parent and must be in place
    // before the click.
    explicit PaintCounter(QWidget* statusBar) { statusBar->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The cast succeeds only if the child is already constructed as far as QProgressBar
            // when the event arrives.
            if (auto* bar = qobject_cast<QProgressBar*>(static_cast<QChildEvent*>(event)->child()))
                bar->installEventFilter(this);
        } else if (event->type() == QEvent::Paint && qobject_cast<QProgressBar*>(watched)) {
            ++paints;
        }
        // False passes the event on, so the bar still paints while it is counted.
        return false;
    }
};

// The -1 defaults cannot be mistaken for a real reading, so a box that opens without a bar fails
// the value checks.
struct SeenInBox
{
    bool opened = false;
    QRect geometry;
    int value = -1;
    int maximum = -1;
    bool visible = false;
};

// Clicks BnDemon and, while the message box is open, notes the bar, then presses `key`.
SeenInBox RunDemo(Qt::Key key = Qt::Key_Return)
{
    SeenInBox seen;
    // The watch must exist before the click, which returns only after the box has closed. The
    // values are copied inside the callback because the bar is gone by then.
    const ModalBoxWatch watch([&](QMessageBox& box) {
        seen.opened = true;
        if (const QProgressBar* bar = BarIn(*Form1->StatusBar1)) {
            seen.geometry = bar->geometry();
            seen.value = bar->value();
            seen.maximum = bar->maximum();
            seen.visible = bar->isVisible();
        }
        QTest::keyClick(&box, key);
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    return seen;
}

using ProgressDemo = FormFixture;

TEST_F(ProgressDemo, TheBarCoversPanelOneRunsFullAndIsGoneAfterTheBox)
{
    PaintCounter counter(Form1->StatusBar1);
    const SeenInBox seen = RunDemo();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, PanelGeometry(*Form1->StatusBar1));
    EXPECT_EQ(seen.geometry.left(), 50 + 2 + 1) << "panel 1 begins where panel 0 ends";
    EXPECT_EQ(seen.geometry.left() + seen.geometry.width(), Form1->StatusBar1->width() - 1)
        << "and reaches to the right end of the bar";
    EXPECT_EQ(seen.value, 10000);
    EXPECT_EQ(seen.maximum, 10000);
    EXPECT_TRUE(seen.visible);
    // A lower bound only: Qt may merge pending updates, so the exact number of paints is not
    // fixed.
    EXPECT_GT(counter.paints, 10) << "the bar repaints itself as it fills";
    EXPECT_EQ(BarIn(*Form1->StatusBar1), nullptr);
    // This search is recursive, so it would also find a bar left under another parent in the form.
    EXPECT_EQ(Form1->findChildren<QProgressBar*>().size(), 0);
}

TEST_F(ProgressDemo, ANewRunTakesThePanelAsLastDrawnAfterAResize)
{
    Form1->resize(700, 420);
    QTRY_COMPARE(Form1->StatusBar1->width(), 700);
    QTest::qWait(50);  // let the status bar repaint at its new size
    const SeenInBox seen = RunDemo(Qt::Key_Escape);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, PanelGeometry(*Form1->StatusBar1));
    // QRect::right() is left + width - 1, so 698 here is the same edge as width() - 1 = 699 in the
    // test above.
    EXPECT_EQ(seen.geometry.right(), 700 - 2);
    EXPECT_EQ(seen.value, 10000);
}

TEST(ProgressDemoBeforeShow, AZeroSizedBarStillRunsAndReports)
{
    TForm1 form;
    // RunDemo reaches the form through this global, which has to be set by hand without the
    // fixture.
    Form1 = &form;
    form.DoCreate();  // never shown, so the panel was never drawn
    const SeenInBox seen = RunDemo();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.geometry, QRect(0, 0, 0, 0));
    // A default QRect also equals the empty geometry above, so it is this value that proves a bar
    // was found.
    EXPECT_EQ(seen.value, 10000);
    EXPECT_EQ(BarIn(*form.StatusBar1), nullptr);
    Form1 = nullptr;
}

TEST_F(ProgressDemo, TheMessageBoxIsAModalInformationBoxWithOneOkButton)
{
    // The expectations run inside the callback; without this flag a box that never opened would
    // pass unnoticed.
    bool checked = false;
    const ModalBoxWatch watch([&](QMessageBox& box) {
        checked = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Information"));
        EXPECT_EQ(platform::ToAnsi(box.text()), "\xD1\xDD\xCA\xBE\xB2\xD9\xD7\xF7\xD2\xD1\xBE\xAD\xCD\xEA\xB3\xC9!");
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        // Guards the indexing of the first button below.
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.buttons()[0]->text(), QStringLiteral("OK"));
        EXPECT_EQ(box.defaultButton(), box.buttons()[0]);
        EXPECT_EQ(box.escapeButton(), box.buttons()[0]);
        EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
        const QPoint centre = box.screen()->availableGeometry().center();
        // The tolerance allows a pixel of rounding on each axis.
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
            // In a box 300 wide, the button's right edge must be at 270 or beyond.
            EXPECT_LE(box.width() - button.right(), 30) << "at the right";
        }
        // The main window takes no input meanwhile.
        EXPECT_TRUE(QApplication::activeModalWidget() == &box);
        // Ends the modal loop, so that the mouse click below can return.
        box.buttons()[0]->click();
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the click returns once the box is closed";
}

TEST_F(ProgressDemo, EnterAndEscapeBothCloseTheBox)
{
    EXPECT_TRUE(RunDemo(Qt::Key_Return).opened);
    EXPECT_TRUE(RunDemo(Qt::Key_Escape).opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
