// Sway's tree, read from its IPC with a small JSON reader of our own that keeps only what the
// focus order needs and bounds the depth it follows, and the two sockets it comes over.
#include "platform/SwayTree.h"

#include "platform/ToplevelOrder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// What a node of the tree holds for the focus order.
struct Node
{
    std::int64_t id = -1;
    std::string type;
    std::string name;
    std::vector<std::size_t> children;  // `nodes`, then `floating_nodes`
    std::vector<std::int64_t> focus;
};

class Reader
{
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) { }

    // The tree's nodes, the root first.
    std::optional<std::vector<Node>> Tree()
    {
        Space();
        if (!Object(0))
            return std::nullopt;
        Space();
        if (p_ != end_)
            return std::nullopt;
        return std::move(nodes_);
    }

private:
    void Space()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    bool Take(char c)
    {
        Space();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    bool Peek(char c)
    {
        Space();
        return p_ != end_ && *p_ == c;
    }

    // A node's object, at `depth`; its index is the next in nodes_.
    bool Object(int depth)
    {
        if (depth >= kMaxSwayJsonDepth || !Take('{'))
            return false;
        const std::size_t self = nodes_.size();
        nodes_.emplace_back();
        if (Take('}'))
            return true;
        std::string key;
        do {
            if (!Peek('"') || !String(&key, kMaxTitleBytes) || !Take(':'))
                return false;
            if (key == "nodes" || key == "floating_nodes") {
                if (!Children(self, depth + 1))
                    return false;
            } else if (key == "focus") {
                if (!Ids(self, depth + 1))
                    return false;
            } else if (key == "id") {
                std::int64_t id = 0;
                if (!Integer(id))
                    return false;
                nodes_[self].id = id;
            } else if (key == "type" && Peek('"')) {
                if (!String(&nodes_[self].type, 64))
                    return false;
            } else if (key == "name" && Peek('"')) {
                if (!String(&nodes_[self].name, kMaxTitleBytes))
                    return false;
            } else if (!Value(depth + 1)) {
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

    bool Children(std::size_t parent, int depth)
    {
        if (depth >= kMaxSwayJsonDepth || !Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            const std::size_t child = nodes_.size();
            if (!Object(depth + 1))
                return false;
            nodes_[parent].children.push_back(child);
        } while (Take(','));
        return Take(']');
    }

    bool Ids(std::size_t node, int depth)
    {
        if (depth >= kMaxSwayJsonDepth || !Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            std::int64_t id = 0;
            if (!Integer(id))
                return false;
            nodes_[node].focus.push_back(id);
        } while (Take(','));
        return Take(']');
    }

    bool Integer(std::int64_t& out)
    {
        Space();
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9')
            return false;
        std::int64_t value = 0;
        for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_) {
            if (value > (INT64_MAX - 9) / 10)
                return false;
            value = value * 10 + (*p_ - '0');
        }
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
            return false;
        out = negative ? -value : value;
        return true;
    }

    // Any value, passed over.
    bool Value(int depth)
    {
        if (depth >= kMaxSwayJsonDepth)
            return false;
        Space();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '"': return String(nullptr, 0);
        case '{':
            ++p_;
            if (Take('}'))
                return true;
            do {
                if (!Peek('"') || !String(nullptr, 0) || !Take(':') || !Value(depth + 1))
                    return false;
            } while (Take(','));
            return Take('}');
        case '[':
            ++p_;
            if (Take(']'))
                return true;
            do {
                if (!Value(depth + 1))
                    return false;
            } while (Take(','));
            return Take(']');
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }

    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    bool Number()
    {
        const auto digits = [&] {
            const char* start = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            return p_ != start;
        };
        if (p_ != end_ && *p_ == '-')
            ++p_;
        if (!digits())
            return false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits())
                return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return false;
        }
        return true;
    }

    static void Append(std::string* out, std::size_t max, std::uint32_t c)
    {
        if (!out || out->size() > max)
            return;
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (c < 0x800) {
            *out += static_cast<char>(0xC0 | c >> 6);
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += static_cast<char>(0xE0 | c >> 12);
            *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | c >> 18);
            *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool Hex4(std::uint32_t& out)
    {
        if (end_ - p_ < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return false;
            out = out << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // A string, decoded into `out` (when not null) up to a little over `max` bytes and then
    // cut to `max` on a character's boundary. Bytes that are no UTF-8 are kept as they came;
    // an escaped lone surrogate becomes U+FFFD.
    bool String(std::string* out, std::size_t max)
    {
        if (out)
            out->clear();
        ++p_;  // the opening quote, which the caller has seen
        for (;;) {
            if (p_ == end_)
                return false;
            const char c = *p_++;
            if (c == '"')
                break;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                if (out && out->size() <= max)
                    *out += c;
                continue;
            }
            if (p_ == end_)
                return false;
            const char e = *p_++;
            std::uint32_t code = 0;
            switch (e) {
            case '"': code = '"'; break;
            case '\\': code = '\\'; break;
            case '/': code = '/'; break;
            case 'b': code = '\b'; break;
            case 'f': code = '\f'; break;
            case 'n': code = '\n'; break;
            case 'r': code = '\r'; break;
            case 't': code = '\t'; break;
            case 'u':
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    const char* back = p_;
                    p_ += 2;
                    std::uint32_t low = 0;
                    if (!Hex4(low))
                        return false;
                    if (low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        p_ = back;  // read it again as a code of its own
                }
                if (code >= 0xD800 && code < 0xE000)
                    code = 0xFFFD;
                break;
            default: return false;
            }
            Append(out, max, code);
        }
        if (out && out->size() > max)
            out->resize(CutUtf8(*out, max).size());
        return true;
    }

    const char* p_;
    const char* end_;
    std::vector<Node> nodes_;
};

// The views below `node`, by its focus list first, depth first. The depth is bounded by the
// reader's.
void Views(const std::vector<Node>& nodes, std::size_t node, std::vector<std::string>& out)
{
    const Node& n = nodes[node];
    if (n.children.empty()) {
        if (n.type == "con" || n.type == "floating_con")
            out.push_back(n.name);
        return;
    }
    std::vector<bool> visited(n.children.size());
    std::unordered_map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < n.children.size(); ++i)
        at.emplace(nodes[n.children[i]].id, i);
    for (const std::int64_t id : n.focus) {
        const auto found = at.find(id);
        if (found != at.end() && !visited[found->second]) {
            visited[found->second] = true;
            Views(nodes, n.children[found->second], out);
        }
    }
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (!visited[i])
            Views(nodes, n.children[i], out);
}

// i3's framing: the magic, then the payload's length and the message's type, in the host's
// byte order.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof kMagic + 8;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
// How long an answer may take, and how much of what the event socket holds one call reads.
constexpr int kReplyTimeoutMs = 1000;
constexpr std::size_t kMaxEventBytes = std::size_t {1} << 20;

int Connect(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A local socket connects at once or not at all (EAGAIN when its backlog is full).
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Close(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline.
bool Wait(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, events, 0};
        const int r = poll(&p, 1, Remaining(deadline));
        if (r > 0)
            return (p.revents & events) != 0 || (p.revents & POLLHUP && events == POLLIN);
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool Send(int fd, std::uint32_t type, std::string_view payload, Clock::time_point deadline)
{
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadExactly(int fd, char* into, std::size_t size, Clock::time_point deadline)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, into + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(fd, POLLIN, deadline))
                return false;
        } else {
            return false;  // closed, or failed
        }
    }
    return true;
}

// The payload of the next message, which must be of `type` and at most kMaxSwayReply long.
std::optional<std::string> Receive(int fd, std::uint32_t type, Clock::time_point deadline)
{
    char header[kHeader];
    if (!ReadExactly(fd, header, kHeader, deadline) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t length = 0, got = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&got, header + sizeof kMagic + 4, 4);
    if (got != type || length > kMaxSwayReply)
        return std::nullopt;
    std::string payload(length, '\0');
    if (!ReadExactly(fd, payload.data(), length, deadline))
        return std::nullopt;
    return payload;
}

}  // namespace

std::optional<std::vector<std::string>> SwayFocusOrder(std::string_view json)
{
    const auto nodes = Reader(json).Tree();
    if (!nodes)
        return std::nullopt;
    std::vector<std::string> views;
    Views(*nodes, 0, views);
    return views;
}

SwayFocus::SwayFocus(std::string socketPath) : path_(std::move(socketPath)) { }

SwayFocus::~SwayFocus()
{
    Close(query_);
    Close(events_);
}

void SwayFocus::Subscribe()
{
    events_ = Connect(path_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    if (events_ >= 0 && !Send(events_, kSubscribe, R"(["window","workspace"])", deadline))
        Close(events_);
    // Its answer comes over the same socket as the events and is taken for one.
}

bool SwayFocus::EventCame()
{
    if (events_ < 0) {
        Subscribe();  // whether or not it takes, the tree is read anew
        return true;
    }
    bool came = false;
    char buffer[16384];
    for (std::size_t read = 0; read < kMaxEventBytes;) {
        const ssize_t n = recv(events_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            came = true;
            read += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return came;
        } else {
            Close(events_);  // sway closed it: subscribe again next time
            return true;
        }
    }
    return true;  // more than we read at once: something changed
}

const std::optional<std::vector<std::string>>& SwayFocus::Order()
{
    if (!EventCame() && last_)
        return last_;
    last_.reset();
    if (query_ < 0)
        query_ = Connect(path_);
    if (query_ < 0)
        return last_;
    ++treeReads_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    std::optional<std::string> tree;
    if (Send(query_, kGetTree, {}, deadline))
        tree = Receive(query_, kGetTree, deadline);
    if (!tree) {
        Close(query_);  // what is left of the answer would be read as the next one
        return last_;
    }
    last_ = SwayFocusOrder(*tree);  // when nothing, the next call asks again
    return last_;
}

}  // namespace platform
