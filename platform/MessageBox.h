#pragma once
// The program's message box: modal, centred on the screen of the active window, with the
// system's icon of its kind left of the message and one "OK" button, which both Enter and
// Escape press.

#include <string_view>

namespace platform {

enum class MessageIcon { Error, Information };

// Shows `message` (code page 936) titled `title` and returns when the user has closed it.
void ShowMessageBox(MessageIcon icon, std::string_view title, std::string_view message);

}  // namespace platform
