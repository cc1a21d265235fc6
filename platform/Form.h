#pragma once
// A top-level window of the program; the controls it creates are its children and live
// exactly as long as it does.

#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

class TForm : public QWidget
{
public:
    TForm();

    void SetCaption(std::string_view caption);
    std::string Caption() const;

    // Places the window's frame at left, top with a client area of width x height.
    void SetPlacement(int left, int top, int clientWidth, int clientHeight);

    // The X window that stands for this form.
    std::uint32_t Handle() const { return static_cast<std::uint32_t>(winId()); }

    TNotifyEvent OnCreate;

    // Runs OnCreate once the form and all its controls exist.
    void DoCreate();
};
