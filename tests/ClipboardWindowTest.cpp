// Another client destroys the hidden window by which the program owns the clipboard and the
// primary selection. Read back as another client reads them, over the test's own connection.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "support/ChildRun.h"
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

xcb_window_t OwnerOf(const XcbConnection& x, const char* selection)
{
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.Atom(selection)), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t {XCB_WINDOW_NONE};
}

// Lets Qt's event loop run until `done` holds or `ms` milliseconds have passed.
template <class Done>
bool SpinUntil(Done done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The other client: its own window, from which it asks for selections and takes them.
class OtherClient
{
public:
    OtherClient()
    {
        window_ = x_.Make({.width = 1, .height = 1});
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x_.Connection(), window_, XCB_CW_EVENT_MASK, &events);
        x_.RoundTrip();
    }

    const XcbConnection& X() const { return x_; }

    // The selection as UTF8_STRING, or nothing when it has no owner or the owner refuses.
    std::optional<std::string> Read(const char* selection)
    {
        xcb_connection_t* c = x_.Connection();
        xcb_convert_selection(c, window_, x_.Atom(selection), x_.Atom("UTF8_STRING"), x_.Atom("READ_BACK"),
                              XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<xcb_atom_t> property;
        SpinUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
                    property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
                std::free(event);
            }
            return property.has_value();
        });
        if (!property || *property == XCB_ATOM_NONE)
            return std::nullopt;
        return x_.Property(window_, "READ_BACK");
    }

    // As a well-made client takes it: at the server's time, which an empty change of a
    // property on its own window tells.
    void Take(const char* selection)
    {
        xcb_connection_t* c = x_.Connection();
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, x_.Atom("TAKE_TIME"), XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (time == XCB_CURRENT_TIME) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event || event->response_type == 0) {
                std::free(event);
                break;
            }
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
        }
        xcb_set_selection_owner(c, window_, x_.Atom(selection), time);
        x_.RoundTrip();
    }
    xcb_window_t Window() const { return window_; }

private:
    XcbConnection x_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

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
