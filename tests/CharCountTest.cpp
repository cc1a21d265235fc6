// The count button: Memo3's text, as typed or pasted, counted into l_stat's caption.
#include "support/FormFixture.h"
#include "support/Texts.h"

#include "app/Layout.h"
#include "demos/HanCount.h"
#include "platform/Cp936.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using CharCount = FormFixture;

TEST_F(CharCount, PastedMixedTextCountsItsChineseCharactersOnly)
{
    // ASCII, Chinese (4), full-width punctuation, kana, Greek, an extension-area character
    // (1), a user-defined-area character (1) and one the code page lacks.
    const QString mixed = QString::fromUtf8("Hi 中文汉字，。カナαβ丂\uE000\U0001F600!\n2");
    QGuiApplication::clipboard()->setText(mixed);
    Form1->Memo3->setFocus();
    QTest::keyClick(Form1->Memo3, Qt::Key_V, Qt::ControlModifier);
    const std::string typed = Form1->Memo3->Text();
    ASSERT_EQ(typed,
              "Hi \xD6\xD0\xCE\xC4\xBA\xBA\xD7\xD6\xA3\xAC\xA1\xA3\xA5\xAB\xA5\xCA\xA6\xC1\xA6\xC2"
              "\x81\x40\xAA\xA1?!\r\n2");

    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(6));
    EXPECT_EQ(Form1->Memo3->Text(), typed) << "the text box is left as it was";
}

TEST_F(CharCount, TheLabelSizesItselfToEachNewResult)
{
    TLabel& label = *Form1->l_stat;
    const layout::Bounds& at = layout::Of("l_stat").bounds;
    const int line = label.fontMetrics().height();
    ASSERT_EQ(label.Height(), at.height);

    // A short result fits on one line of the label's width in the layout and the label shrinks to it.
    Form1->Memo3->SetText("\xD6\xD0\xCE\xC4");
    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    const std::string shortResult = demos::CountResultText(2);
    ASSERT_EQ(label.Caption(), shortResult);
    const int shortWidth = label.fontMetrics().horizontalAdvance(platform::FromAnsi(shortResult));
    EXPECT_EQ(label.Height(), line);
    EXPECT_LT(label.Width(), at.width);
    EXPECT_NEAR(label.Width(), shortWidth, 1);
    EXPECT_EQ(label.pos(), QPoint(at.left, at.top));

    // A longer one breaks at the width the short one left.
    const std::string many = Repeat("\xD6\xD0", 123456);
    Form1->Memo3->SetText(many);
    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    ASSERT_EQ(label.Caption(), demos::CountResultText(123456));
    EXPECT_EQ(label.Height(), 2 * line);
    EXPECT_LE(label.Width(), shortWidth + 1);
    EXPECT_EQ(label.pos(), QPoint(at.left, at.top));

    // The same result again changes nothing, not even a size set since.
    label.resize(200, 50);
    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    EXPECT_EQ(label.size(), QSize(200, 50));
}

TEST_F(CharCount, AnEmptyBoxCountsZero)
{
    QTest::mouseClick(Form1->BnStati, Qt::LeftButton);
    EXPECT_EQ(Form1->l_stat->Caption(), demos::CountResultText(0));
}

}  // namespace
