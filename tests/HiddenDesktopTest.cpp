// The note beside the title list where the desktop lists its windows to no program: shown
// after 查阅 in the status bar's first panel, with the whole sentence as its hint and its
// accessible description, and never in the list. The desktop is a Wayland compositor of the
// test's own that answers and offers no window list, as GNOME's does.
#include "support/FormFixture.h"
#include "support/ListeningSocket.h"
#include "support/TitleWalk.h"

#include "app/Captions.h"
#include "platform/Cp936.h"
#include "platform/HintWindow.h"
#include "platform/WindowSource.h"

#include <QAccessible>
#include <QCursor>
#include <QLabel>
#include <QTest>

#include <wayland-server-core.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A Wayland display with no globals at all, served on a thread of its own at `path`.
class QuietCompositor
{
public:
    QuietCompositor() : display_(wl_display_create())
    {
        if (!display_ || !socket_.Listening() || wl_display_add_socket_fd(display_, socket_.Fd()) != 0)
            return;
        socket_.Release();  // the display's now
        serving_ = true;
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~QuietCompositor()
    {
        if (serving_) {
            wl_display_terminate(display_);
            thread_.join();
        }
        if (display_) {
            wl_display_destroy_clients(display_);  // the program's source is still connected
            wl_display_destroy(display_);
        }
    }
    QuietCompositor(const QuietCompositor&) = delete;
    QuietCompositor& operator=(const QuietCompositor&) = delete;

    bool Serving() const { return serving_; }
    const std::string& Path() const { return socket_.Path(); }

private:
    ListeningSocket socket_ {"quiet-0"};
    wl_display* display_;
    std::thread thread_;
    bool serving_ = false;
};

class HiddenDesktop : public FormFixture
{
protected:
    void SetUp() override
    {
        ::unsetenv("WAYLAND_DISPLAY");
        FormFixture::SetUp();
    }
    void TearDown() override
    {
        ::unsetenv("WAYLAND_DISPLAY");
        FormFixture::TearDown();
    }

    // What a click on 查阅 leaves in the first panel: its text and its hint.
    static std::pair<std::string, std::string> PanelAfterClick()
    {
        QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
        const TStatusPanel& panel = Form1->StatusBar1->Panels.at(0);
        return {panel.Text, panel.Hint};
    }
};

bool HintShowing()
{
    const QWidget* window = platform::HintWindow();
    return window && window->isVisible();
}

TEST_F(HiddenDesktop, AClickOnReferMarksTheFirstPanelOnlyWhileTheCompositorListsNothing)
{
    ScriptedSource desktop({{Form1->Handle(), QStringLiteral("main")}, {1001, QStringLiteral("other")}});
    platform::ScopedWindowSource use(desktop);
    const std::pair<std::string, std::string> noNote {"", ""};
    const std::pair<std::string, std::string> note {caption::WindowsHiddenMark, caption::WindowsHidden};

    EXPECT_EQ(PanelAfterClick(), noNote) << "no Wayland compositor";

    QuietCompositor compositor;
    ASSERT_TRUE(compositor.Serving());
    ::setenv("WAYLAND_DISPLAY", compositor.Path().c_str(), 1);
    EXPECT_EQ(PanelAfterClick(), note) << "a compositor that lists nothing";
    EXPECT_EQ(PanelAfterClick(), note) << "a second click";
    EXPECT_EQ(Form1->Memo2->Text(), "main\r\nother\r\nmain\r\nother\r\nmain\r\nother\r\n")
        << "the list holds the titles alone";

    // A screen reader reads the mark as the bar's name and the sentence as its description.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->StatusBar1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(platform::ToAnsi(bar->text(QAccessible::Name)), caption::WindowsHiddenMark);
    EXPECT_EQ(platform::ToAnsi(bar->text(QAccessible::Description)), caption::WindowsHidden);

    // The pointer resting on the mark shows the sentence; on the second panel nothing.
    const TRect first = Form1->StatusBar1->PanelRect(0);
    const TRect second = Form1->StatusBar1->PanelRect(1);
    EXPECT_EQ(Form1->StatusBar1->PanelHintAt(QPoint(second.Left + 20, second.Top + 2)), "");
    TStatusBar& statusBar = *Form1->StatusBar1;
    QCursor::setPos(statusBar.mapToGlobal(QPoint(first.Left + 10, first.Top + 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusBar.underMouse(); }, 2000)) << "the pointer is over the bar";
    QCursor::setPos(statusBar.mapToGlobal(QPoint(first.Left + 12, first.Top + 3)));
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 5000)) << "no hint over the mark";
    const auto* hint = qobject_cast<const QLabel*>(platform::HintWindow());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(platform::ToAnsi(hint->text()), caption::WindowsHidden);

    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(PanelAfterClick(), noNote) << "the compositor gone from the environment";
    EXPECT_EQ(platform::ToAnsi(bar->text(QAccessible::Description)), "");
}

}  // namespace
