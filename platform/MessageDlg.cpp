// Alone in its file, so that a test's own MessageDlg takes its place at link time: the
// linker then has no reason to take this object out of the library.
#include "platform/MessageDlg.h"

#include "platform/MessageBox.h"

int MessageDlg(std::string_view message, TMsgDlgType, TMsgDlgButtons, int)
{
    platform::ShowMessageBox(platform::MessageIcon::Information, "Information", message);
    return mrOk;
}
