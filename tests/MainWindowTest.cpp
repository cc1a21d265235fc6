// The main window as it comes up: its layout read back from the live controls, the
// window as the X server sees it, keyboard focus, the labels' self-sizing, the text
// boxes and the status bar.
#include "support/FormFixture.h"
#include "support/XcbClient.h"

#include "app/Captions.h"
#include "app/Layout.h"
#include "app/Unit1.h"
#include "platform/Cp936.h"
#include "platform/HandlerGuard.h"
#include "platform/ParagraphLayout.h"
#include "platform/TextLayout.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QPixmap>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

void PrintTo(const QColor& c, std::ostream* out)
{
    *out << "RGB(" << c.red() << ',' << c.green() << ',' << c.blue() << ')';
}

void PrintTo(const QSize& s, std::ostream* out)
{
    *out << s.width() << " x " << s.height();
}

std::ostream& operator<<(std::ostream& out, const TRect& r)
{
    return out << "{" << r.Left << ',' << r.Top << ',' << r.Right << ',' << r.Bottom << "}";
}

namespace {

constexpr int kTimeout = 5000;

class MainWindow : public FormFixture
{
protected:
    struct Draw
    {
        TStatusPanel* panel;
        TRect rect;
    };

    // Every OnDrawPanel from the first show on, passed on to the form's own handler.
    void BeforeShow() override
    {
        TDrawPanelEvent handler = form_->StatusBar1->OnDrawPanel;
        form_->StatusBar1->OnDrawPanel = [this, handler](TStatusBar* bar, TStatusPanel* panel, const TRect& rect) {
            draws_.push_back({panel, rect});
            if (handler)
                handler(bar, panel, rect);
        };
    }

    void Activate()
    {
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    // Resizes the window's client area and waits until the window has taken the size.
    void ResizeTo(int width, int height)
    {
        form_->resize(width, height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form_->size() == QSize(width, height); }, kTimeout));
    }

    // A label of the window's font at left, top with the given size.
    TLabel* NewLabel(bool wordWrap, QRect bounds)
    {
        auto* label = new TLabel(form_.get());
        label->SetWordWrap(wordWrap);
        label->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        label->show();
        return label;
    }

    // The width of `caption` on one line, as a label without word wrap takes it.
    int OneLineWidth(std::string_view caption)
    {
        TLabel* probe = NewLabel(false, {0, 0, 1, 1});
        probe->SetCaption(caption);
        const int width = probe->Width();
        delete probe;
        return width;
    }

    // The height of one line of the window's font.
    int LineHeight() const { return form_->fontMetrics().height(); }
    int LinesIn(int height) const { return (height + LineHeight() / 2) / LineHeight(); }

    std::vector<Draw> draws_;
};

// The bytes a control shows: a label's or button's caption, a text box's text.
std::string Shown(QWidget* control)
{
    if (auto* label = dynamic_cast<TLabel*>(control)) {
        EXPECT_EQ(label->Caption(), platform::ToAnsi(label->text())) << "the label shows its caption";
        return label->Caption();
    }
    if (auto* button = dynamic_cast<TButton*>(control))
        return button->Caption();
    if (auto* memo = dynamic_cast<TMemo*>(control))
        return memo->Text();
    return {};
}

// Position in the Tab cycle of the window, -1 when Tab never stops at the control.
int TabPosition(QWidget* form, QWidget* control)
{
    int position = 0;
    for (QWidget* w = form->nextInFocusChain(); w != form; w = w->nextInFocusChain()) {
        if (w->parentWidget() != form || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w == control)
            return position;
        ++position;
    }
    return -1;
}

QRect Geometry(const layout::Bounds& at)
{
    return {at.left, at.top, at.width, at.height};
}

// The controls that Tab stops at, in the order it visits them; it passes the others by.
const std::string_view kTabStops[] = {"BnDemon", "Memo1", "Memo2", "BnRefer", "Memo3", "BnStati"};

int TabStop(std::string_view name)
{
    const auto it = std::find(std::begin(kTabStops), std::end(kTabStops), name);
    return it == std::end(kTabStops) ? -1 : static_cast<int>(it - std::begin(kTabStops));
}

bool IsOfKind(QWidget* control, layout::Kind kind)
{
    switch (kind) {
    case layout::Kind::Label: return dynamic_cast<TLabel*>(control) != nullptr;
    case layout::Kind::Button: return dynamic_cast<TButton*>(control) != nullptr;
    case layout::Kind::Memo: return dynamic_cast<TMemo*>(control) != nullptr;
    case layout::Kind::StatusBar: return dynamic_cast<TStatusBar*>(control) != nullptr;
    }
    return false;
}

TEST_F(MainWindow, LayoutReadBackFromTheLiveWindow)
{
    TForm1& form = *form_;
    const QColor formColour = form.palette().color(QPalette::Window);
    for (const layout::Control& p : layout::kControls) {
        SCOPED_TRACE(p.name);
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(IsOfKind(control, p.kind));
        EXPECT_EQ(control->geometry(), Geometry(p.bounds));
        EXPECT_EQ(Hex(Shown(control)), Hex(p.caption));
        if (auto* label = dynamic_cast<TLabel*>(control)) {
            EXPECT_TRUE(label->autoFillBackground()) << "opaque";
            EXPECT_EQ(label->palette().color(QPalette::Window), p.color ? *p.color : formColour);
            EXPECT_EQ(label->WordWrap(), p.wordWrap);
        }
        EXPECT_EQ(TabPosition(&form, control), TabStop(p.name));
    }
    ASSERT_NE(layout::Of("l_stat").fontColor, nullptr);
    EXPECT_EQ(form.l_stat->palette().color(QPalette::WindowText), *layout::Of("l_stat").fontColor);
    EXPECT_EQ(formColour, QApplication::palette().color(QPalette::Button)) << "button face";

    // The fields are the named controls, and the window holds no others.
    const std::vector<std::pair<const char*, QWidget*>> fields = {
        {"BnDemon", form.BnDemon}, {"StatusBar1", form.StatusBar1}, {"Memo1", form.Memo1},     {"Label2", form.Label2},
        {"Label1", form.Label1},   {"Memo2", form.Memo2},           {"BnRefer", form.BnRefer}, {"Label3", form.Label3},
        {"Memo3", form.Memo3},     {"BnStati", form.BnStati},       {"Label4", form.Label4},   {"l_stat", form.l_stat},
    };
    for (const auto& [name, field] : fields)
        EXPECT_EQ(field->objectName(), QString::fromLatin1(name));
    EXPECT_EQ(form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), static_cast<qsizetype>(fields.size()));
}

TEST_F(MainWindow, WindowAsTheXServerSeesIt)
{
    const QString title = platform::FromAnsi(caption::Form1);
    EXPECT_EQ(Hex(form_->Caption()), Hex(caption::Form1));
    EXPECT_EQ(form_->windowTitle(), title);

    XcbClient x;
    ASSERT_TRUE(x.Connected());
    const auto window = static_cast<xcb_window_t>(form_->winId());
    // The outer window where the layout puts it: on a bare X server that is the client area itself.
    const layout::Bounds& placed = layout::kForm1.bounds;
    EXPECT_EQ(x.Geometry(x.TopLevelOf(window)).topLeft(), QPoint(placed.left, placed.top));
    EXPECT_EQ(x.Geometry(window).size(), QSize(placed.width, placed.height));
    EXPECT_EQ(x.Property(window, "_NET_WM_NAME"), title.toStdString());
    // The program's icon in the sizes it comes in (data/icons/rgba): images of width, height
    // and that many pixels, one after the other, filling the property.
    const std::vector<std::uint32_t> icon = x.Cardinals(window, "_NET_WM_ICON");
    std::vector<QSize> iconSizes;
    std::size_t at = 0;
    for (; at + 2 <= icon.size(); at += 2 + std::size_t {icon[at]} * icon[at + 1])
        iconSizes.emplace_back(static_cast<int>(icon[at]), static_cast<int>(icon[at + 1]));
    EXPECT_EQ(at, icon.size()) << "the icon's images do not fill the property";
    EXPECT_EQ(iconSizes, (std::vector<QSize> {{16, 16}, {32, 32}, {48, 48}, {64, 64}})) << "the program's icon";

    // Motif hints: flags, functions, decorations. A set bit 0 (ALL) turns the others into
    // exclusions.
    const std::vector<std::uint32_t> motif = x.Cardinals(window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    const auto allowed
        = [](std::uint32_t set, std::uint32_t bit) { return (set & 1u) ? !(set & bit) : (set & bit) != 0; };
    constexpr std::uint32_t kFunctions = 1u << 0, kDecorations = 1u << 1;
    if (motif[0] & kFunctions) {
        EXPECT_TRUE(allowed(motif[1], 1u << 1)) << "resize";
        EXPECT_TRUE(allowed(motif[1], 1u << 3)) << "minimise";
        EXPECT_TRUE(allowed(motif[1], 1u << 4)) << "maximise";
        EXPECT_TRUE(allowed(motif[1], 1u << 5)) << "close";
    }
    if (motif[0] & kDecorations) {
        EXPECT_TRUE(allowed(motif[2], 1u << 2)) << "resize handles";
        EXPECT_TRUE(allowed(motif[2], 1u << 3)) << "title";
        EXPECT_TRUE(allowed(motif[2], 1u << 4)) << "system menu";
        EXPECT_TRUE(allowed(motif[2], 1u << 5)) << "minimise button";
        EXPECT_TRUE(allowed(motif[2], 1u << 6)) << "maximise button";
    }

    // WM_NORMAL_HINTS: flags, then min size at 5, 6 and max size at 7, 8.
    const std::vector<std::uint32_t> size = x.Cardinals(window, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    constexpr std::uint32_t kMinSize = 1u << 4, kMaxSize = 1u << 5;
    if ((size[0] & kMinSize) && (size[0] & kMaxSize)) {
        EXPECT_FALSE(size[5] == size[7] && size[6] == size[8]) << "a fixed size";
    }

    // And it takes a new size.
    ResizeTo(640, 420);
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.Geometry(window).size() == QSize(640, 420); }, kTimeout));
}

TEST_F(MainWindow, CaptionsFitTheirControlsInTheLinesTheLayoutImplies)
{
    const QFont font = form_->font();
    EXPECT_EQ(font.pixelSize(), layout::kForm1.fontHeight);
    EXPECT_EQ(LineHeight(), 13) << "the layout's text height";
    // The font that draws the window has every character of the captions.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const char* caption : {caption::Form1, caption::Label1, caption::Label2, caption::Label3, caption::Label4,
                                caption::l_stat, caption::BnDemon, caption::BnRefer, caption::BnStati})
        for (const char32_t c : platform::FromAnsi(caption).toUcs4())
            EXPECT_TRUE(raw.supportsCharacter(c))
                << QFontInfo(font).family().toStdString() << " lacks U+" << std::hex << static_cast<unsigned>(c);

    struct Fit
    {
        TLabel* label;
        int lines;
    };
    for (const Fit& f : {Fit {form_->Label1, 2}, Fit {form_->Label2, 2}, Fit {form_->Label3, 2}, Fit {form_->Label4, 1},
                         Fit {form_->l_stat, 1}}) {
        SCOPED_TRACE(f.label->objectName().toStdString());
        // Qt's own measure of what the label paints at its width.
        const int needed
            = f.label->WordWrap() ? f.label->heightForWidth(f.label->Width()) : f.label->sizeHint().height();
        EXPECT_LE(needed, f.label->Height());
        EXPECT_EQ(LinesIn(needed), f.lines);
        if (!f.label->WordWrap()) {
            EXPECT_LE(f.label->sizeHint().width(), f.label->Width());
        }
    }
    for (TButton* button : {form_->BnDemon, form_->BnRefer, form_->BnStati}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->Width() - 8);
    }
}

TEST_F(MainWindow, FocusStartsOnBnDemonAndTabVisitsTheTabOrder)
{
    Activate();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == Form1->BnDemon; }, kTimeout));
    ASSERT_EQ(QApplication::focusWidget(), form_->BnDemon);

    const std::vector<QWidget*> cycle
        = {form_->Memo1, form_->Memo2, form_->BnRefer, form_->Memo3, form_->BnStati, form_->BnDemon};
    for (QWidget* next : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << "expected " << next->objectName().toStdString();
    }
    for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), *it) << "expected " << (*it)->objectName().toStdString();
    }
    // Tab moved through the text boxes without typing into them.
    EXPECT_EQ(form_->Memo1->Text(), caption::Memo1);
    EXPECT_EQ(form_->Memo2->Text(), "");
    EXPECT_EQ(form_->Memo3->Text(), "");
}

TEST_F(MainWindow, EnterAndSpaceClickTheFocusedButton)
{
    Activate();
    struct Key
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    const Key keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"a letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (TButton* button : {form_->BnDemon, form_->BnRefer, form_->BnStati}) {
        int clicks = 0;
        button->OnClick = [&](TObject* sender) {
            EXPECT_EQ(sender, button);
            ++clicks;
        };
        for (const Key& k : keys) {
            SCOPED_TRACE(button->objectName().toStdString() + ", " + k.what);
            button->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, kTimeout));
            clicks = 0;
            QTest::keyClick(button, k.key, k.modifiers);
            EXPECT_EQ(clicks, k.clicks);
        }
    }
}

// Label self-sizing. Words of plain letters give widths the test can measure on one line.
TEST_F(MainWindow, LabelWithoutWordWrapTakesTheCaptionsOneLine)
{
    TLabel* label = NewLabel(false, {10, 20, 5, 5});
    std::vector<int> widths;
    for (const char* caption : {"aa", "aa bbb cc", "aa bbb cc dddd eeeee ffffff gggggggg hhhhhhhhh", "aa"}) {
        SCOPED_TRACE(caption);
        label->SetCaption(caption);
        EXPECT_EQ(label->Left(), 10);
        EXPECT_EQ(label->Top(), 20);
        EXPECT_EQ(label->Height(), LineHeight());
        widths.push_back(label->Width());
    }
    EXPECT_GT(widths[0], 5);
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GT(widths[2], widths[1]);
    EXPECT_EQ(widths[3], widths[0]) << "shrinks back";
    // Label1's caption breaks into two lines at its width in the layout; on one line it is wider.
    label->SetCaption(caption::Label1);
    EXPECT_EQ(label->Height(), LineHeight());
    EXPECT_GT(label->Width(), layout::Of("Label1").bounds.width);
}

TEST_F(MainWindow, LabelWithWordWrapBreaksAtItsCurrentWidth)
{
    struct Step
    {
        const char* caption;
        int lines;
        const char* widest;  // the caption's widest line once broken
    };
    struct Case
    {
        const char* what;
        const char* fits;  // the label starts as wide as this text on one line
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one line when it fits", "aa bbb cc dddd", {{"aa bbb", 1, "aa bbb"}}},
        {"two lines, the widest taken", "aa aa aa", {{"aaaa aa aa", 2, "aaaa aa"}}},
        {"as many lines as needed", "aaaa aaaa", {{"aaaa aaaa aaaa aaaa aaaa", 3, "aaaa aaaa"}}},
        {"a word wider than the label stays whole", "aa", {{"aaaaaaaa", 1, "aaaaaaaa"}}},
        {"an empty caption is one line high", "aa", {{"aa aa", 2, "aa"}, {"", 1, " "}}},
        // The shorter caption leaves the label narrow; the longer one breaks at that width.
        {"shorter then longer",
         "aa bbb cc dddd eeeee",
         {{"aa bbb cc dddd", 1, "aa bbb cc dddd"}, {"aa", 1, "aa"}, {"aa bbb cc", 3, "bbb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLabel* label = NewLabel(true, {30, 40, OneLineWidth(c.fits), 5});
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.caption);
            label->SetCaption(s.caption);
            EXPECT_EQ(label->Left(), 30);
            EXPECT_EQ(label->Top(), 40);
            EXPECT_EQ(LinesIn(label->Height()), s.lines);
            EXPECT_EQ(label->Width(), OneLineWidth(s.widest));
        }
        delete label;
    }
}

TEST_F(MainWindow, LabelKeepsItsBoundsWhenTheCaptionStaysTheSame)
{
    for (TLabel* label : {form_->Label1, form_->Label4, form_->l_stat}) {
        SCOPED_TRACE(label->objectName().toStdString());
        label->SetBounds(7, 9, 300, 100);
        label->SetCaption(std::string(label->Caption()));
        EXPECT_EQ(label->geometry(), QRect(7, 9, 300, 100));
    }
}

TEST_F(MainWindow, TextReadsAndWritesWithCrLfBetweenLines)
{
    struct Case
    {
        std::string_view text;
        int lines;
    };
    const Case cases[] = {
        {"", 1},
        {"one", 1},
        {"a\r\nb", 2},
        {"line\r\n", 2},
        {"\r\n\r\n", 3},
        {"\xD6\xD0\xCE\xC4\r\n\x80 \xA3\xBA", 2},
        {caption::Memo1, 4},
    };
    for (TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(memo->objectName().toStdString() + ": " + Hex(c.text));
            memo->SetText(c.text);
            EXPECT_EQ(Hex(memo->Text()), Hex(c.text));
            EXPECT_EQ(memo->document()->blockCount(), c.lines) << "CR LF is a line break";
        }
    }
}

TEST_F(MainWindow, TheUserTypesIntoEachTextBox)
{
    Activate();
    for (TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        memo->SetText("");
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }, kTimeout));
        QTest::keyClicks(memo, "ab");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "c");
        EXPECT_EQ(memo->Text(), "ab\r\nc");
    }
}

TEST_F(MainWindow, LinesAddMakesTheTextALineOfItsOwnAtTheEnd)
{
    struct Case
    {
        const char* what;
        std::string_view before;
        std::vector<std::string_view> added;
        std::string_view after;
    };
    const Case cases[] = {
        {"empty box", "", {"x"}, "x\r\n"},
        {"empty box, empty line", "", {""}, "\r\n"},
        {"text ending in CR LF", "a\r\n", {"x"}, "a\r\nx\r\n"},
        {"text ending in CR LF, empty line", "a\r\n", {""}, "a\r\n\r\n"},
        {"text not ending in CR LF", "a", {"x"}, "a\r\nx"},
        {"two lines not ending in CR LF", "a\r\nb", {"\xD6\xD0"}, "a\r\nb\r\n\xD6\xD0"},
        {"several adds", "", {"x", "y", "\xB5\xA5\xB4\xCA"}, "x\r\ny\r\n\xB5\xA5\xB4\xCA\r\n"},
        {"several adds after an open line", "a", {"x", "y"}, "a\r\nx\r\ny"},
        {"an empty line after an open line", "a", {"", "x"}, "a\r\nx\r\n"},
        {"line breaks inside a line", "", {"x\r\ny\nz\rw", "v"}, "x\r\ny\r\nz\r\nw\r\nv\r\n"},
        {"a line ending in CR", "", {"x\r", "y"}, "x\r\ny\r\n"},
        {"a line ending in CR after an open line, then an empty one", "a", {"x\r", ""}, "a\r\nx\r\n\r\n"},
        {"a line starting with LF after one ending in CR", "a", {"x\r", "\ny"}, "a\r\nx\r\n\r\ny\r\n"},
        {"a line ending in a lead byte", "", {"\x81", "\xD6"}, "?\r\n?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form_->Memo2->SetText(c.before);
        for (std::string_view line : c.added)
            form_->Memo2->Lines()->Add(line);
        EXPECT_EQ(Hex(form_->Memo2->Text()), Hex(c.after));
    }
}

TEST_F(MainWindow, LinesAddShowsTheEndOfTheText)
{
    TMemo& memo = *form_->Memo2;
    for (int i = 0; i < 30; ++i)
        memo.Lines()->Add("line " + std::to_string(i));
    // The caret went back to the top, as after a click there; the next line still shows.
    memo.moveCursor(QTextCursor::Start);
    memo.verticalScrollBar()->setValue(0);
    memo.Lines()->Add("last");
    QApplication::processEvents();
    EXPECT_TRUE(memo.textCursor().atEnd());
    EXPECT_GT(memo.verticalScrollBar()->value(), 0) << "scrolled";
    EXPECT_TRUE(memo.viewport()->rect().contains(memo.cursorRect())) << "the end of the text is in view";
    EXPECT_FALSE(memo.verticalScrollBar()->isVisible());
}

TEST_F(MainWindow, LinesAddedByAHandlerAreInTheTextWhenItReturns)
{
    TMemo& memo = *form_->Memo2;
    memo.SetText("typed");
    platform::GuardHandler([&] {
        memo.Lines()->Add("x");
        memo.Lines()->Add("y");
    });
    // Before the event loop has run again.
    EXPECT_EQ(memo.document()->toPlainText(), "typed\nx\ny");
    EXPECT_FALSE(memo.document()->isUndoAvailable()) << "added lines cannot be undone";
    QApplication::processEvents();
    EXPECT_TRUE(memo.textCursor().atEnd());
}

TEST_F(MainWindow, TextBoxesWrapInASunkenFrameWithoutScrollBars)
{
    const std::string longLine
        = "After all he is only a child, and what can I do for you, or rather do you need any help";
    for (TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        EXPECT_EQ(memo->font(), form_->font());
        EXPECT_FALSE(memo->isReadOnly());
        EXPECT_EQ(memo->frameShadow(), QFrame::Sunken);
        EXPECT_NE(memo->frameShape(), QFrame::NoFrame);
        EXPECT_GT(memo->frameWidth(), 0);
        // Sunken: shadow along the top and left edges, light along the bottom and right.
        const QImage look = memo->grab().toImage();
        const int midY = look.height() / 2, midX = look.width() / 2;
        EXPECT_LT(qGray(look.pixel(0, midY)), qGray(look.pixel(look.width() - 1, midY)));
        EXPECT_LT(qGray(look.pixel(midX, 0)), qGray(look.pixel(midX, look.height() - 1)));

        std::string text;
        for (int i = 0; i < 6; ++i)
            text += longLine + "\r\n";
        memo->SetText(text);
        QApplication::processEvents();
        platform::ParagraphLayout& first = memo->Layout().Paragraph(memo->document()->firstBlock());
        EXPECT_GT(first.LineCount(), 1) << "the long line wraps";
        for (int i = 0; i < first.LineCount(); ++i)
            EXPECT_LE(first.NaturalWidth(i), memo->viewport()->width());
        EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
        EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
        EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
    }
}

TEST_F(MainWindow, StatusBarDocksAlongTheBottomOverTheFullWidth)
{
    TStatusBar& bar = *form_->StatusBar1;
    const layout::Bounds& at = layout::Of("StatusBar1").bounds;
    const layout::Bounds& client = layout::kForm1.bounds;
    EXPECT_EQ(bar.geometry(), Geometry(at));
    EXPECT_EQ(at.top + at.height, client.height) << "along the bottom";
    EXPECT_EQ(at.width, client.width) << "over the full width";
    for (const QSize size : {QSize(700, 450), QSize(400, 300), QSize(client.width, client.height)}) {
        SCOPED_TRACE(size.width());
        ResizeTo(size.width(), size.height());
        EXPECT_EQ(bar.geometry(), QRect(0, size.height() - at.height, size.width(), at.height));
        const auto* grip = bar.findChild<QSizeGrip*>();
        ASSERT_NE(grip, nullptr);
        EXPECT_TRUE(grip->isVisible());
        EXPECT_EQ(grip->geometry().right(), bar.width() - 1) << "in the bottom right corner";
        EXPECT_EQ(grip->geometry().bottom(), bar.height() - 1);
    }
}

TEST_F(MainWindow, StatusBarNeverTakesTheFocus)
{
    Activate();
    TStatusBar& bar = *form_->StatusBar1;
    EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);
    form_->Memo3->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Memo3->hasFocus(); }, kTimeout));
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    EXPECT_EQ(QApplication::focusWidget(), form_->Memo3);
}

// The status bar as it paints itself, without its size grip.
QImage StatusBarFace(TStatusBar& bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The x of the pixels in row y of `image` that differ from `face`.
std::vector<int> MarksAcross(const QImage& image, QRgb face, int y)
{
    std::vector<int> marks;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != face)
            marks.push_back(x);
    return marks;
}

// The y of the pixels in column x of `image` that differ from `face`.
std::vector<int> MarksDown(const QImage& image, QRgb face, int x)
{
    std::vector<int> marks;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != face)
            marks.push_back(y);
    return marks;
}

// Panel 0 is 50 pixels wide from the bar's left end, its frame included; panel 1 begins
// right after it and reaches the bar's right end. The rectangle that each panel reports,
// the one OnDrawPanel passes on and the progress bar covers, is the inside of the frame
// that the bar shows round it.
TEST_F(MainWindow, StatusBarHasATextPanelAndAnOwnerDrawnOneToTheRightEnd)
{
    TStatusBar& bar = *form_->StatusBar1;
    ASSERT_EQ(bar.Panels.size(), 2u);
    EXPECT_EQ(bar.Panels[0].Width, 50);
    EXPECT_EQ(bar.Panels[0].Style, psText);
    EXPECT_EQ(bar.Panels[0].Text, "");
    EXPECT_EQ(bar.Panels[1].Style, psOwnerDraw);

    const layout::Bounds& client = layout::kForm1.bounds;
    for (const int width : {client.width, 800, 300}) {
        SCOPED_TRACE(width);
        ResizeTo(width, client.height);
        const QImage face = StatusBarFace(bar);
        const QRgb background = bar.palette().color(bar.backgroundRole()).rgb();
        // Across the middle only the frames' left and right edges stand out.
        const std::vector<int> sides = MarksAcross(face, background, face.height() / 2);
        ASSERT_EQ(sides.size(), 4u) << testing::PrintToString(sides);
        EXPECT_EQ(sides[0], 0) << "panel 0 starts at the bar's left end";
        EXPECT_EQ(sides[1] - sides[0] + 1, 50) << "panel 0 is 50 pixels wide";
        EXPECT_GT(sides[2], sides[1] + 1) << "panel 1 begins after panel 0";
        EXPECT_LE(sides[2], sides[1] + 3) << "panel 1 begins where panel 0 ends";
        EXPECT_EQ(sides[3], width - 1) << "panel 1 reaches the bar's right end";
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const int left = sides[2 * i], right = sides[2 * i + 1];
            const std::vector<int> ends = MarksDown(face, background, (left + right) / 2);
            ASSERT_EQ(ends.size(), 2u) << testing::PrintToString(ends);
            const TRect inside {left + 1, ends[0] + 1, right, ends[1]};
            EXPECT_EQ(bar.PanelRect(i), inside);
            EXPECT_GT(inside.Bottom - inside.Top, 10) << "room for a line of text";
        }
    }
}

TEST_F(MainWindow, OnDrawPanelGivesPanel1sRectangleOnShowAndAfterAResize)
{
    TStatusBar& bar = *form_->StatusBar1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !draws_.empty(); }, kTimeout)) << "drawn on show";
    for (const Draw& d : draws_) {
        EXPECT_EQ(d.panel, &bar.Panels[1]) << "only the owner-drawn panel";
        EXPECT_EQ(d.rect, bar.PanelRect(1));
    }
    const TRect shown = draws_.back().rect;
    const layout::Bounds& client = layout::kForm1.bounds;
    EXPECT_GE(shown.Right, client.width - 3);

    draws_.clear();
    ResizeTo(720, client.height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !draws_.empty() && draws_.back().rect.Right > 700; }, kTimeout))
        << "drawn after the resize";
    EXPECT_EQ(draws_.back().panel, &bar.Panels[1]);
    EXPECT_EQ(draws_.back().rect, bar.PanelRect(1));
    EXPECT_EQ(draws_.back().rect.Left, shown.Left);
    EXPECT_EQ(draws_.back().rect.Right - shown.Right, 720 - client.width);
}

// What Qt says while it lives, instead of printing it.
class QtMessages
{
public:
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::Note); }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static inline QStringList said;

private:
    static void Note(QtMsgType, const QMessageLogContext&, const QString& message) { said << message; }
    QtMessageHandler previous_;
};

// Made too small for its controls, the window draws what has room and says nothing; the
// owner-drawn panel still reports where it is, and at a full size again both panels show.
TEST_F(MainWindow, AWindowTooSmallForItsControlsDrawsWhatFitsAndSaysNothing)
{
    TStatusBar& bar = *form_->StatusBar1;
    const QtMessages messages;
    QtMessages::said.clear();
    // The sizes, and the frames' edges across the middle of the status bar at each: panel 1,
    // after panel 0's 50 pixels and the gap, never has room.
    const struct
    {
        QSize size;
        std::vector<int> edges;
    } cases[] = {
        {{1, 1}, {0}},    {{2, 2}, {0}},       {{30, 1}, {0}},        {{1, 30}, {0}},
        {{10, 400}, {0}}, {{54, 19}, {0, 49}}, {{53, 2000}, {0, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.size));
        ResizeTo(c.size.width(), c.size.height());
        draws_.clear();
        const QImage face = StatusBarFace(bar);
        form_->grab();
        EXPECT_EQ(QtMessages::said.join(QLatin1Char('\n')).toStdString(), "");
        QtMessages::said.clear();
        ASSERT_FALSE(draws_.empty());
        EXPECT_EQ(draws_.back().rect, bar.PanelRect(1));
        const QRgb background = bar.palette().color(bar.backgroundRole()).rgb();
        EXPECT_EQ(MarksAcross(face, background, face.height() / 2), c.edges);
    }
    const layout::Bounds& client = layout::kForm1.bounds;
    ResizeTo(client.width, client.height);
    const QImage face = StatusBarFace(bar);
    EXPECT_EQ(MarksAcross(face, bar.palette().color(bar.backgroundRole()).rgb(), face.height() / 2).size(), 4u);
    EXPECT_TRUE(QtMessages::said.isEmpty()) << QtMessages::said.join(QLatin1Char('\n')).toStdString();
}

// The contrast ratio of the Web Content Accessibility Guidelines between two colours.
double Contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A label's background and text as the screen shows them: the colour most of its pixels
// have, and of the others the one that stands out most from it.
struct OnScreen
{
    QColor background;
    QColor text;
};

// How many pixels of each colour the screen shows in `rect` of the form's client area.
QHash<QRgb, int> ColoursOnScreen(const TForm1& form, const QRect& rect)
{
    const QImage image
        = form.screen()->grabWindow(form.winId(), rect.x(), rect.y(), rect.width(), rect.height()).toImage();
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) | 0xFF000000u];
    return count;
}

QColor MostCommon(const QHash<QRgb, int>& count)
{
    QColor colour;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most)
            colour = QColor::fromRgb(it.key()), most = it.value();
    return colour;
}

OnScreen LabelOnScreen(const TForm1& form, const QWidget& label)
{
    const QHash<QRgb, int> count = ColoursOnScreen(form, label.geometry());
    OnScreen seen;
    seen.background = MostCommon(count);
    double best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (const double c = Contrast(QColor::fromRgb(it.key()), seen.background); c > best)
            seen.text = QColor::fromRgb(it.key()), best = c;
    return seen;
}

// Whether the GTK platform theme drew this run's palette.
bool GtkThemeAsked()
{
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == QLatin1String("gtk3");
}

// Every label's caption stands out from its background by a contrast of at least 4.5 on
// the screen, under the palette the run was started with (light by default, Adwaita:dark
// in the run with the GTK theme) and under a dark QPalette; the window's face and the
// labels' opaque backgrounds show on the screen, the fixed ones keep their colours, and
// l_stat's text stays blue.
TEST(Captions, ReadableOnTheirBackgroundsInLightAndDarkPalettes)
{
    if (GtkThemeAsked()) {
        const QString theme
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
        if (!QFile::exists(theme))
            GTEST_SKIP() << "the GTK platform theme is not installed (package qt6-gtk-platformtheme)";
        ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128)
            << "GTK_THEME=" << qEnvironmentVariable("GTK_THEME").toStdString() << " gave no dark palette";
    }
    const QPalette started = QApplication::palette();
    QPalette dark(QColor(53, 53, 53));  // dark window and button faces
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText})
        dark.setColor(role, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));

    struct Case
    {
        const char* what;
        QPalette palette;
    };
    for (const Case& c : {Case {"the palette the run started with", started}, Case {"a dark QPalette", dark}}) {
        SCOPED_TRACE(c.what);
        QApplication::setPalette(c.palette);
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->DoCreate();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const bool darkWindow = form->palette().color(QPalette::Window).lightness() < 128;
        // The window's own face, away from every control.
        const QRect bare(5, 5, 30, 20);
        const QColor face = form->palette().color(QPalette::Window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return MostCommon(ColoursOnScreen(*form, bare)) == face; }, kTimeout));
        EXPECT_EQ(MostCommon(ColoursOnScreen(*form, bare)), face) << "the window's face";
        for (const layout::Control& p : layout::kControls) {
            if (p.kind != layout::Kind::Label)
                continue;
            SCOPED_TRACE(p.name);
            const auto* label = form->findChild<TLabel*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly);
            ASSERT_NE(label, nullptr);
            const QColor background = p.color ? *p.color : form->palette().color(QPalette::Window);
            OnScreen seen;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    seen = LabelOnScreen(*form, *label);
                    return seen.background == background;
                },
                kTimeout));
            EXPECT_EQ(seen.background, background);
            EXPECT_GE(Contrast(seen.text, seen.background), 4.5) << "text " << QTest::toString(seen.text);
            if (label == form->l_stat) {
                const QColor text = label->palette().color(QPalette::WindowText);
                if (!darkWindow) {
                    EXPECT_EQ(text, *p.fontColor);
                } else {
                    EXPECT_GT(text.blue(), text.red() + 32) << "still blue";
                    EXPECT_GT(text.blue(), text.green() + 32) << "still blue";
                }
            }
        }
        form.reset();
        Form1 = nullptr;
    }
    QApplication::setPalette(started);
}

TEST(FormCreate, TurnsOnMemo1sHintWhileTheHintIsEmpty)
{
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    EXPECT_FALSE(form->Memo1->ShowHint()) << "FormCreate has not run yet";
    form->DoCreate();
    EXPECT_TRUE(form->Memo1->ShowHint());
    EXPECT_EQ(form->Memo1->Hint(), "");
    form.reset();
    Form1 = nullptr;
}

}  // namespace
