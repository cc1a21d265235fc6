// The title-list button: each non-empty title a line of its own at the end of Memo2.
#include "support/FormFixture.h"
#include "support/MemoPointer.h"
#include "support/Texts.h"
#include "support/TitleWalk.h"

#include "app/Captions.h"
#include "demos/WordAt.h"
#include "platform/Application.h"
#include "platform/HintWindow.h"
#include "platform/WindowSource.h"

#include <QScrollBar>
#include <QTextCursor>

#include <string>
#include <vector>

namespace {

// The desktop: the main window on top of windows of these titles.
ScriptedSource DesktopWith(const std::vector<QString>& titles)
{
    std::vector<ScriptedSource::Window> stack {{Form1->Handle(), QStringLiteral("main")}};
    for (const QString& title : titles)
        stack.push_back({static_cast<HWND>(1000 + stack.size()), title});
    return ScriptedSource(std::move(stack));
}

using WindowTitles = FormFixture;

TEST_F(WindowTitles, EachClickAppendsAFullListAfterWhatIsThere)
{
    ScriptedSource desktop = DesktopWith({QStringLiteral("one"), QString(), QString::fromUtf8("中文")});
    platform::ScopedWindowSource use(desktop);

    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    EXPECT_EQ(Form1->Memo2->Text(), "main\r\none\r\n" + kZhongWen + "\r\n") << "the empty title is skipped";

    // What the user types stays; the next list starts on a line of its own.
    Form1->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form1->Memo2, QStringLiteral("typed"));
    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    EXPECT_EQ(Form1->Memo2->Text(), "main\r\none\r\n" + kZhongWen + "\r\ntyped\r\nmain\r\none\r\n" + kZhongWen);
}

TEST_F(WindowTitles, ALongTitleIsCutOnACharacterBoundaryAndTheEndOfTheListShows)
{
    std::vector<QString> titles(60, QStringLiteral("filler"));
    titles.push_back(QStringLiteral("a") + QString(150, QChar(0x4E2D)));  // 301 bytes
    ScriptedSource desktop = DesktopWith(titles);
    platform::ScopedWindowSource use(desktop);

    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    const std::vector<std::string> lines = Lines(Form1->Memo2->Text());
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines.back().size(), 253u) << "byte 254 would have been a lead byte";
    EXPECT_EQ(lines.back(), "a" + Repeat(kZhong, 126));

    // Once the click has been handled, the box shows the end of its text.
    TMemo& memo = *Form1->Memo2;
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.textCursor().atEnd(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.viewport()->rect().intersects(memo.cursorRect()); }, 5000));
    EXPECT_GT(Form1->Memo2->verticalScrollBar()->value(), 0);
}

TEST_F(WindowTitles, TheProgramsOwnWindowsAreListed)
{
    // Let the tooltip window come into being: press on "all" and rest the pointer.
    PressAndRest(*Form1->Memo1, 7);
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::HintWindow() && platform::HintWindow()->isVisible(); }, 3000));

    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    const std::vector<std::string> lines = Lines(Form1->Memo2->Text());
    const auto listed = [&](const std::string& title) { return std::count(lines.begin(), lines.end(), title); };
    // Other copies of the program on the display may add lines of their own.
    EXPECT_GE(listed(caption::Form1), 1) << "the main window";
    EXPECT_GE(listed(Application->Title()), 1) << "the application's own window";
    EXPECT_GE(listed(std::string(demos::kWordPrefix) + "all"), 1) << "the tooltip window";
}

}  // namespace
