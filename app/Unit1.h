#pragma once
// The program's one window: four user-interface techniques side by side.

#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/Memo.h"
#include "platform/StatusBar.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>

class TForm1 : public TForm
{
public:
    TButton* BnDemon;
    TStatusBar* StatusBar1;
    TMemo* Memo1;
    TLabel* Label2;
    TLabel* Label1;
    TMemo* Memo2;
    TButton* BnRefer;
    TLabel* Label3;
    TMemo* Memo3;
    TButton* BnStati;
    TLabel* Label4;
    TLabel* l_stat;

    void StatusBar1DrawPanel(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect);
    void BnDemonClick(TObject* Sender);
    void Memo1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormCreate(TObject* Sender);
    void BnReferClick(TObject* Sender);
    void BnStatiClick(TObject* Sender);

    TForm1();

private:
    TRect FPanelRect;

    // The word search's test of a byte, beside GetWordAt as the form has it; demos/ runs the search with its own.
    bool IsSeparator(unsigned char c) const;
    std::string GetWordAt(std::size_t p) const;
};

extern TForm1* Form1;
