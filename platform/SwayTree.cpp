// Sway's tree, read from its IPC with a small JSON reader of our own that keeps only what the
// focus order needs and bounds the depth it follows, kept up to date by sway's events, and the
// two sockets they come over.
#include "platform/SwayTree.h"

#include "platform/ToplevelOrder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// What a node of the tree holds for the focus order.
struct ReadNode
{
    // Stays -1 when the object has no id. Several such nodes then share -1, which
    // SwayKeptTree::Read treats like any other repeated id.
    std::int64_t id = -1;
    std::string type;
    std::string name;
    // Indices into the reader's nodes_, not pointers, since that vector grows while the tree is
    // being read.
    std::vector<std::size_t> children;  // `nodes`, then `floating_nodes`
    std::vector<std::int64_t> focus;
};

// What an event tells of itself and of its node, whose children are passed over.
struct EventHead
{
    std::string change;
    // Empty when the event has no node object or the node has no id. Apply then finds no node for
    // it.
    std::optional<std::int64_t> id;
    std::string name;
};

// A recursive descent over text it does not own, so the text must outlive the reader. After a
// method returns false the position is wherever reading stopped, and the reader is of no further
// use.
class Reader
{
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) { }

    // An event's object: its `change` and the head of the node under `nodeKey`.
    bool Event(std::string_view nodeKey, EventHead& out)
    {
        if (!Take('{'))
            return false;
        if (!Take('}')) {
            std::string key;
            do {
                if (!Peek('"') || !String(&key, kMaxTitleBytes) || !Take(':'))
                    return false;
                // A `change` that is not a string is passed over below and leaves out.change
                // empty, which matches none of the changes Apply follows.
                if (key == "change" && Peek('"')) {
                    if (!String(&out.change, 64))
                        return false;
                } else if (key == nodeKey && Peek('{')) {
                    // Entered only for an object: a null under the node's key goes through Value
                    // and leaves the id empty.
                    if (!Head(out))
                        return false;
                } else if (!Value(1)) {
                    return false;
                }
            } while (Take(','));
            if (!Take('}'))
                return false;
        }
        // Anything but white space after the closing brace refuses the event, even though its
        // parts were read.
        Space();
        return p_ == end_;
    }

    // The tree's nodes, the root first.
    std::optional<std::vector<ReadNode>> Tree()
    {
        Space();
        if (!Object(0))
            return std::nullopt;
        Space();
        if (p_ != end_)
            return std::nullopt;
        // Moves the list out, so one reader gives its tree once.
        return std::move(nodes_);
    }

private:
    // A node's id and name, at depth 1.
    bool Head(EventHead& out)
    {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return true;
        std::string key;
        do {
            if (!Peek('"') || !String(&key, kMaxTitleBytes) || !Take(':'))
                return false;
            if (key == "id") {
                std::int64_t id = 0;
                if (!Integer(id))
                    return false;
                out.id = id;
            } else if (key == "name" && Peek('"')) {
                if (!String(&out.name, kMaxTitleBytes))
                    return false;
            } else if (!Value(2)) {
                // The event's object counts as depth 0 and the node as depth 1, so the node's
                // values begin at 2.
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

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
        // Objects and arrays each count as a level: the root is at depth 0, its `nodes` array at 1
        // and the children in it at 2.
        if (depth >= kMaxSwayJsonDepth || !Take('{'))
            return false;
        const std::size_t self = nodes_.size();
        // The slot is taken before the children are read, so a parent's index is lower than those
        // of its descendants and the root is 0. The node is reached as nodes_[self] from here on,
        // because reading children can move the vector's storage.
        nodes_.emplace_back();
        if (Take('}'))
            return true;
        std::string key;
        do {
            if (!Peek('"') || !String(&key, kMaxTitleBytes) || !Take(':'))
                return false;
            // A value that is not an array refuses the whole tree here, as it does for `focus`,
            // while a null `name` or `type` is merely passed over.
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
            // Noted before Object runs, as that also appends the child's own descendants. With 3
            // nodes read, a child with two descendants takes 3, 4 and 5, and only 3 is recorded
            // for this parent.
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

    // Reads a whole number that must fit the type. It fails on a missing digit, on overflow and on
    // a fraction or exponent, and leaves `out` alone when it fails.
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
            // Checked before multiplying, since signed overflow is undefined. The bound is
            // 922337203685477579, and that times ten plus 9 still fits; one more is refused
            // whatever digit follows.
            if (value > (INT64_MAX - 9) / 10)
                return false;
            value = value * 10 + (*p_ - '0');
        }
        // Refused rather than cut short, so that 1.5 or 1e3 cannot pass for the id 1.
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
            return false;
        out = negative ? -value : value;
        return true;
    }

    // Any value, passed over.
    bool Value(int depth)
    {
        // Each nested value calls Value again with a greater depth, so this limit also bounds how
        // much stack the text can make the reader use.
        if (depth >= kMaxSwayJsonDepth)
            return false;
        Space();
        if (p_ == end_)
            return false;
        switch (*p_) {
        // With no target the string is still checked for form, but nothing of it is stored.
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
        // Number refuses whatever begins with neither a digit nor a minus sign, so stray
        // characters end here.
        default: return Number();
        }
    }

    // The length is compared first so that the view does not reach past end_. What follows the
    // word is left to the caller: in `truex` the x fails as neither a comma nor a closing bracket.
    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // Checks the form without computing a value: an optional minus, digits, then an optional
    // fraction and exponent, each of which needs at least one digit of its own.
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

    // Writes one code point as UTF-8: U+20AC becomes E2 82 AC. A character is written while the
    // size is at most `max`, so the text can end up to 4 bytes over, and String uses that excess
    // to see that a cut is due.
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

    // Reads exactly four hex digits in either case, the first as the highest: 20aC gives 0x20AC.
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
        // Callers reuse one key string for a whole object, and a repeated member has to replace
        // the earlier text rather than extend it.
        if (out)
            out->clear();
        ++p_;  // the opening quote, which the caller has seen
        for (;;) {
            if (p_ == end_)
                return false;
            const char c = *p_++;
            if (c == '"')
                break;
            // JSON wants control characters escaped. Without the cast, bytes from 0x80 up would be
            // negative where char is signed, and non-ASCII text would be refused.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                // Equality is let through on purpose: the one byte past `max` tells a string that
                // is too long from one that just fits.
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
                // Catches a high surrogate left without its partner as well as a low one standing
                // alone. A joined pair is at least 0x10000 and passes by.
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

    // The next character to read. It moves forward, except where String steps back over an escape
    // that did not complete a surrogate pair.
    const char* p_;
    const char* end_;
    std::vector<ReadNode> nodes_;
};

// i3's framing: the magic, then the payload's length and the message's type, in the host's
// byte order.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 14 bytes: 6 of magic, 4 of length and 4 of type. The magic is a list of characters with no
// closing zero, so sizeof counts just its letters.
constexpr std::size_t kHeader = sizeof kMagic + 8;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
// How long an answer may take.
constexpr int kReplyTimeoutMs = 1000;

// Returns a descriptor that the caller must close, or -1 on failure.
int Connect(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, so that at least one of the zeros set above
    // remains to end it.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    // Non-blocking, so that Send and ReadExactly wait in poll, where the deadline holds.
    // SOCK_CLOEXEC keeps the socket out of programs started by this one.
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

// Sets the descriptor to -1, which the rest of the code reads as not connected, and which makes a
// second call do nothing.
void Close(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end. Once the deadline
// has passed, poll just looks and returns.
int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline.
bool Wait(int fd, short events, Clock::time_point deadline)
{
    // A signal starts the wait over with the time that is left, so repeated signals do not push
    // the deadline back.
    for (;;) {
        pollfd p {fd, events, 0};
        const int r = poll(&p, 1, Remaining(deadline));
        // A hang-up counts as readable, so that the caller's recv fetches what is still queued or
        // sees the end of the stream.
        if (r > 0)
            return (p.revents & events) != 0 || (p.revents & POLLHUP && events == POLLIN);
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Returns true once the whole message is handed to the kernel. After a failure part of it may have
// gone out, so the connection can no longer be used for another message.
bool Send(int fd, std::uint32_t type, std::string_view payload, Clock::time_point deadline)
{
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        // Without MSG_NOSIGNAL, writing to a socket the other side has closed would raise SIGPIPE,
        // which by default ends the program.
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

// After a failure the bytes already taken are gone and the stream no longer stands at the start of
// a message. The deadline is looked at only when there is nothing to read.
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
    // Copied rather than read through a cast, because the fields begin at offset 6 and are not
    // aligned for 32-bit access.
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&got, header + sizeof kMagic + 4, 4);
    // The length is checked before the buffer is allocated, so a wrong header cannot ask for
    // gigabytes.
    if (got != type || length > kMaxSwayReply)
        return std::nullopt;
    std::string payload(length, '\0');
    if (!ReadExactly(fd, payload.data(), length, deadline))
        return std::nullopt;
    return payload;
}

}  // namespace

// For a single tree, with nothing kept. Read's result can be ignored: after a failure the tree is
// forgotten, and Titles then gives no list.
std::optional<std::vector<std::string>> SwayFocusOrder(std::string_view json)
{
    SwayKeptTree tree;
    tree.Read(json);
    return tree.Titles();
}

// Turns the parsed nodes into the kept form: parent links, a map from id to index, and children in
// focus order. Text that cannot be read leaves the tree forgotten, not as it was before.
bool SwayKeptTree::Read(std::string_view json)
{
    Forget();
    auto read = Reader(json).Tree();
    if (!read)
        return false;
    // An index past the end of nodes_. The tests against nodes_.size() elsewhere thus cover both
    // the root's missing parent and an id that is not unique.
    constexpr std::size_t none = SIZE_MAX;
    nodes_.resize(read->size());
    at_.reserve(read->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
        ReadNode& r = (*read)[i];
        Node& n = nodes_[i];
        if (i == 0)
            n.parent = none;
        for (const std::size_t child : r.children)
            nodes_[child].parent = i;
        // A container with children is no view, so its name does not appear among the titles.
        n.view = r.children.empty() && (r.type == "con" || r.type == "floating_con");
        n.title = std::move(r.name);
        // An id seen twice could mean either node, so it is made to mean neither. An event that
        // needs it then fails, and the tree is read again.
        if (const auto [at, added] = at_.try_emplace(r.id, i); !added)
            at->second = none;
        // The children the focus list names, in its order, then the others in the tree's.
        std::unordered_map<std::int64_t, std::size_t> place;
        for (std::size_t k = 0; k < r.children.size(); ++k)
            place.try_emplace((*read)[r.children[k]].id, k);
        // Guards against a focus list that names one child twice, which would otherwise put it in
        // the order twice.
        std::vector<bool> taken(r.children.size());
        n.children.reserve(r.children.size());
        // Children 5, 6 and 7 with the focus list 7, 9, 5 end up as 7, 5, 6: 9 names no child
        // here, and 6 was not listed.
        for (const std::int64_t id : r.focus) {
            const auto found = place.find(id);
            if (found != place.end() && !taken[found->second]) {
                taken[found->second] = true;
                n.children.push_back(r.children[found->second]);
            }
        }
        for (std::size_t k = 0; k < r.children.size(); ++k)
            if (!taken[k])
                n.children.push_back(r.children[k]);
    }
    titlesKnown_ = false;
    return true;
}

// An empty tree counts as having its titles known, namely none. Titles therefore returns at once
// instead of starting its walk at a root that is not there.
void SwayKeptTree::Forget()
{
    nodes_.clear();
    at_.clear();
    titles_.reset();
    titlesKnown_ = true;
}

// Moves the node to the front of its siblings, then does the same for each of its ancestors, as
// the focus passes through all of them.
bool SwayKeptTree::Focus(std::int64_t id)
{
    const auto found = at_.find(id);
    if (found == at_.end() || found->second >= nodes_.size())
        return false;
    // Up to the root; the parents come from a tree, so the chain ends.
    for (std::size_t n = found->second; nodes_[n].parent < nodes_.size(); n = nodes_[n].parent) {
        std::vector<std::size_t>& siblings = nodes_[nodes_[n].parent].children;
        const auto at = std::find(siblings.begin(), siblings.end(), n);
        if (at != siblings.begin()) {
            // The others keep their order: 4, 7, 9 becomes 9, 4, 7 when 9 gets the focus.
            std::rotate(siblings.begin(), at, at + 1);
            titlesKnown_ = false;
        }
    }
    return true;
}

// Returns true when the kept tree still holds after the event. In every other case it forgets the
// tree before returning false, so that an outdated order is not given out.
bool SwayKeptTree::Apply(std::uint32_t type, std::string_view payload)
{
    const bool window = type == kSwayWindowEvent;
    EventHead head;
    // The size is tested before the payload is parsed. A window event carries its node under
    // `container`, a workspace event under `current`.
    if (nodes_.empty() || (!window && type != kSwayWorkspaceEvent) || payload.size() > kMaxSwayEvent
        || !Reader(payload).Event(window ? "container" : "current", head)) {
        Forget();
        return false;
    }
    const std::string& change = head.change;
    // Sway's seat moves no node for these. (A fullscreen view on a workspace out of focus is
    // moved up its focus list with no focus event, so fullscreen_mode is not among them.)
    if (change == "urgent" || (window && change == "mark"))
        return true;
    // Gives null for a missing, unknown or repeated id and for a container, so the cases below
    // need just one test.
    const auto view = [&]() -> Node* {
        const auto found = head.id ? at_.find(*head.id) : at_.end();
        return found != at_.end() && found->second < nodes_.size() && nodes_[found->second].view
            ? &nodes_[found->second]
            : nullptr;
    };
    // Focus comes last because it changes the tree, which must not happen before the other
    // conditions hold. A focused workspace need not be a view.
    if (change == "focus" && head.id && (!window || view()) && Focus(*head.id)) {
        // The focus event brings the window's present name too, and the cached titles are dropped
        // only if it differs.
        if (window && view()->title != head.name) {
            view()->title = std::move(head.name);
            titlesKnown_ = false;
        }
        return true;
    }
    if (window && change == "title") {
        if (Node* n = view()) {
            n->title = std::move(head.name);
            titlesKnown_ = false;
            return true;
        }
    }
    // Other changes, such as a window opened or closed, alter the tree in ways not followed here,
    // and so does an event for a node that is not known.
    Forget();
    return false;
}

// The list is built on demand and kept until the order or a title changes. The reference is to a
// member, so a later Read, Apply or Forget changes what the caller sees.
const std::optional<std::vector<std::string>>& SwayKeptTree::Titles()
{
    if (titlesKnown_)
        return titles_;
    titlesKnown_ = true;
    // A tree without views thus gives an empty list, which differs from no list at all.
    titles_.emplace();
    // Depth first by the focus lists, without recursion: the nodes still to visit, the next
    // on top.
    std::vector<std::size_t> stack {0};
    while (!stack.empty()) {
        const Node& n = nodes_[stack.back()];
        stack.pop_back();
        if (n.view)
            titles_->push_back(n.title);
        // Pushed in reverse, so the first child is on top: for children 2 and 5, 5 goes in first
        // and 2 is visited next with all below it.
        stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
    }
    return titles_;
}

SwayFocus::SwayFocus(std::string socketPath) : path_(std::move(socketPath)) { }

SwayFocus::~SwayFocus()
{
    Close(query_);
    Close(events_);
}

// Does not wait for the answer. Order asks for the tree after this, so changes made in between
// arrive as events.
void SwayFocus::Subscribe()
{
    events_ = Connect(path_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    if (events_ >= 0 && !Send(events_, kSubscribe, R"(["window","workspace"])", deadline))
        Close(events_);
    // Its answer comes over the same socket as the events; what came before it is not told,
    // so it has the tree read again.
}

// Cuts the stream into messages, which may arrive split or several at once. It returns false only
// when a header lacks the magic, after which no later boundary can be found.
bool SwayFocus::Consume(const char* data, std::size_t size)
{
    // First drops what remains of an oversized event: with 100 bytes to discard and 60 arriving,
    // all 60 go and 40 are left for the next call.
    const std::size_t skipped = std::min(discard_, size);
    discard_ -= skipped;
    pending_.append(data + skipped, size - skipped);
    std::size_t at = 0;
    while (pending_.size() - at >= kHeader) {
        const char* header = pending_.data() + at;
        if (std::memcmp(header, kMagic, sizeof kMagic) != 0)
            return false;
        std::uint32_t length = 0, type = 0;
        std::memcpy(&length, header + sizeof kMagic, 4);
        std::memcpy(&type, header + sizeof kMagic + 4, 4);
        const std::size_t held = pending_.size() - at - kHeader;
        // Such an event is not stored. With 1000 of its bytes held, those and the header are
        // skipped here, and length - 1000 goes into discard_.
        if (length > kMaxSwayEvent) {
            tree_.Forget();
            discard_ = length - std::min<std::size_t>(length, held);
            at += kHeader + std::min<std::size_t>(length, held);
            continue;
        }
        if (held < length)
            break;
        // The view points into pending_, which must stay unchanged until Apply returns. The result
        // is not needed, since a failing Apply has already forgotten the tree.
        tree_.Apply(type, std::string_view(header + kHeader, length));
        at += kHeader + length;
    }
    // Erased once after the loop, leaving an unfinished message at the front for the next bytes to
    // complete.
    pending_.erase(0, at);
    return true;
}

// Reads what has arrived without waiting. True means that the socket was emptied and no event is
// half read; otherwise Order reads the whole tree.
bool SwayFocus::TakeEvents()
{
    if (events_ < 0) {
        Subscribe();  // whether or not it takes, the tree is read anew
        return false;
    }
    char buffer[65536];
    for (std::size_t read = 0;;) {
        const ssize_t n = recv(events_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            read += static_cast<std::size_t>(n);
            if (!Consume(buffer, static_cast<std::size_t>(n)))
                break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An event begun and not yet whole has happened all the same.
            return pending_.empty() && discard_ == 0;
        } else {
            break;
        }
        // Keeps a steady flow of events from holding the caller here. An unfinished event stays in
        // pending_, so the next call goes on at the right byte.
        if (read > kMaxSwayEvent)
            return false;  // more than one call reads: the rest waits for the next
    }
    // Sway closed the socket or sent what is no event: subscribe again next time.
    Close(events_);
    // A new connection starts at the beginning of a message, so leftovers of the old one would
    // spoil its framing.
    pending_.clear();
    discard_ = 0;
    return false;
}

// Answers from the kept tree when the events account for everything, and otherwise asks sway for a
// new one. Trees come over a socket of their own, so an answer is not mixed with events.
const std::optional<std::vector<std::string>>& SwayFocus::Order()
{
    // TakeEvents has to run first, as the events it applies may make the tree forgotten.
    if (TakeEvents() && tree_.Holds())
        return tree_.Titles();
    // Dropped before asking, so that a failed connection or answer gives no list instead of an old
    // one.
    tree_.Forget();
    if (query_ < 0)
        query_ = Connect(path_);
    if (query_ < 0)
        return tree_.Titles();
    ++treeReads_;
    // One deadline covers both the request and the answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    std::optional<std::string> tree;
    if (Send(query_, kGetTree, {}, deadline))
        tree = Receive(query_, kGetTree, deadline);
    if (!tree)
        Close(query_);  // what is left of the answer would be read as the next one
    else
        tree_.Read(*tree);  // when it is no tree, the next call asks again
    return tree_.Titles();
}

}  // namespace platform
