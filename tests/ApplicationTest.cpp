// The application object: its title, and the default error handler that reports what
// escapes an event handler and lets the program go on.
#include "support/FormFixture.h"
#include "support/ModalBox.h"
#include "support/Printing.h"

#include "platform/Application.h"
#include "platform/Cp936.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The last character decides, by comparison with '.', which is 0x2E: a higher one gets a full
// stop, and the same or a lower one leaves the text alone. An empty text has no last character and
// stays empty.
TEST(ErrorMessageText, AppendsAFullStopAfterACharacterAboveIt)
{
    struct Case
    {
        std::string_view message;
        std::string_view shown;
    };
    // '/' is 0x2F and '-' is 0x2D, so "a/" and "a-" hold the boundary from both sides. The 0xD0
    // that ends the double-byte case is negative as a signed char, so comparing plain chars on a
    // platform where char is signed would lose its full stop.
    const Case cases[] = {
        {"", ""},
        {"a/", "a/."},  // '/' is the code right after '.'
        {"abc", "abc."},
        {"Error 42", "Error 42."},
        {"\xD6\xD0", "\xD6\xD0."},  // a double-byte character
        {"abc.", "abc."},
        {"a-", "a-"},
        {"a!", "a!"},
        {"a ", "a "},
        {"line\r\n", "line\r\n"},
        {".", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message));
        EXPECT_EQ(ErrorMessageText(c.message), c.shown);
    }
}

// The folders go first, then everything from the first full stop on, then the letters after the
// first are lowered: "/x/UiDemos.Bin.exe" gives "UiDemos" and then "Uidemos". The first letter is
// kept rather than raised, so "aBC" gives "abc".
TEST(ApplicationTitleFor, FileNameCutAtItsFirstFullStopWithTheRestInLowerCase)
{
    struct Case
    {
        std::string_view path;
        std::string_view title;
    };
    // Paths are UTF-8 and titles code page 936, so the last case also checks the conversion. Its
    // title is written as two literals because the "de" of "demo" are hex digits and would be read
    // as part of the \xBE escape. ".hidden" has its first full stop at the very start, which
    // leaves nothing.
    const Case cases[] = {
        {"/usr/bin/uidemos", "uidemos"},
        {"/x/UiDemos.Bin.exe", "Uidemos"},
        {"UIDEMOS", "Uidemos"},
        {"/opt/My.App/Project1.exe", "Project1"},  // a full stop in a folder does not count
        {"/x/aBC", "abc"},
        {"/x/9ABC", "9abc"},
        {"/x/.hidden", ""},
        {reinterpret_cast<const char*>(u8"/opt/演示DEMO.bin"),
         "\xD1\xDD\xCA\xBE"
         "demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(ApplicationTitleFor(c.path), c.title);
    }
}

TEST(ApplicationTitle, FollowsThisExecutable)
{
    // This executable is ApplicationTest: its first letter as it stands, the rest in lower case.
    ASSERT_NE(Application, nullptr);
    // The expected text depends on the file name of the test binary, so renaming the test target
    // means changing it here and in the check of Qt's name below.
    EXPECT_EQ(Application->Title(), "Applicationtest");
    // Qt titles the application's own hidden window with this name.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Applicationtest"));
}

// What the message box showed while it was up.
struct Seen
{
    bool shown = false;
    bool closed = false;
    QString title;
    QString text;
    // This default, like those of the icon and the modality, differs from what the tests expect,
    // so a value that was never recorded cannot pass for a correct one.
    Qt::TextFormat format = Qt::AutoText;
    QPoint centre;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconDrawn = false;
    Qt::WindowModality modality = Qt::NonModal;
    QStringList buttons;
};

// Escape works on a box with no Cancel button because QMessageBox takes a lone button as its
// escape button.
enum class Close { ClickOk, Enter, Escape };

// Runs `action`, which should end up in a modal message box; from inside the box's own
// loop, records the box and closes it the way the user would.
Seen WhileBoxIsUp(const std::function<void()>& action, Close how)
{
    Seen seen;
    // The watch has to exist before the action runs, since a modal box holds the action up until
    // it is closed. The properties are copied inside the callback, while the box is certain to
    // exist.
    const ModalBoxWatch watch([&](QMessageBox& box) {
        seen.title = box.windowTitle();
        seen.text = box.text();
        seen.format = box.textFormat();
        seen.centre = box.frameGeometry().center();
        seen.icon = box.icon();
        seen.iconDrawn = !box.iconPixmap().isNull();
        seen.modality = box.windowModality();
        for (QAbstractButton* button : box.buttons())
            seen.buttons << button->text();
        // Keys go to the widget with the focus inside the box, or to the box itself when none has
        // it.
        QWidget* focus = box.focusWidget() ? box.focusWidget() : &box;
        switch (how) {
        case Close::ClickOk:
            if (!box.buttons().isEmpty())
                QTest::mouseClick(box.buttons().first(), Qt::LeftButton);
            break;
        case Close::Enter: QTest::keyClick(focus, Qt::Key_Return); break;
        case Close::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
        }
    });
    action();
    // Both answers are asked for only after the action has returned, when the box has had its
    // chance to open and close.
    seen.shown = watch.Opened();
    seen.closed = watch.ClosedInTime();
    return seen;
}

using ErrorHandler = FormFixture;

TEST_F(ErrorHandler, ShowsTheMessageOfAnErrorFromAClickHandlerAndTheProgramGoesOn)
{
    struct Case
    {
        // The bytes B4 ED CE F3 are the two characters of the fourth case in this encoding; the
        // handler has to add the full stop and convert the text for Qt.
        std::string message;  // code page 936
        QString shown;
        Close close;
    };
    // ')' is 0x29, below the full stop, so the index message stays as it is, while '>' is 0x3E and
    // gets one. The "<b>" must appear literally, which the check for plain text below backs up.
    const Case cases[] = {
        {"Boom", QStringLiteral("Boom."), Close::ClickOk},
        {"List index out of bounds (5)", QStringLiteral("List index out of bounds (5)"), Close::Enter},
        {"Already a sentence.", QStringLiteral("Already a sentence."), Close::Escape},
        {"\xB4\xED\xCE\xF3", QString::fromUtf16(u"错误."), Close::ClickOk},
        {"Why!", QStringLiteral("Why!"), Close::Enter},
        {"Cannot open <b>", QStringLiteral("Cannot open <b>."), Close::Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        int calls = 0;
        Form1->BnStati->OnClick = [&](TObject*) {
            ++calls;
            throw std::runtime_error(c.message);
        };
        const Seen seen = WhileBoxIsUp([] { QTest::mouseClick(Form1->BnStati, Qt::LeftButton); }, c.close);
        // Without a box the other fields hold only their defaults, so the test stops here instead
        // of reporting each of them.
        ASSERT_TRUE(seen.shown) << "no message box";
        EXPECT_TRUE(seen.closed);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen.title, platform::FromAnsi(Application->Title()));
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.format, Qt::PlainText);
        // In the middle of the screen, give or take the frame a window manager adds.
        EXPECT_LE((seen.centre - Form1->screen()->availableGeometry().center()).manhattanLength(), 16);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_TRUE(seen.iconDrawn);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_EQ(seen.buttons, QStringList {QStringLiteral("OK")});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is gone";

        // The window is still there and the next click is handled as usual.
        EXPECT_TRUE(Form1->isVisible());
        int later = 0;
        Form1->BnStati->OnClick = [&](TObject*) { ++later; };
        QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
        EXPECT_EQ(later, 1);
    }
}

// Something thrown that is no std::exception still reaches the handler.
TEST_F(ErrorHandler, ReportsAnErrorOfAnyTypeFromAnyKindOfHandler)
{
    struct Trigger
    {
        const char* what;
        // Arming is kept apart from firing so that only the event itself runs under the watch. The
        // OnCreate case arms nothing, because its form lives only inside the firing step.
        std::function<void()> arm;
        std::function<void()> fire;
    };
    const Trigger triggers[] = {
        {"button click, not a std::exception", [] { Form1->BnRefer->OnClick = [](TObject*) { throw 42; }; },
         [] { QTest::mouseClick(Form1->BnRefer, Qt::LeftButton); }},
        {"mouse press over Memo1",
         [] {
             // The click is sent to the viewport because that child, not the scroll area around
             // it, receives the mouse events over the text.
             Form1->Memo1->OnMouseDown
                 = [](TObject*, TMouseButton, TShiftState, int, int) { throw std::logic_error("press"); };
         },
         [] { QTest::mouseClick(Form1->Memo1->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10)); }},
        {"OnCreate of a form", [] {},
         [] {
             TForm form;
             form.OnCreate = [](TObject*) { throw std::runtime_error("create"); };
             // Nothing between here and the test body catches exceptions, so the error has to be
             // dealt with inside DoCreate for the box to be seen at all.
             form.DoCreate();
         }},
    };
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.what);
        t.arm();
        const Seen seen = WhileBoxIsUp(t.fire, Close::ClickOk);
        ASSERT_TRUE(seen.shown) << "no message box";
        EXPECT_TRUE(seen.closed);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        // The wording is left open because a thrown int carries no message of its own.
        EXPECT_FALSE(seen.text.isEmpty());
        EXPECT_EQ(seen.title, platform::FromAnsi(Application->Title()));
        EXPECT_TRUE(Form1->isVisible());
    }
}

// An object whose event() throws for user events.
class Thrower final : public QObject
{
public:
    int delivered = 0;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before the throw, so the delivery that fails is counted too and the next one is
        // the second, which succeeds.
        ++delivered;
        if (delivered == 1)
            throw std::runtime_error("Thrown from event");
        return true;
    }
};

// No form event handler is involved here: the exception leaves QObject::event itself, and both
// ways of delivery pass through the application object's notify().
TEST_F(ErrorHandler, CatchesAnErrorThatAnObjectsEventThrowsAtTheApplicationObject)
{
    struct Delivery
    {
        const char* what;
        std::function<void(Thrower&)> deliver;
    };
    const Delivery deliveries[] = {
        {"sendEvent",
         [](Thrower& object) {
             QEvent event(QEvent::User);
             EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event)) << "not handled";
         }},
        {"postEvent through the event loop",
         [](Thrower& object) {
             // A posted event must be on the heap, since the queue takes ownership and deletes it;
             // the one given to sendEvent above stays with the caller and can live on the stack.
             QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
             EXPECT_TRUE(QTest::qWaitFor([&] { return object.delivered > 0; }, 5000));
         }},
    };
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.what);
        // A new object for each way of delivery starts again at a count of 0, so its first user
        // event throws.
        Thrower object;
        const Seen seen = WhileBoxIsUp([&] { d.deliver(object); }, Close::Enter);
        ASSERT_TRUE(seen.shown) << "no message box";
        EXPECT_TRUE(seen.closed);
        EXPECT_EQ(seen.text, QStringLiteral("Thrown from event."));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.title, platform::FromAnsi(Application->Title()));

        // The object and the loop carry on.
        QEvent again(QEvent::User);
        // The count goes from 1 to 2 without a throw, so the result is now the true that event()
        // returns, against the false of the failed sendEvent.
        EXPECT_TRUE(QCoreApplication::sendEvent(&object, &again));
        EXPECT_EQ(object.delivered, 2);
    }
}

}  // namespace
