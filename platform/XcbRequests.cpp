/*
 * Sends X requests and takes their replies, reusing requests that were sent early. Request notes
 * each key while recording is on, then hands back the sequence number of a matching early request
 * or sends a new one. StopRecording turns those notes into the list that SendAhead sends, and
 * DiscardAhead drops what nobody claimed. Atoms must have succeeded before a request that names an
 * interned atom.
 */
#include "platform/XcbRequests.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// How many of the requests that a walk's reading sends after its first round the next walk
// sends ahead, along with its list of top-level windows; their replies carry 4 KiB at most, as
// a rule.
constexpr std::size_t kMaxAhead = 256;

}  // namespace

const XcbAtoms* XcbRequests::Atoms()
{
    if (atoms_)
        return &*atoms_;
    // The order must match the fields of XcbAtoms, which is filled by position below.
    static constexpr std::string_view kNames[]
        = {"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "WM_STATE", "C_STRING", "_NET_CLIENT_LIST"};
    xcb_intern_atom_cookie_t cookies[std::size(kNames)];
    // All six go out before the first reply is awaited, so they cost about one round trip
    // together.
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(kNames[i].size()), kNames[i].data());
    xcb_atom_t got[std::size(kNames)] = {};
    bool all = true;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        xcb_generic_error_t* error = nullptr;
        XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], &error));
        std::free(error);
        got[i] = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
        all = all && got[i] != XCB_ATOM_NONE;
    }
    // Nothing is kept after a partial failure, so the next call asks for all six again.
    if (!all)
        return nullptr;
    atoms_ = XcbAtoms {got[0], got[1], got[2], got[3], got[4], got[5]};
    return &*atoms_;
}

// Null when the server answers with an error, as for a window destroyed meanwhile.
XReply<xcb_get_property_reply_t> XcbRequests::TakeProperty(xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c_, cookie, &error));
    std::free(error);
    return reply;
}

XReply<xcb_query_tree_reply_t> XcbRequests::TakeTree(xcb_query_tree_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    XReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c_, cookie, &error));
    std::free(error);
    return reply;
}

unsigned int XcbRequests::Send(Kind kind, xcb_window_t w)
{
    switch (kind) {
    case Kind::Tree: return xcb_query_tree(c_, w).sequence;
    case Kind::NetWmName:
        return xcb_get_property(c_, 0, w, atoms_->netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords).sequence;
    case Kind::WmName:
        return xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords).sequence;
    // With length 0 the reply carries no value, but its type still tells whether the property
    // exists.
    case Kind::WmState: return xcb_get_property(c_, 0, w, atoms_->wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0).sequence;
    }
    return 0;
}

unsigned int XcbRequests::Request(Kind kind, xcb_window_t w)
{
    const std::uint64_t key = Key(kind, w);
    // Noted before the lookup, so that requests served from ahead_ are recorded again too.
    if (recording_ && recording_->size() < kMaxAhead)
        recording_->push_back(key);
    if (const auto it = ahead_.find(key); it != ahead_.end()) {
        const unsigned int sequence = it->second;
        // A reply can be taken only once: a repeated request must be sent anew, and DiscardAhead
        // must not drop this one.
        ahead_.erase(it);
        return sequence;
    }
    return Send(kind, w);
}

void XcbRequests::StopRecording()
{
    if (recording_)
        sendAhead_ = std::move(*std::exchange(recording_, std::nullopt));
}

void XcbRequests::SendAhead()
{
    // A key splits back into its parts: 0x123403 is kind 3, WmState, for window 0x1234. A key
    // recorded twice is sent once, since emplace would lose the second sequence number and its
    // reply would never be claimed.
    for (std::uint64_t key : sendAhead_)
        if (!ahead_.contains(key))
            ahead_.emplace(key, Send(static_cast<Kind>(key & 0xFF), static_cast<xcb_window_t>(key >> 8)));
}

void XcbRequests::DiscardAhead()
{
    // Otherwise xcb would hold these replies in memory for a caller that never comes.
    for (const auto& [key, sequence] : ahead_)
        xcb_discard_reply(c_, sequence);
    ahead_.clear();
}

xcb_atom_t InternAtom(xcb_connection_t* c, std::string_view name)
{
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
}

}  // namespace platform
