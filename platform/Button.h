#pragma once
// A push button. With the focus, Space and Enter both press it.

#include "platform/Control.h"
#include "platform/Types.h"

#include <QPushButton>

#include <string>
#include <string_view>

class TButton : public TControl<QPushButton>
{
public:
    explicit TButton(QWidget* parent);

    std::string Caption() const;
    void SetCaption(std::string_view caption);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
