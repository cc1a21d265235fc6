#pragma once
// The standard message dialog: modal, centred on the screen of the active window, with
// the system's icon of its kind left of the message.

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

namespace platform {

enum class MessageIcon { Error, Information };

// A modal box with one "OK" button, which both Enter and Escape press.
void ShowMessageBox(MessageIcon icon, std::string_view title, std::string_view message);

}  // namespace platform
