#pragma once
// Runs the program's event handlers. An error that escapes one goes to the error reporter
// that the application object installs, once the tasks left for the end of the outermost
// running handler have run; no error unwinds through Qt's own frames.

#include <exception>
#include <functional>
#include <utility>

namespace platform {

using ErrorReporter = std::function<void(const std::exception_ptr& error)>;

// Installs the reporter of errors that escape a handler; an empty one takes it away.
void SetErrorReporter(ErrorReporter reporter);

// Hands `error` to the installed reporter; with none installed, throws it on to the caller.
void ReportError(const std::exception_ptr& error);

// Runs `handler` and reports what it throws. When it is the outermost handler running,
// the tasks left with AtHandlerEnd run first, each once, even when it threw.
void GuardHandler(const std::function<void()>& handler);

// Leaves `task` to run when the outermost handler running now returns; returns false, and
// keeps nothing, when no handler is running. A task's error is reported when its handler
// threw none.
bool AtHandlerEnd(std::function<void()> task);

// Runs an event handler of the program with its arguments, if it has one.
template <class Handler, class... Args>
void Fire(const Handler& handler, Args&&... args)
{
    if (handler)
        GuardHandler([&] { handler(std::forward<Args>(args)...); });
}

}  // namespace platform
