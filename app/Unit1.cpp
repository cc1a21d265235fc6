/*
 * Builds the main window from the layout table and answers its events. The constructor makes the
 * controls from their rows and ties their events to the handlers through lambdas. Each handler
 * then carries data from one control to another: a press in Memo1 becomes that box's hint, BnRefer
 * fills Memo2 with window titles, and BnStati counts the text of Memo3 into l_stat. FPanelRect is
 * the state kept between events: drawing the status bar sets it, and BnDemonClick reads it to
 * place a progress bar.
 */
#include "app/Unit1.h"

#include "app/Captions.h"
#include "app/Layout.h"
#include "demos/HanCount.h"
#include "demos/WordAt.h"
#include "platform/DefaultWindowSource.h"
#include "platform/MessageDlg.h"
#include "platform/ProgressBar.h"
#include "platform/WinUser.h"

#include <memory>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// A template, so that one body serves every control type with a SetBounds of left, top, width and
// height.
template <class Control>
void Place(Control* control, const layout::Bounds& at)
{
    control->SetBounds(at.left, at.top, at.width, at.height);
}

TLabel* NewLabel(TForm* form, const layout::Control& row)
{
    auto* control = new TLabel(form);
    control->SetName(row.name);
    control->SetWordWrap(row.wordWrap);
    // Without a colour in its row, the label takes the form's colour as it is at this call.
    control->SetColor(row.color ? *row.color : form->Color());
    control->SetCaption(row.caption);
    Place(control, row.bounds);
    if (row.fontColor)
        control->SetFontColor(*row.fontColor);
    return control;
}

TButton* NewButton(TForm* form, const layout::Control& row, TNotifyEvent onClick)
{
    auto* control = new TButton(form);
    control->SetName(row.name);
    Place(control, row.bounds);
    control->SetCaption(row.caption);
    control->OnClick = std::move(onClick);
    return control;
}

TMemo* NewMemo(TForm* form, const layout::Control& row)
{
    auto* control = new TMemo(form);
    control->SetName(row.name);
    Place(control, row.bounds);
    control->SetText(row.caption);
    return control;
}

}  // namespace

TForm1::TForm1()
{
    const layout::Window& window = layout::kForm1;
    SetName(window.name);
    SetCaption(window.caption);
    SetPlacement(window.bounds.left, window.bounds.top, window.bounds.width, window.bounds.height);
    SetIconFromResources(":/icons/rgba/uidemos-%1.rgba", {16, 32, 48, 64});
    SetFont(window.fontName, window.fontHeight);

    // In the order the layout lists them.
    Label2 = NewLabel(this, layout::Of("Label2"));
    Label1 = NewLabel(this, layout::Of("Label1"));
    Label3 = NewLabel(this, layout::Of("Label3"));
    Label4 = NewLabel(this, layout::Of("Label4"));
    l_stat = NewLabel(this, layout::Of("l_stat"));

    BnDemon = NewButton(this, layout::Of("BnDemon"), [this](TObject* s) { BnDemonClick(s); });

    StatusBar1 = new TStatusBar(this);
    StatusBar1->SetName(layout::Of("StatusBar1").name);
    Place(StatusBar1, layout::Of("StatusBar1").bounds);
    // The second panel is owner-drawn so that drawing it calls OnDrawPanel, which is how the form
    // learns the rectangle for the progress bar.
    StatusBar1->Panels = {{50, psText, "", ""}, {50, psOwnerDraw, "", ""}};
    StatusBar1->OnDrawPanel
        = [this](TStatusBar* bar, TStatusPanel* panel, const TRect& rect) { StatusBar1DrawPanel(bar, panel, rect); };

    Memo1 = NewMemo(this, layout::Of("Memo1"));
    Memo1->OnMouseDown
        = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { Memo1MouseDown(s, b, sh, x, y); };
    Memo2 = NewMemo(this, layout::Of("Memo2"));
    BnRefer = NewButton(this, layout::Of("BnRefer"), [this](TObject* s) { BnReferClick(s); });
    Memo3 = NewMemo(this, layout::Of("Memo3"));
    BnStati = NewButton(this, layout::Of("BnStati"), [this](TObject* s) { BnStatiClick(s); });
    // Each text box is called by the label above it.
    Label1->SetFocusControl(Memo1);
    Label3->SetFocusControl(Memo2);
    Label4->SetFocusControl(Memo3);

    SetTabOrder({BnDemon, Memo1, Memo2, BnRefer, Memo3, BnStati});
    SetFocusedControl(BnDemon);

    // Only stored here; FormCreate runs when the event is fired, not within this constructor.
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void TForm1::FormCreate(TObject*)
{
    Memo1->SetShowHint(true);
}

bool TForm1::IsSeparator(unsigned char c) const
{
    return demos::IsSeparator(c);
}

// The position must belong to the text Memo1 holds now, so take it from CharFromPos just before
// the call.
std::string TForm1::GetWordAt(std::size_t p) const
{
    return demos::GetWordAt(p, Memo1->Text());
}

void TForm1::Memo1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y)
{
    Memo1->SetHint(GetWordAt(Memo1->CharFromPos(X, Y)));
}

void TForm1::BnStatiClick(TObject*)
{
    l_stat->SetCaption(demos::CountResultText(demos::CountChineseChars(Memo3->Text())));
}

void TForm1::BnReferClick(TObject*)
{
    // Room for 254 bytes of title and the closing zero; a longer title is cut.
    char title[255];
    HWND h = GetWindow(Handle(), GW_HWNDFIRST);
    while (h != 0) {
        // A length of zero means no title or a failed call, and adds no line.
        if (GetWindowTextA(h, title, sizeof title) > 0)
            Memo2->Lines()->Add(title);
        // Outside the test above, so that an untitled window is passed over and does not end the
        // walk.
        h = GetWindow(h, GW_HWNDNEXT);
    }
    // Said beside the list, not in it: the box holds titles only.
    if (platform::DesktopHidesWindows())
        StatusBar1->SetPanelText(0, caption::WindowsHiddenMark, caption::WindowsHidden);
    else
        StatusBar1->SetPanelText(0, "");
}

void TForm1::StatusBar1DrawPanel(TStatusBar*, TStatusPanel*, const TRect& Rect)
{
    FPanelRect = Rect;
}

void TForm1::BnDemonClick(TObject*)
{
    // Owned by the form like any control, and released before the handler returns,
    // whatever happens on the way.
    const auto ProgressBar = std::make_unique<TProgressBar>(this);
    ProgressBar->SetTop(FPanelRect.Top);
    ProgressBar->SetLeft(FPanelRect.Left);
    // The rectangle holds edges, not sizes: edges at 50 and 100 give a width of 50.
    ProgressBar->SetWidth(FPanelRect.Right - FPanelRect.Left);
    ProgressBar->SetHeight(FPanelRect.Bottom - FPanelRect.Top);
    ProgressBar->SetVisible(true);
    ProgressBar->SetParent(StatusBar1);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(10000);
    ProgressBar->SetStep(1);
    // 10000 steps of 1 cover the range from 0 to 10000, so the last step fills the bar.
    for (int i = 0; i < 10000; ++i)
        ProgressBar->StepIt();
    // The bar still exists during this call and goes when the handler returns.
    MessageDlg(caption::DemoDone, mtInformation, {mbOK}, 0);
}
