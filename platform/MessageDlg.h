#pragma once
// The standard message dialog, shown in the program's message box (MessageBox.h). It has
// a file of its own so that a test can link its own MessageDlg in its place.

#include <initializer_list>
#include <string_view>

// The one kind the program shows; errors go through the application's own handler.
enum TMsgDlgType { mtInformation };
enum TMsgDlgBtn { mbOK };
using TMsgDlgButtons = std::initializer_list<TMsgDlgBtn>;

// Shows `message` (code page 936) and returns when the user has closed the box; the
// result is the button pressed. Only the OK button exists, so the help context is unused.
int MessageDlg(std::string_view message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

constexpr int mrOk = 1;
