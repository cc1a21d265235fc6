// 100 MiB pasted into the third box from another program over the X clipboard: nothing of
// it is lost, the count is exact, and the window goes on working afterwards.
#include "support/FormFixture.h"

#include "app/Captions.h"
#include "demos/HanCount.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>

#include <string>

namespace {

using BigPaste = FormFixture;

constexpr std::size_t kSize = 100u << 20;
constexpr std::size_t kLine = 64;

// A 64-byte UTF-8 line with four Chinese characters among full-width punctuation, Greek,
// kana and ASCII, and the same line as the box gives it back: code page 936, CR LF.
const std::string kHead = reinterpret_cast<const char*>(u8"中文，汉字αβカ");
const std::string kTail = [] {
    std::string tail = " After all he is only a child";
    tail.resize(kLine - 1 - kHead.size(), '.');
    return tail;
}();
const std::string kUtf8Line = kHead + kTail + "\n";
const std::string kAnsiLine = "\xD6\xD0\xCE\xC4\xA3\xAC\xBA\xBA\xD7\xD6\xA6\xC1\xA6\xC2\xA5\xAB" + kTail + "\r\n";

TEST_F(BigPaste, HundredMiBFromAnotherClientCountsExactlyAndTheWindowGoesOn)
{
    static_assert(kSize % kLine == 0);
    ASSERT_EQ(kUtf8Line.size(), kLine);
    const std::size_t lines = kSize / kLine;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::string text;
    text.reserve(kSize);
    for (std::size_t i = 0; i < lines; ++i)
        text += kUtf8Line;
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(kSize));
    file.close();
    text = {};

    // xclip takes the clipboard from us and serves the file until someone else takes it:
    // we take it back at the end, so that xclip lets its copy go.
    QClipboard& clipboard = *QGuiApplication::clipboard();
    clipboard.setText(QStringLiteral("ours"));
    ASSERT_TRUE(clipboard.ownsClipboard());
    const struct TakeBack
    {
        QClipboard& clipboard;
        ~TakeBack() { clipboard.setText(QStringLiteral("ours")); }
    } takeBack {clipboard};
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), file.fileName()});
    ASSERT_TRUE(xclip.waitForFinished(30000)) << "xclip (Debian package xclip) did not start";
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.ownsClipboard(); }, 10000)) << "xclip never took the clipboard";

    Form1->Memo3->setFocus();
    QTest::keyClick(Form1->Memo3, Qt::Key_V, Qt::ControlModifier);
    const std::string& pasted = Form1->Memo3->Text();
    // Each line comes back in code page 936 with CR LF, the last one included.
    ASSERT_EQ(pasted.size(), lines * kAnsiLine.size()) << "the paste lost or added bytes";
    std::size_t same = 0;
    while (same < pasted.size() && pasted.compare(same, kAnsiLine.size(), kAnsiLine) == 0)
        same += kAnsiLine.size();
    EXPECT_EQ(same, pasted.size()) << "line " << same / kAnsiLine.size() + 1 << " differs";

    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(4 * lines));

    // Still usable: typing at the end and counting again, and the title list.
    QTest::keyClick(Form1->Memo3, Qt::Key_End, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, Form1->Memo3, Qt::Key_unknown, QString::fromUtf8("字"), Qt::NoModifier);
    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(4 * lines + 1));
    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    EXPECT_NE(Form1->Memo2->Text().find(caption::Form1), std::string::npos) << "the main window's title in the list";
}

}  // namespace
