/*
 * Counts nested handlers so that deferred tasks run, and an escaped error is reported, after the
 * handler's own frames have unwound.
 */
#include "platform/HandlerGuard.h"

#include <vector>

namespace platform {

namespace {

// Handlers run on the one user-interface thread.
ErrorReporter reporter;
int handlerDepth = 0;
std::vector<std::function<void()>> handlerEndTasks;

}  // namespace

void SetErrorReporter(ErrorReporter newReporter)
{
    reporter = std::move(newReporter);
}

void ReportError(const std::exception_ptr& error)
{
    if (!reporter)
        std::rethrow_exception(error);
    reporter(error);
}

void GuardHandler(const std::function<void()>& handler)
{
    std::exception_ptr error;
    ++handlerDepth;
    try {
        handler();
    } catch (...) {
        error = std::current_exception();
    }
    // The depth is already zero here, so a task calling AtHandlerEnd directly gets false. Taking
    // the list out first lets a handler that a task fires queue and run its own.
    if (--handlerDepth == 0) {
        for (const auto& task : std::exchange(handlerEndTasks, {})) {
            try {
                task();
            } catch (...) {
                // The first error is kept; later ones are dropped.
                error = error ? error : std::current_exception();
            }
        }
    }
    if (error)
        ReportError(error);
}

bool AtHandlerEnd(std::function<void()> task)
{
    if (handlerDepth == 0)
        return false;
    handlerEndTasks.push_back(std::move(task));
    return true;
}

}  // namespace platform
