// Another client destroys the hidden window by which the program owns the clipboard and the
// primary selection. Read back as another client reads them, over the test's own connection.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "support/ChildRun.h"
#include "support/OtherClient.h"
#include "support/XcbConnection.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Copies `text` to both selections and returns Qt's clipboard window, which then owns them.
xcb_window_t Copy(const OtherClient& other, const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    QCoreApplication::processEvents();
    return OwnerOf(other.X(), "CLIPBOARD");
}

bool Exists(const XcbConnection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply != nullptr;
}

// Whether Qt's event loop has handed on the destruction of `window`, to every filter.
class DestroyNotifySeen final : public QAbstractNativeEventFilter
{
public:
    explicit DestroyNotifySeen(xcb_window_t window) : window_(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyNotifySeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
            seen_ = true;
        return false;
    }
    bool Seen() const { return seen_; }

private:
    const xcb_window_t window_;
    bool seen_ = false;
};

// Another client destroys the window; the program sees it when its event loop runs.
void Destroy(OtherClient& other, xcb_window_t window)
{
    xcb_destroy_window(other.X().Connection(), window);
    other.X().RoundTrip();
}

TEST(ClipboardWindowTest, MadeAgainWithWhatWasCopied)
{
    OtherClient other;
    const xcb_window_t window = Copy(other, QStringLiteral("复制的 text"));
    ASSERT_NE(window, xcb_window_t {XCB_WINDOW_NONE});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Destroy(other, window);
        ASSERT_TRUE(SpinUntil([&] { return Exists(other.X(), window); })) << "the window was not made again";
        ASSERT_TRUE(SpinUntil([&] { return OwnerOf(other.X(), "PRIMARY") == window; }));
        EXPECT_EQ(other.Read("CLIPBOARD"), "复制的 text");
        EXPECT_EQ(other.Read("PRIMARY"), "复制的 text");
    }
    // A later copy goes through it, and Qt hears of the next one another client makes.
    EXPECT_EQ(Copy(other, QStringLiteral("later")), window);
    EXPECT_EQ(other.Read("CLIPBOARD"), "later");
    bool changed = false;
    const QMetaObject::Connection watch
        = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                           [&](QClipboard::Mode mode) { changed |= mode == QClipboard::Clipboard; });
    other.Take("CLIPBOARD");
    EXPECT_TRUE(SpinUntil([&] { return changed; })) << "Qt did not hear of another client's copy";
    QObject::disconnect(watch);
}

// A selection that another client took between the window's end and its making again stays
// that client's.
TEST(ClipboardWindowTest, LeavesWhatAnotherTookMeanwhile)
{
    OtherClient other;
    const xcb_window_t window = Copy(other, QStringLiteral("ours"));
    Destroy(other, window);
    other.Take("CLIPBOARD");
    ASSERT_TRUE(SpinUntil([&] { return Exists(other.X(), window); }));
    ASSERT_TRUE(SpinUntil([&] { return OwnerOf(other.X(), "PRIMARY") == window; }));
    EXPECT_EQ(OwnerOf(other.X(), "CLIPBOARD"), other.Window());
}

// Run by CannotBeMadeAgainSaysSoOnce in a child, whose standard error it reads: an id that is
// taken when the window is to be made again.
TEST(ClipboardWindowTest, DISABLED_Squatted)
{
    OtherClient other;
    const xcb_window_t window = Copy(other, QStringLiteral("ours"));
    Destroy(other, window);
    // Before Qt's event loop sees the window go, the same client gives its id to another.
    xcb_connection_t* qt = QtConnection();
    ASSERT_NE(qt, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(qt)).data;
    xcb_create_window(qt, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(qt);
    const DestroyNotifySeen seen(window);
    ASSERT_TRUE(SpinUntil([&] { return seen.Seen(); }));
    xcb_destroy_window(qt, window);
    xcb_flush(qt);
    for (int copy = 0; copy < 3; ++copy) {
        QGuiApplication::clipboard()->setText(QStringLiteral("lost"), QClipboard::Clipboard);
        QCoreApplication::processEvents();
    }
    other.X().RoundTrip();
    SpinUntil([] { return false; }, 1000);  // time for Qt to hear of every error its copies made
}

TEST(ClipboardWindowTest, CannotBeMadeAgainSaysSoOnce)
{
    const ChildRun run
        = RunChild(QStringLiteral("ClipboardWindowTest.DISABLED_Squatted"), QProcessEnvironment::systemEnvironment());
    ExpectChildPassed(run);
    // Every line that is not GoogleTest's own.
    const QStringList said = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .filter(QRegularExpression(QStringLiteral("^(?!\\[|Note: Google Test)")));
    ASSERT_EQ(said.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(said.front().startsWith(QStringLiteral("uidemos: "))
                && said.front().contains(QStringLiteral("copying")))
        << run.output.toStdString();
}

}  // namespace
