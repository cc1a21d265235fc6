// Apart from the message box itself, so that a test can stand in its own dialog.
#include "platform/MessageDialog.h"

int MessageDlg(std::string_view message, TMsgDlgType type, TMsgDlgButtons, int)
{
    platform::ShowMessageBox(type == mtError ? platform::MessageIcon::Error : platform::MessageIcon::Information,
                             type == mtError ? "Error" : "Information", message);
    return mrOk;
}
