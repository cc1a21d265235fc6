#pragma once
// The xcb window source in place on an X server of the test's own: one connection makes the
// windows, and the source reads through another, which outlives it, so that a test counts
// the requests of the walk alone. Needs the package xvfb; skipped without it.

#include "platform/WindowSource.h"
#include "platform/XcbWindowSource.h"

#include "support/PrivateXServer.h"
#include "support/XcbConnection.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XcbSourceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateXServer::Installed())
            GTEST_SKIP() << "needs Xvfb";
        std::string error;
        ASSERT_TRUE(server_.Start(Screens(), error)) << error;
        windows_.emplace(server_.Display().c_str());
        ASSERT_TRUE(windows_->Connected()) << "no connection to " << server_.Display();
        reader_.emplace(server_.Display().c_str());
        ASSERT_TRUE(reader_->Connected()) << "no connection to " << server_.Display();
        source_ = platform::NewXcbWindowSource(reader_->Connection());
        use_.emplace(*source_);
    }

    // The sizes of the server's screens, in Xvfb's form ("320x240"), the first screen first.
    virtual std::vector<std::string> Screens() const { return {"320x240"}; }

    // The test's own connection, which makes the windows.
    XcbConnection& Windows() { return *windows_; }
    // The connection the source reads through.
    xcb_connection_t* Reader() const { return reader_->Connection(); }
    const std::string& Display() const { return server_.Display(); }

private:
    // In this order, so that the source goes before the connection it reads and the server last.
    PrivateXServer server_;
    std::optional<XcbConnection> windows_;
    std::optional<XcbConnection> reader_;
    std::unique_ptr<platform::WindowSource> source_;
    std::optional<platform::ScopedWindowSource> use_;
};

// How many requests `walk` sends on the connection c.
inline std::uint32_t RequestsOf(xcb_connection_t* c, const std::function<void()>& walk)
{
    const auto before = xcb_get_input_focus(c);
    walk();
    const auto after = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, before, nullptr));
    std::free(xcb_get_input_focus_reply(c, after, nullptr));
    return after.sequence - before.sequence - 1;
}
