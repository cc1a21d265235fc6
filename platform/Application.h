#pragma once
// The application object: connects to the display, creates the forms, runs the message
// loop, and is the default handler of errors that escape an event handler, which it
// installs as the reporter of the handler guard (HandlerGuard.h).

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QApplication;
class TForm;

class TApplication
{
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Connects to the window system. Returns false when the program should end at once,
    // with status ExitCode(): it printed the help text or its version, as the command
    // line asked (status 0), or the window system could not be reached, which it said in
    // one line on standard error (status 1).
    bool Initialize();
    int ExitCode() const { return exitCode_; }

    // Creates a form the application owns; the first one becomes the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt(std::move(form));
        reference->DoCreate();
    }

    // Shows the main form and runs the message loop until it closes; returns the exit code.
    int Run();

    // The executable's name cut before its first full stop, letters after the first in
    // lower case; also the title of the application's own window.
    const std::string& Title() const { return title_; }

    // The default handler of errors: shows the message of `error` with ShowException.
    void HandleException(const std::exception_ptr& error);
    void ShowException(const std::exception& error);

private:
    void Adopt(std::unique_ptr<TForm> form);

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> qt_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    int exitCode_ = 1;
};

extern TApplication* Application;

// The application title for an executable at `path`.
std::string ApplicationTitleFor(std::string_view path);

// The message of the default error handler: a full stop is appended when the last
// character's code is above that of ".".
std::string ErrorMessageText(std::string_view message);
