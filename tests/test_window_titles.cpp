// The title-list button: each non-empty title a line of its own at the end of Memo2.
#include "support/FormFixture.h"
#include "support/MemoPointer.h"

#include "app/Captions.h"
#include "demos/word_at.h"
#include "platform/Application.h"
#include "platform/HintWindow.h"
#include "platform/WindowSource.h"

#include <QScrollBar>
#include <QTextCursor>

#include <span>
#include <string>
#include <vector>

namespace {

// Stands for the desktop: the main window among windows of fixed titles.
class Desktop : public platform::WindowSource
{
public:
    explicit Desktop(std::vector<QString> titles) : titles_(std::move(titles)) { }

    std::vector<HWND> TopLevels(HWND near) override
    {
        std::vector<HWND> ids {near};
        for (std::size_t i = 0; i < titles_.size(); ++i)
            ids.push_back(static_cast<HWND>(1000 + i));
        return ids;
    }

    std::vector<QString> Titles(std::span<const HWND> windows) override
    {
        std::vector<QString> titles;
        for (HWND h : windows)
            titles.push_back(h >= 1000 && h < 1000 + titles_.size() ? titles_[h - 1000] : QStringLiteral("main"));
        return titles;
    }

private:
    std::vector<QString> titles_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

using WindowTitles = FormFixture;

TEST_F(WindowTitles, EachClickAppendsAFullListAfterWhatIsThere)
{
    Desktop desktop({QStringLiteral("one"), QString(), QString::fromUtf8("中文")});
    platform::ScopedWindowSource use(desktop);

    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    EXPECT_EQ(Form1->Memo2->Text(), "main\r\none\r\n\xD6\xD0\xCE\xC4\r\n") << "the empty title is skipped";

    // What the user types stays; the next list starts on a line of its own.
    Form1->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form1->Memo2, QStringLiteral("typed"));
    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    EXPECT_EQ(Form1->Memo2->Text(), "main\r\none\r\n\xD6\xD0\xCE\xC4\r\ntyped\r\nmain\r\none\r\n\xD6\xD0\xCE\xC4");
}

TEST_F(WindowTitles, ALongTitleIsCutOnACharacterBoundaryAndTheEndOfTheListShows)
{
    std::vector<QString> titles(60, QStringLiteral("filler"));
    titles.push_back(QStringLiteral("a") + QString(150, QChar(0x4E2D)));  // 301 bytes
    Desktop desktop(titles);
    platform::ScopedWindowSource use(desktop);

    QTest::mouseClick(Form1->BnRefer, Qt::LeftButton);
    const std::vector<std::string> lines = Lines(Form1->Memo2->Text());
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines.back().size(), 253u) << "byte 254 would have been a lead byte";
    EXPECT_EQ(lines.back().substr(0, 3), "a\xD6\xD0");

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
