#pragma once
// A listening Unix socket in a folder of its own, for the tests' stand-ins of a compositor or
// a window manager; the folder and the socket go with the object.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

class ListeningSocket
{
public:
    explicit ListeningSocket(const std::string& name)
    {
        char dir[] = "/tmp/uidemos-socket-XXXXXX";
        if (!mkdtemp(dir)) {
            ADD_FAILURE() << "no folder for the socket " << name;
            return;
        }
        dir_ = dir;
        path_ = dir_ + "/" + name;
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || listen(fd_, 8) != 0) {
            ADD_FAILURE() << "cannot listen at " << path_ << ": " << std::strerror(errno);
            Close();
        }
    }
    ~ListeningSocket()
    {
        Close();
        if (!path_.empty())
            unlink(path_.c_str());
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    bool Listening() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Hands the socket to one who closes it; the path is still removed with this object.
    int Release() { return std::exchange(fd_, -1); }

private:
    void Close()
    {
        if (fd_ >= 0)
            close(std::exchange(fd_, -1));
    }

    std::string dir_, path_;
    int fd_ = -1;
};
