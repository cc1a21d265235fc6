#pragma once
// An Xvfb of the test's own, on a display number the server picks itself, so that what
// the test does to the server (its resources, its screen size, a program's windows)
// touches no other test. Needs the package xvfb.

#include "support/XcbConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

class PrivateXServer
{
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    ~PrivateXServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the server with a screen of each size ("640x480"), in that order; on failure
    // `error` says why.
    bool Start(const std::vector<std::string>& screens, std::string& error)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        // Xvfb writes the number of the display it took, and a newline, to descriptor 3
        // once it accepts connections.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
        for (std::size_t i = 0; i < screens.size(); ++i)
            args.insert(args.end(), {"-screen", std::to_string(i), screens[i] + "x24"});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            error = std::string("cannot start Xvfb (package xvfb): ") + std::strerror(spawned);
            return false;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.empty() || number.back() != '\n') {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p {fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || number.back() != '\n') {
            error = "Xvfb did not report its display within 20 s";
            return false;
        }
        number.pop_back();
        display_ = ":" + number;
        return true;
    }

    const std::string& Display() const { return display_; }

    // Whether Xvfb is on the PATH: where it is not, a test has no X server to run on.
    static bool Installed()
    {
        const char* path = std::getenv("PATH");
        const std::string dirs = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
            if (::access((dir + "/Xvfb").c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    // Puts `resources` in the root window's RESOURCE_MANAGER, as xrdb does, and says whether
    // the server holds them.
    bool SetResources(const std::string& resources) const
    {
        XcbConnection x(display_.c_str());
        if (!x.Connected())
            return false;
        x.Set(x.Root(), {"RESOURCE_MANAGER", "STRING", resources});
        return x.Property(x.Root(), "RESOURCE_MANAGER", nullptr, "STRING") == resources;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};
