#pragma once
// The small value types that the controls and their events share.

#include <QColor>
#include <QObject>

#include <cstdint>
#include <functional>

using TObject = QObject;

// Left, Top, Right, Bottom in pixels; width = Right - Left, height = Bottom - Top.
struct TRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    friend bool operator==(const TRect&, const TRect&) = default;
};

using TColor = QColor;
inline const TColor clMoneyGreen {192, 220, 192};
inline const TColor clSkyBlue {166, 202, 240};
inline const TColor clAqua {0, 255, 255};
inline const TColor clYellow {255, 255, 0};
inline const TColor clBlue {0, 0, 255};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The keys and buttons held during a mouse event.
enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
