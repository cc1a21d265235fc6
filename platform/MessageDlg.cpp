// Apart from the message box itself, so that a test can stand in its own dialog.
#include "platform/MessageDialog.h"

int MessageDlg(std::string_view message, TMsgDlgType, TMsgDlgButtons, int)
{
    platform::ShowMessageBox(platform::MessageIcon::Information, "Information", message);
    return mrOk;
}
