// The guard around the program's event handlers: what reaches the reporter, and when the
// tasks left for a handler's end run. Needs no X server: nothing here starts Qt.
#include "platform/HandlerGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What a handler threw, as the reporter saw it.
std::string Describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (int code) {
        return "int " + std::to_string(code);
    } catch (...) {
        return "something else";
    }
}

// Installs a reporter that writes down each error, and the events around it, in `log`.
class HandlerGuard : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetErrorReporter(
            [this](const std::exception_ptr& error) { log.push_back("report " + Describe(error)); });
    }

    void TearDown() override { platform::SetErrorReporter(nullptr); }

    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(HandlerGuard, FireRunsTheHandlerWithItsArgumentsAndReportsWhatItThrows)
{
    struct Case
    {
        const char* what;
        std::function<void(int, const std::string&)> handler;
        Log expected;
    };
    const Case cases[] = {
        {"no error", [this](int n, const std::string& s) { log.push_back(s + std::to_string(n)); }, {"x7"}},
        {"a std::exception",
         [this](int n, const std::string& s) {
             log.push_back(s + std::to_string(n));
             throw std::runtime_error("Boom");
         },
         {"x7", "report Boom"}},
        {"no std::exception", [](int, const std::string&) { throw 42; }, {"report int 42"}},
        {"no handler", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_NO_THROW(platform::Fire(c.handler, 7, std::string("x")));
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(HandlerGuard, TasksRunOnceWhenTheOutermostHandlerEndsAndBeforeItsErrorIsReported)
{
    EXPECT_FALSE(platform::AtHandlerEnd([this] { log.push_back("kept outside a handler"); }));

    struct Case
    {
        const char* what;
        bool throws;
        Log expected;
    };
    const Case cases[] = {
        {"the handler returns", false, {"queued", "task 1", "task 2"}},
        {"the handler throws", true, {"queued", "task 1", "task 2", "report Boom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        platform::GuardHandler([&] {
            EXPECT_TRUE(platform::AtHandlerEnd([this] { log.push_back("task 1"); }));
            EXPECT_TRUE(platform::AtHandlerEnd([this] {
                log.push_back("task 2");
                // The handler has ended: a task cannot leave one more for it.
                EXPECT_FALSE(platform::AtHandlerEnd([this] { log.push_back("left by a task"); }));
            }));
            log.push_back("queued");
            if (c.throws)
                throw std::runtime_error("Boom");
        });
        EXPECT_EQ(log, c.expected);
        // Nothing is left over for the next handler.
        platform::GuardHandler([] {});
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(HandlerGuard, ATasksErrorIsReportedOnlyWhenTheHandlerThrewNone)
{
    platform::GuardHandler([this] {
        platform::AtHandlerEnd([] { throw std::runtime_error("task"); });
        platform::AtHandlerEnd([this] { log.push_back("next task"); });
    });
    EXPECT_EQ(log, (Log {"next task", "report task"}));

    log.clear();
    platform::GuardHandler([] {
        platform::AtHandlerEnd([] { throw std::runtime_error("task"); });
        throw std::runtime_error("handler");
    });
    EXPECT_EQ(log, (Log {"report handler"}));
}

TEST_F(HandlerGuard, NestedHandlersReportTheirOwnErrorsAndLeaveTasksToTheOutermost)
{
    platform::GuardHandler([this] {
        platform::GuardHandler([this] {
            platform::AtHandlerEnd([this] { log.push_back("inner task"); });
            throw std::runtime_error("inner");
        });
        log.push_back("outer goes on");
    });
    EXPECT_EQ(log, (Log {"report inner", "outer goes on", "inner task"}));
}

// The reporter shows a modal box, whose own loop runs handlers while the error is shown.
TEST_F(HandlerGuard, AHandlerThatRunsWhileTheErrorIsReportedRunsItsOwnTasks)
{
    platform::SetErrorReporter([this](const std::exception_ptr& error) {
        log.push_back("report " + Describe(error));
        platform::GuardHandler(
            [this] { platform::AtHandlerEnd([this] { log.push_back("task of the box's handler"); }); });
        log.push_back("box closed");
    });
    platform::GuardHandler([] { throw std::runtime_error("Boom"); });
    EXPECT_EQ(log, (Log {"report Boom", "task of the box's handler", "box closed"}));
}

TEST_F(HandlerGuard, WithoutAReporterTheErrorGoesOnToTheCallerAfterTheTasks)
{
    platform::SetErrorReporter(nullptr);
    try {
        platform::GuardHandler([this] {
            platform::AtHandlerEnd([this] { log.push_back("task"); });
            throw std::runtime_error("Boom");
        });
        ADD_FAILURE() << "the error was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Boom");
    }
    EXPECT_EQ(log, (Log {"task"}));
    // The guard is out of the handler: nothing waits for an end that will not come.
    EXPECT_FALSE(platform::AtHandlerEnd([] {}));
}

}  // namespace
