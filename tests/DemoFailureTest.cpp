// An error raised while the demonstration runs: the bar is released before the error
// reaches the application's default handler. This test's own MessageDlg stands in for
// the library's and raises the error once the bar has run full.
//
// It does so at link time, through a link seam: the linker takes an object out of a
// static library only for a symbol still undefined, and this file defines MessageDlg
// before the libraries are searched. platform/MessageDlg.cpp holds that function alone,
// so its object is never taken, and the form's call in Unit1.cpp reaches the one below.
#include "support/FormFixture.h"
#include "support/ModalBox.h"

#include "platform/Cp936.h"
#include "platform/MessageDlg.h"

#include <QProgressBar>

#include <stdexcept>

namespace {

int barsWhenRaised = -1;
int barValueWhenRaised = -1;

}  // namespace

int MessageDlg(std::string_view, TMsgDlgType, TMsgDlgButtons, int)
{
    const auto bars = Form1->StatusBar1->findChildren<QProgressBar*>();
    barsWhenRaised = static_cast<int>(bars.size());
    barValueWhenRaised = bars.isEmpty() ? -1 : bars.front()->value();
    throw std::runtime_error("no dialog today");
}

namespace {

using DemoFailure = FormFixture;

TEST_F(DemoFailure, TheBarIsReleasedBeforeTheErrorIsShown)
{
    int barsWhileErrorShown = -1;
    std::string shown;
    const ModalBoxWatch watch([&](QMessageBox& box) {
        barsWhileErrorShown = static_cast<int>(Form1->findChildren<QProgressBar*>().size());
        shown = platform::ToAnsi(box.text());
        box.accept();
    });
    QTest::mouseClick(Form1->BnDemon, Qt::LeftButton);
    EXPECT_EQ(barsWhenRaised, 1);
    EXPECT_EQ(barValueWhenRaised, 10000);
    EXPECT_EQ(barsWhileErrorShown, 0);
    EXPECT_EQ(shown, "no dialog today.");
    EXPECT_TRUE(Form1->isVisible()) << "the program goes on";
}

}  // namespace
