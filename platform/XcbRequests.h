#pragma once
// The requests that the X window source sends: replies of bounded size taken in a pipeline,
// and the read-ahead that sends a walk's later requests along with its first.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeDeleter>;

// The atom named `name`, made if the server has none yet, after a round trip; none where the
// server does not answer.
xcb_atom_t InternAtom(xcb_connection_t* c, std::string_view name);

// 4 KiB of a property: far more than the 254 bytes of code page 936 a title can keep, and a
// bound on what a hostile or careless client can make us read.
inline constexpr std::uint32_t kMaxPropertyWords = 1024;
inline constexpr std::size_t kPropertyReplyBytes = 32 + 4 * std::size_t {kMaxPropertyWords};
// What may be on its way from the server at once: requests, and the bytes their replies may
// carry at most, so that neither the server nor we hold the answers of a whole walk at once.
inline constexpr std::size_t kMaxInFlight = 1024;
inline constexpr std::size_t kMaxInFlightBytes = std::size_t {4} << 20;

// Sends the requests of items 0 to n - 1 with send(i), which returns the bytes their replies
// may carry, and takes their replies with take(i), in order; sends ahead as far as the bounds
// above allow, and refills once half of that has come back.
template <class Send, class Take>
void Pipelined(xcb_connection_t* c, std::size_t n, Send&& send, Take&& take)
{
    std::vector<std::size_t> bytes;
    bytes.reserve(n);
    std::size_t sent = 0, inFlight = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (sent < n && (sent == i || (sent - i <= kMaxInFlight / 2 && inFlight <= kMaxInFlightBytes / 2))) {
            do {
                bytes.push_back(send(sent++));
                inFlight += bytes.back();
            } while (sent < n && sent - i < kMaxInFlight && inFlight < kMaxInFlightBytes);
            xcb_flush(c);  // xcb would hold back the last of them until we wait for one
        }
        take(i);
        inFlight -= bytes[i];
    }
}

struct XcbAtoms
{
    xcb_atom_t netWmName;
    xcb_atom_t utf8String;
    xcb_atom_t compoundText;
    xcb_atom_t wmState;
    xcb_atom_t cString;
    xcb_atom_t netClientList;
};

// Whether a window has WM_STATE, where the list of its properties has told.
enum class WmStateKnown : std::uint8_t {
    Unknown,
    Listed,
    Unlisted,
};

// The connection as the window source uses it. Every request here asks for a reply, so its
// error comes back with the reply and is dropped; none goes to the event queue, where Qt would
// report it.
class XcbRequests
{
public:
    explicit XcbRequests(xcb_connection_t* c) : c_(c) { }

    xcb_connection_t* Connection() const { return c_; }

    // Interned at the first call; null while the server has not given them all.
    const XcbAtoms* Atoms();
    bool AtomsInterned() const { return atoms_.has_value(); }

    XReply<xcb_get_property_reply_t> TakeProperty(xcb_get_property_cookie_t cookie);
    XReply<xcb_query_tree_reply_t> TakeTree(xcb_query_tree_cookie_t cookie);

    // What a walk's reading asks about a window once its first round has shown the need: the
    // tree, to follow a client up or search below a frame, WM_STATE below a frame, and the
    // names of the client found. From one walk to the next these are mostly the same
    // requests; so the next walk sends them ahead with its list of top-level windows, and each
    // request below that has gone ahead is taken from there. A reply taken from ahead answers
    // the very request that would have been sent, sent a little earlier in the same walk.
    xcb_query_tree_cookie_t AskTree(xcb_window_t w) { return {Request(Kind::Tree, w)}; }
    // Of any type: one of the wrong type is still a title, if the last one to take.
    xcb_get_property_cookie_t AskNetWmName(xcb_window_t w) { return {Request(Kind::NetWmName, w)}; }
    xcb_get_property_cookie_t AskWmName(xcb_window_t w) { return {Request(Kind::WmName, w)}; }
    xcb_get_property_cookie_t AskWmState(xcb_window_t w) { return {Request(Kind::WmState, w)}; }

    // From here to StopRecording, the requests asked for are the ones the next walk sends
    // ahead (kMaxAhead at most).
    void StartRecording() { recording_.emplace(); }
    void StopRecording();
    // Sends ahead what the last recording holds.
    void SendAhead();
    // Drops the replies of what went ahead and was not asked for.
    void DiscardAhead();

private:
    enum class Kind : std::uint8_t {
        Tree,
        NetWmName,
        WmName,
        WmState,
    };

    static std::uint64_t Key(Kind kind, xcb_window_t w)
    {
        return std::uint64_t {w} << 8 | static_cast<std::uint8_t>(kind);
    }
    unsigned int Send(Kind kind, xcb_window_t w);
    // The request `kind` about w: gone ahead, or sent now.
    unsigned int Request(Kind kind, xcb_window_t w);

    xcb_connection_t* c_;
    std::optional<XcbAtoms> atoms_;
    std::vector<std::uint64_t> sendAhead_;                   // the last recording
    std::optional<std::vector<std::uint64_t>> recording_;    // while recording
    std::unordered_map<std::uint64_t, unsigned int> ahead_;  // gone ahead, by Key
};

}  // namespace platform
