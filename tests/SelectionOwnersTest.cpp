// Pastes from X clients that own the clipboard and the primary selection in every way an
// owner may: the box takes the text where there is text, in whatever target and encoding it
// comes, and is left as it was where there is none, and Qt says nothing meanwhile.
#include "support/FormFixture.h"
#include "support/Texts.h"

#include "platform/Cp936.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// What Qt says while a test runs.
QStringList said;
void Note(QtMsgType, const QMessageLogContext&, const QString& message)
{
    said << message;
}

class SelectionOwners : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        said.clear();
        previous_ = qInstallMessageHandler(Note);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        for (QProcess* owner : owners_) {
            owner->kill();
            owner->waitForFinished(5000);
        }
        qDeleteAll(owners_);
        FormFixture::TearDown();
    }

    // Starts XClient with `args` and `input` on its standard input, and returns once it owns
    // the clipboard.
    bool StartOwner(const QStringList& args, const std::string& input = {})
    {
        auto* owner = new QProcess;
        owners_.push_back(owner);
        owner->start(QStringLiteral(UIDEMOS_X_CLIENT), args);
        owner->write(input.data(), static_cast<qint64>(input.size()));
        owner->closeWriteChannel();
        QClipboard& clipboard = *QGuiApplication::clipboard();
        return owner->waitForReadyRead(20000) && owner->readLine().trimmed() == "owner"
            && QTest::qWaitFor([&] { return !clipboard.ownsClipboard(); }, 10000);
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<QProcess*> owners_;
};

// The box's text after pasting UTF-8 `utf8` at its end: code page 936 with CR LF.
std::string AnsiOf(const std::string& utf8)
{
    std::string ansi = platform::ToAnsi(QString::fromStdString(utf8));
    for (std::size_t lf = 0; (lf = ansi.find('\n', lf)) != std::string::npos; lf += 2)
        ansi.insert(lf, 1, '\r');
    return ansi;
}

struct OwnerCase
{
    const char* what;
    QStringList args;                   // XClient's
    std::string input;                  // on its standard input
    std::optional<std::string> pasted;  // in UTF-8; none: the box is left as it was
};

OwnerCase Offer(const char* what, const char* how, const std::string& bytes, std::optional<std::string> pasted)
{
    return {what, {QStringLiteral("offer"), QString::fromLatin1(how)}, bytes, std::move(pasted)};
}

const std::string kCjk = reinterpret_cast<const char*>(u8"中文，汉字 and text");
// 中文 in GB 2312, in COMPOUND_TEXT's GR after ESC $ ) A, between ASCII.
const std::string kCompound = "GB \x1B$)A\xD6\xD0\xCE\xC4 text";
const std::string kCompoundUtf8 = reinterpret_cast<const char*>(u8"GB 中文 text");
// More than a piece of an incremental transfer, with line breaks.
const std::string kLong = Repeat(reinterpret_cast<const char*>(u8"汉字 in pieces\n"), 40000);

TEST_F(SelectionOwners, ThePasteTakesTextWhereThereIsTextAndLeavesTheBoxElse)
{
    const std::vector<OwnerCase> cases = {
        Offer("CJK in UTF8_STRING", "utf8", kCjk, kCjk),
        Offer("invalid UTF-8", "utf8", "caf\xFF!", "caf\xEF\xBF\xBD!"),
        Offer("Latin-1 in STRING", "string", "caf\xE9 na\xEFve \xA9", "caf\xC3\xA9 na\xC3\xAFve \xC2\xA9"),
        Offer("STRING from an owner that refuses TARGETS", "string-unlisted", "plain", "plain"),
        Offer("CJK in COMPOUND_TEXT", "compound", kCompound, kCompoundUtf8),
        Offer("an incremental transfer", "incr", kLong, kLong),
        {"4096 targets that name nothing",
         {QStringLiteral("junk"), QStringLiteral("4096"), QString::fromStdString(kCjk)},
         {},
         kCjk},
        Offer("UTF8_STRING in 32-bit units", "format32", kCjk, std::nullopt),
        Offer("UTF8_STRING of type INTEGER", "wrong-type", kCjk, std::nullopt),
        Offer("an empty answer", "empty", "", std::nullopt),
        Offer("an answer in a property never written", "unwritten", kCjk, std::nullopt),
        Offer("no target at all", "refuses", kCjk, std::nullopt),
        Offer("an owner that quits mid-transfer", "incr-quits", kLong, std::nullopt),
        Offer("an incremental transfer that stops", "incr-stops", kLong, std::nullopt),
        Offer("an incremental transfer that never ends", "incr-endless", kLong, std::nullopt),
        {"an owner that never answers", {QStringLiteral("stall")}, {}, std::nullopt},
    };
    TMemo& memo = *Form1->Memo1;
    const std::string before = "before ";
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartOwner(c.args, c.input)) << "XClient did not take the clipboard";
        memo.SetText(before);
        memo.setFocus();
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(memo.Text(), before + (c.pasted ? AnsiOf(*c.pasted) : "")) << "Ctrl+V";
        if (c.pasted) {
            // The same owner holds the primary selection: a middle click below the text.
            memo.SetText(before);
            QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, QPoint(4, memo.viewport()->height() - 4));
            EXPECT_EQ(memo.Text(), before + AnsiOf(*c.pasted)) << "middle click";
        }
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').left(2000).toStdString();
        said.clear();
    }
}

TEST_F(SelectionOwners, TheContextMenuOffersPasteWhileAnotherClientOwnsTheClipboardAndAsksItNothing)
{
    const auto pasteEnabled = [] {
        const std::unique_ptr<QMenu> menu(Form1->Memo1->createStandardContextMenu());
        for (const QAction* action : menu->actions()) {
            if (action->text().remove(u'&').startsWith(QLatin1String("Paste")))
                return action->isEnabled();
        }
        ADD_FAILURE() << "no Paste in the menu";
        return false;
    };
    // A million targets that name nothing: naming them would take minutes.
    ASSERT_TRUE(StartOwner({QStringLiteral("junk"), QStringLiteral("1000000")}));
    EXPECT_TRUE(pasteEnabled());
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').left(2000).toStdString();
    // Gone, and the clipboard with it.
    owners_.back()->kill();
    owners_.back()->waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pasteEnabled(); }, 10000)) << "Paste with no owner";
}

}  // namespace

// An owner that never answers holds up neither the window nor the keys typed meanwhile: the
// box waits for its answer from the event loop, the keys follow once it gives up.
TEST_F(SelectionOwners, TheWindowGoesOnWhileAnOwnerKeepsThePasteWaiting)
{
    ASSERT_TRUE(StartOwner({QStringLiteral("stall")}));
    TMemo& memo = *Form1->Memo1;
    memo.SetText("ab");
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    const auto waiting = [&] { return memo.viewport()->cursor().shape() == Qt::BusyCursor; };
    ASSERT_TRUE(waiting()) << "the paste was read before the key returned";
    int turns = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++turns; });
    ticks.start(10);
    QTest::keyClicks(&memo, QStringLiteral("cd"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !waiting(); }, 10000)) << "the paste never gave up";
    EXPECT_GT(turns, 10) << "the event loop stood still";
    QTest::qWait(50);
    EXPECT_EQ(memo.Text(), "abcd") << "the keys typed meanwhile";
}
