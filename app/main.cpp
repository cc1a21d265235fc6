/*
 * Starts the application, creates the main window into Form1 and runs its event loop.
 */
#include "app/Unit1.h"

#include "platform/Application.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    if (!application.Initialize())
        return application.ExitCode();
    application.CreateForm(Form1);
    return application.Run();
}
