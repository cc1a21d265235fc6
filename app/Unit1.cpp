#include "app/Unit1.h"

#include "app/Captions.h"
#include "demos/HanCount.h"
#include "demos/WordAt.h"
#include "platform/DefaultWindowSource.h"
#include "platform/MessageDlg.h"
#include "platform/ProgressBar.h"
#include "platform/WinUser.h"

#include <memory>
#include <utility>

TForm1* Form1 = nullptr;

TForm1::TForm1()
{
    SetName("Form1");
    SetCaption(caption::Form1);
    SetPlacement(172, 123, 536, 341);
    SetIconFromResources(":/icons/rgba/uidemos-%1.rgba", {16, 32, 48, 64});
    // One family: each further one costs a search through all installed fonts at start-up,
    // and where this one is missing, fontconfig's own substitutes stand in for it.
    SetFont("WenQuanYi Micro Hei", 11);

    const auto label = [this](const char* name, int left, int top, int width, int height, const char* caption,
                              const TColor& color, bool wordWrap) {
        auto* control = new TLabel(this);
        control->SetName(name);
        control->SetWordWrap(wordWrap);
        control->SetColor(color);
        control->SetCaption(caption);
        control->SetBounds(left, top, width, height);
        return control;
    };
    const auto button = [this](const char* name, int left, int top, int width, int height, const char* caption,
                               TNotifyEvent onClick) {
        auto* control = new TButton(this);
        control->SetName(name);
        control->SetBounds(left, top, width, height);
        control->SetCaption(caption);
        control->OnClick = std::move(onClick);
        return control;
    };
    const auto memo = [this](const char* name, int left, int top, int width, int height, const char* text) {
        auto* control = new TMemo(this);
        control->SetName(name);
        control->SetBounds(left, top, width, height);
        control->SetText(text);
        return control;
    };
    const TColor windowColor = Color();

    Label2 = label("Label2", 448, 32, 57, 26, caption::Label2, clMoneyGreen, true);
    Label1 = label("Label1", 48, 32, 96, 26, caption::Label1, clSkyBlue, true);
    Label3 = label("Label3", 248, 40, 81, 26, caption::Label3, clAqua, true);
    Label4 = label("Label4", 56, 216, 73, 17, caption::Label4, clYellow, false);
    l_stat = label("l_stat", 416, 240, 81, 41, caption::l_stat, windowColor, true);
    l_stat->SetFontColor(clBlue);

    BnDemon = button("BnDemon", 448, 80, 73, 25, caption::BnDemon, [this](TObject* s) { BnDemonClick(s); });

    StatusBar1 = new TStatusBar(this);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetBounds(0, 322, 536, 19);
    StatusBar1->Panels = {{50, psText, "", ""}, {50, psOwnerDraw, "", ""}};
    StatusBar1->OnDrawPanel
        = [this](TStatusBar* bar, TStatusPanel* panel, const TRect& rect) { StatusBar1DrawPanel(bar, panel, rect); };

    Memo1 = memo("Memo1", 48, 80, 185, 89, caption::Memo1);
    Memo1->OnMouseDown
        = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { Memo1MouseDown(s, b, sh, x, y); };
    Memo2 = memo("Memo2", 248, 80, 185, 89, "");
    BnRefer = button("BnRefer", 296, 176, 65, 25, caption::BnRefer, [this](TObject* s) { BnReferClick(s); });
    Memo3 = memo("Memo3", 48, 240, 257, 65, "");
    BnStati = button("BnStati", 328, 240, 65, 25, caption::BnStati, [this](TObject* s) { BnStatiClick(s); });
    // Each text box is called by the label above it.
    Label1->SetFocusControl(Memo1);
    Label3->SetFocusControl(Memo2);
    Label4->SetFocusControl(Memo3);

    SetTabOrder({BnDemon, Memo1, Memo2, BnRefer, Memo3, BnStati});
    SetFocusedControl(BnDemon);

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
    char title[255];
    HWND h = GetWindow(Handle(), GW_HWNDFIRST);
    while (h != 0) {
        if (GetWindowTextA(h, title, sizeof title) > 0)
            Memo2->Lines()->Add(title);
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
    ProgressBar->SetWidth(FPanelRect.Right - FPanelRect.Left);
    ProgressBar->SetHeight(FPanelRect.Bottom - FPanelRect.Top);
    ProgressBar->SetVisible(true);
    ProgressBar->SetParent(StatusBar1);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(10000);
    ProgressBar->SetStep(1);
    for (int i = 0; i < 10000; ++i)
        ProgressBar->StepIt();
    MessageDlg(caption::DemoDone, mtInformation, {mbOK}, 0);
}
