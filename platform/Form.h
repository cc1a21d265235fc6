#pragma once
// A top-level window of the program; the controls it creates are its children and live
// exactly as long as it does.

#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TForm : public QWidget
{
public:
    TForm();

    void SetName(std::string_view name);
    void SetCaption(std::string_view caption);
    std::string Caption() const;

    // The colour that fills the form: the system's button face.
    TColor Color() const;

    // The font of the form, which its controls take: a family named in code page 936, and
    // the height of its characters in pixels.
    void SetFont(std::string_view name, int pixelHeight);

    // Sets the window's icon from raw RGBA pixels (four bytes a pixel, no header) in the
    // resources that `path` names with %1 standing for each size in `sizes`; one that is
    // missing or holds another number of bytes is left out.
    void SetIconFromResources(std::string_view path, std::initializer_list<int> sizes);

    // Tab goes from each of `controls` to the next.
    void SetTabOrder(std::initializer_list<QWidget*> controls);
    // The control that has the focus when the form is first activated.
    void SetFocusedControl(QWidget* control);

    // Places the window's frame at left, top with a client area of width x height.
    void SetPlacement(int left, int top, int clientWidth, int clientHeight);

    // The handle GetWindow knows this form by: over X, its X window.
    std::uint32_t Handle() const;

    TNotifyEvent OnCreate;

    // Runs OnCreate once the form and all its controls exist.
    void DoCreate();
};
