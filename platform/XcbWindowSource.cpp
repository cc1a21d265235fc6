// The X server as the source of the window list: the top-level windows of a screen from one
// QueryTree, their titles from _NET_WM_NAME and WM_NAME, with a window manager's frame standing
// for the client inside it. Every reading is pipelined and bounded, whatever other clients
// put on the display.
#include "platform/CompoundText.h"
#include "platform/WindowSource.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeDeleter>;

// 4 KiB of a property: far more than the 254 bytes of code page 936 a title can keep, and a
// bound on what a hostile or careless client can make us read.
constexpr std::uint32_t kMaxPropertyWords = 1024;
// How deep below a frame the client window is looked for, and how many windows on one level
// the search below a frame that the window manager's client list does not account for visits:
// such a frame costs at most 2 requests for each of 1 + 4 x 64 windows, and 2 for the names of
// the client found.
constexpr int kMaxFrameDepth = 4;
constexpr std::size_t kMaxFrameLevelWindows = 64;
// The window manager's client list is read up to this many windows.
constexpr std::uint32_t kMaxClients = 1 << 16;
// What may be on its way from the server at once: requests, and the bytes their replies may
// carry at most, so that neither the server nor we hold the answers of a whole walk at once.
constexpr std::size_t kMaxInFlight = 1024;
constexpr std::size_t kMaxInFlightBytes = std::size_t {4} << 20;
constexpr std::size_t kPropertyReplyBytes = 32 + 4 * std::size_t {kMaxPropertyWords};
constexpr std::size_t kTreeReplyBytes = 32 + 4 * kMaxFrameLevelWindows;  // as a rule
// How many of the requests that a walk's reading sends after its first round the next walk
// sends ahead, along with its list of top-level windows (see Request below); their replies
// carry 4 KiB at most, as a rule.
constexpr std::size_t kMaxAhead = 256;
// A window whose list of properties is longer than this is asked for its names instead.
constexpr std::size_t kMaxListedProperties = 64;
constexpr std::size_t kListReplyBytes = 32 + 4 * kMaxListedProperties;  // as a rule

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

// How a top-level window's title is asked for, from what it needed at the last reading:
// _NET_WM_NAME, and WM_NAME once the answer shows the need; both names at once; or, where
// neither existed, the list of its properties, one answer where the names take two, and the
// names only if the list holds one of them.
enum class Ask : std::uint8_t {
    NetWmName,
    BothNames,
    Properties,
};

class XcbSource final : public WindowSource
{
public:
    explicit XcbSource(xcb_connection_t* c) : c_(c) { }

    std::vector<HWND> TopLevels(HWND near) override
    {
        DiscardAhead();
        if (near == 0 || !c_)
            return {};
        // The root's tree is asked for along with near's, on the guess that near is on the
        // same screen as last time, which saves a round trip. Behind them go the requests
        // that the walk's reading will need, as far as the last walk tells, for the server to
        // answer while the walk takes the list and asks for the first title.
        const xcb_query_tree_cookie_t nearCookie = xcb_query_tree(c_, near);
        std::optional<xcb_query_tree_cookie_t> guess;
        if (root_)
            guess = xcb_query_tree(c_, root_);
        if (atoms_) {
            if (framesBefore_)
                clientList_ = AskClientList();
            SendAhead();
        }
        const auto own = TakeTree(nearCookie);
        XReply<xcb_query_tree_reply_t> tree;
        if (guess)
            tree = TakeTree(*guess);
        if (own && (own->root != root_ || !tree)) {
            root_ = own->root;
            tree = TakeTree(xcb_query_tree(c_, root_));
        }
        if (!own || !tree) {
            DiscardAhead();
            return {};
        }
        listed_ = true;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // QueryTree lists the children bottom first.
        return std::vector<HWND>(std::make_reverse_iterator(children + count), std::make_reverse_iterator(children));
    }

    std::vector<QString> Titles(std::span<const HWND> windows) override
    {
        if (!c_ || !InternAtoms())
            return std::vector<QString>(windows.size());
        // The reading that follows a new list of top-level windows is a walk's, for which the
        // list went ahead.
        const bool walk = std::exchange(listed_, false);
        // The client list goes out first when the reading before needed it: it may again.
        std::vector<xcb_get_property_cookie_t> clientList = std::exchange(clientList_, {});
        if (!walk) {
            DiscardAhead();
            if (framesBefore_)
                clientList = AskClientList();
        }
        std::vector<bool> gone;
        std::vector<QString> titles = ReadTitles(windows, true, gone);
        if (walk)
            toSendAhead_.emplace();
        std::vector<std::size_t> untitled;
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (!gone[i] && titles[i].isEmpty())
                untitled.push_back(i);
        framesBefore_ = !untitled.empty();
        if (!untitled.empty()) {
            if (clientList.empty())
                clientList = AskClientList();
            TakeClientTitles(windows, untitled, TakeClientList(clientList), titles);
        } else {
            for (const auto& cookie : clientList)
                xcb_discard_reply(c_, cookie.sequence);
        }
        before_.windows.assign(windows.begin(), windows.end());
        before_.asked = std::move(asked_);
        before_.byWindow.reset();
        DiscardAhead();  // what went ahead and was not needed this time
        if (toSendAhead_)
            sendAhead_ = std::move(*std::exchange(toSendAhead_, std::nullopt));
        return titles;
    }

private:
    // Every request here asks for a reply, so its error comes back with the reply and is
    // dropped; none goes to the event queue, where Qt would report it.
    XReply<xcb_get_property_reply_t> TakeProperty(xcb_get_property_cookie_t cookie)
    {
        xcb_generic_error_t* error = nullptr;
        XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c_, cookie, &error));
        std::free(error);
        return reply;
    }

    XReply<xcb_query_tree_reply_t> TakeTree(xcb_query_tree_cookie_t cookie)
    {
        xcb_generic_error_t* error = nullptr;
        XReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c_, cookie, &error));
        std::free(error);
        return reply;
    }

    bool InternAtoms()
    {
        if (atoms_)
            return true;
        static constexpr std::string_view kNames[]
            = {"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "WM_STATE", "C_STRING", "_NET_CLIENT_LIST"};
        xcb_intern_atom_cookie_t cookies[std::size(kNames)];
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
        if (all)
            atoms_ = Atoms {got[0], got[1], got[2], got[3], got[4], got[5]};
        return all;
    }

    // What a walk's reading asks about a window once its first round has shown the need: the
    // tree, to follow a client up or search below a frame, WM_STATE below a frame, and the
    // names of the client found. From one walk to the next these are mostly the same
    // requests; so the next walk sends them ahead with its list of top-level windows, and each
    // request below that has gone ahead is taken from there. A reply taken from ahead answers
    // the very request that would have been sent, sent a little earlier in the same walk.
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

    unsigned int Send(Kind kind, xcb_window_t w)
    {
        switch (kind) {
        case Kind::Tree: return xcb_query_tree(c_, w).sequence;
        // Of any type: one of the wrong type is still a title, if the last one to take.
        case Kind::NetWmName:
            return xcb_get_property(c_, 0, w, atoms_->netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords)
                .sequence;
        case Kind::WmName:
            return xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords)
                .sequence;
        case Kind::WmState:
            return xcb_get_property(c_, 0, w, atoms_->wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0).sequence;
        }
        return 0;
    }

    // The request `kind` about w: gone ahead, or sent now.
    unsigned int Request(Kind kind, xcb_window_t w)
    {
        const std::uint64_t key = Key(kind, w);
        if (toSendAhead_ && toSendAhead_->size() < kMaxAhead)
            toSendAhead_->push_back(key);
        if (const auto it = ahead_.find(key); it != ahead_.end()) {
            const unsigned int sequence = it->second;
            ahead_.erase(it);
            return sequence;
        }
        return Send(kind, w);
    }

    void DiscardAhead()
    {
        for (const auto& [key, sequence] : ahead_)
            xcb_discard_reply(c_, sequence);
        ahead_.clear();
        for (const auto& cookie : clientList_)
            xcb_discard_reply(c_, cookie.sequence);
        clientList_.clear();
    }

    void SendAhead()
    {
        for (std::uint64_t key : sendAhead_)
            if (!ahead_.contains(key))
                ahead_.emplace(key, Send(static_cast<Kind>(key & 0xFF), static_cast<xcb_window_t>(key >> 8)));
    }

    xcb_get_property_cookie_t AskNetWmName(xcb_window_t w) { return {Request(Kind::NetWmName, w)}; }
    xcb_get_property_cookie_t AskWmName(xcb_window_t w) { return {Request(Kind::WmName, w)}; }

    QString Text(const xcb_get_property_reply_t& reply) const
    {
        if (reply.format != 8)
            return {};
        std::string_view bytes(static_cast<const char*>(xcb_get_property_value(&reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(&reply)));
        bytes = bytes.substr(0, bytes.find('\0'));
        const auto size = static_cast<qsizetype>(bytes.size());
        if (reply.type == atoms_->utf8String)
            return QString::fromUtf8(bytes.data(), size);  // invalid sequences become U+FFFD
        if (reply.type == XCB_ATOM_STRING || reply.type == atoms_->cString)
            return QString::fromLatin1(bytes.data(), size);
        if (reply.type == atoms_->compoundText)
            return DecodeCompoundText(bytes);
        return {};
    }

    // The titles of `windows`: _NET_WM_NAME in UTF-8 first, WM_NAME where that is missing or
    // empty, and a _NET_WM_NAME of another type where both are. A request sent once an answer
    // shows it is needed waits at the server behind all the others, and so does the walk; so
    // a top-level window (`topLevels`) is asked at once for what it needed at the last
    // reading (Ask), and for the rest as soon as the answers show the need. gone[i] says
    // that windows[i] does not exist.
    std::vector<QString> ReadTitles(std::span<const HWND> windows, bool topLevels, std::vector<bool>& gone)
    {
        const std::size_t n = windows.size();
        std::vector<QString> titles(n);
        gone.assign(n, false);
        std::vector<QString> wronglyTyped(n);
        if (topLevels) {
            asked_.assign(n, Ask::NetWmName);
            wmStateListed_.assign(n, State::Unknown);
        }
        struct Asked
        {
            xcb_get_property_cookie_t netWmName;
            std::optional<xcb_get_property_cookie_t> wmName;
            xcb_list_properties_cookie_t properties;
        };
        std::vector<Asked> asks(n);
        std::vector<Ask> ways(n, Ask::NetWmName);
        // Names that the first answers showed a need for: WM_NAME alone, or both names where
        // the list of properties holds one of them.
        std::vector<std::size_t> late;
        std::vector<bool> lateBoth(n, false);
        std::vector<bool> netMissing(n, false);  // _NET_WM_NAME does not exist
        const auto takeNetWmName = [&](std::size_t i, xcb_get_property_cookie_t cookie) {
            const auto reply = TakeProperty(cookie);
            QString text = reply ? Text(*reply) : QString();
            if (!reply || (reply->type == atoms_->utf8String && !text.isEmpty())) {  // gone, or titled
                gone[i] = !reply;
                titles[i] = std::move(text);
                return true;
            }
            wronglyTyped[i] = std::move(text);
            netMissing[i] = reply->type == XCB_ATOM_NONE;
            return false;
        };
        const auto takeWmName = [&](std::size_t i, xcb_get_property_cookie_t cookie) {
            const auto reply = TakeProperty(cookie);
            gone[i] = !reply;
            if (reply)
                titles[i] = Text(*reply);
            if (titles[i].isEmpty())
                titles[i] = std::move(wronglyTyped[i]);
            if (topLevels)  // what to ask for at the next reading
                asked_[i] = reply && netMissing[i] && reply->type == XCB_ATOM_NONE ? Ask::Properties : Ask::BothNames;
        };
        Pipelined(
            c_, n,
            [&](std::size_t i) {
                ways[i] = topLevels ? AskedBefore(i, windows[i]) : Ask::NetWmName;
                if (ways[i] == Ask::Properties) {
                    asks[i].properties = xcb_list_properties(c_, windows[i]);
                    return kListReplyBytes;
                }
                asks[i].netWmName = AskNetWmName(windows[i]);
                if (ways[i] == Ask::BothNames)
                    asks[i].wmName = AskWmName(windows[i]);
                return asks[i].wmName ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
            },
            [&](std::size_t i) {
                if (ways[i] == Ask::Properties) {
                    bool wmState = false;
                    switch (TakeNames(asks[i].properties, wmState)) {
                    case Names::Gone: gone[i] = true; break;
                    case Names::None:
                        asked_[i] = Ask::Properties;
                        if (topLevels)
                            wmStateListed_[i] = wmState ? State::Listed : State::Unlisted;
                        break;
                    case Names::Some:
                        lateBoth[i] = true;
                        late.push_back(i);
                        break;
                    case Names::Unlisted: asked_[i] = Ask::BothNames; break;
                    }
                    return;
                }
                if (takeNetWmName(i, asks[i].netWmName)) {
                    if (asks[i].wmName)
                        xcb_discard_reply(c_, asks[i].wmName->sequence);
                    return;
                }
                if (asks[i].wmName)
                    takeWmName(i, *asks[i].wmName);
                else
                    late.push_back(i);
            });
        std::vector<Asked> lateAsks(late.size());
        Pipelined(
            c_, late.size(),
            [&](std::size_t k) {
                const std::size_t i = late[k];
                if (lateBoth[i])
                    lateAsks[k].netWmName = AskNetWmName(windows[i]);
                lateAsks[k].wmName = AskWmName(windows[i]);
                return lateBoth[i] ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
            },
            [&](std::size_t k) {
                const std::size_t i = late[k];
                if (lateBoth[i] && takeNetWmName(i, lateAsks[k].netWmName)) {
                    xcb_discard_reply(c_, lateAsks[k].wmName->sequence);
                    return;
                }
                takeWmName(i, *lateAsks[k].wmName);
            });
        return titles;
    }

    enum class Names {
        Gone,      // the window does not exist
        None,      // it has neither _NET_WM_NAME nor WM_NAME
        Some,      // it has one of them or both
        Unlisted,  // it has too many properties to be asked for their list again
    };

    // What the list of a window's properties says of its names, and whether it has WM_STATE.
    Names TakeNames(xcb_list_properties_cookie_t cookie, bool& wmState)
    {
        xcb_generic_error_t* error = nullptr;
        XReply<xcb_list_properties_reply_t> reply(xcb_list_properties_reply(c_, cookie, &error));
        std::free(error);
        if (!reply)
            return Names::Gone;
        const xcb_atom_t* atoms = xcb_list_properties_atoms(reply.get());
        const int count = xcb_list_properties_atoms_length(reply.get());
        wmState = std::find(atoms, atoms + count, atoms_->wmState) != atoms + count;
        if (std::any_of(atoms, atoms + count,
                        [this](xcb_atom_t a) { return a == atoms_->netWmName || a == XCB_ATOM_WM_NAME; }))
            return Names::Some;
        return static_cast<std::size_t>(count) > kMaxListedProperties ? Names::Unlisted : Names::None;
    }

    // What w needed at the last reading.
    Ask AskedBefore(std::size_t place, HWND w)
    {
        if (place < before_.windows.size() && before_.windows[place] == w)
            return before_.asked[place];
        if (!before_.byWindow) {
            before_.byWindow.emplace();
            for (std::size_t i = 0; i < before_.windows.size(); ++i)
                if (before_.asked[i] != Ask::NetWmName)
                    before_.byWindow->emplace(before_.windows[i], before_.asked[i]);
        }
        const auto it = before_.byWindow->find(w);
        return it != before_.byWindow->end() ? it->second : Ask::NetWmName;
    }

    // _NET_CLIENT_LIST of every screen: the windows that the window manager manages.
    std::vector<xcb_get_property_cookie_t> AskClientList()
    {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem; xcb_screen_next(&it))
            cookies.push_back(
                xcb_get_property(c_, 0, it.data->root, atoms_->netClientList, XCB_ATOM_WINDOW, 0, kMaxClients));
        xcb_flush(c_);
        return cookies;
    }

    // The clients listed, each once.
    std::vector<xcb_window_t> TakeClientList(const std::vector<xcb_get_property_cookie_t>& cookies)
    {
        std::vector<xcb_window_t> clients;
        for (const auto& cookie : cookies) {
            const auto reply = TakeProperty(cookie);
            if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW)
                continue;
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            clients.insert(clients.end(), ids, ids + xcb_get_property_value_length(reply.get()) / 4);
        }
        std::sort(clients.begin(), clients.end());
        clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
        clients.erase(std::remove(clients.begin(), clients.end(), xcb_window_t {0}), clients.end());
        return clients;
    }

    // A top-level window without a title may be a window manager's frame: it then stands for
    // the client inside it. The client is the one window of the window manager's client list
    // that the frame holds, found by following each listed client's parents up to the frame,
    // one pipelined round a level for all clients. Where the list names no client of a frame,
    // or more than one, the client is the first window with WM_STATE found level by level
    // below the frame, within kMaxFrameDepth levels and kMaxFrameLevelWindows windows a level.
    // A frame that carries WM_STATE itself is a client without a title.
    void TakeClientTitles(std::span<const HWND> windows, const std::vector<std::size_t>& untitled,
                          const std::vector<xcb_window_t>& clients, std::vector<QString>& titles)
    {
        std::unordered_map<xcb_window_t, std::size_t> frameAt;  // an untitled window → its index
        for (std::size_t i : untitled)
            frameAt.emplace(windows[i], i);
        struct Held
        {
            int clients = 0;
            xcb_window_t client = 0;
        };
        std::unordered_map<std::size_t, Held> held;
        // Following every client up serves a walk; for a few frames among many clients the
        // search below each frame costs less.
        if (!clients.empty() && clients.size() <= 4 * untitled.size() + 64) {
            struct Climb
            {
                xcb_window_t client;
                xcb_window_t at;
            };
            // A listed client that is itself a top-level window has the root for its parent, as
            // the root's children tell: it is in no frame, and stands for itself if untitled.
            std::vector<bool> topLevel(clients.size(), false);
            for (HWND w : windows)
                if (const auto it = std::lower_bound(clients.begin(), clients.end(), w);
                    it != clients.end() && *it == w)
                    topLevel[static_cast<std::size_t>(it - clients.begin())] = true;
            std::vector<Climb> climbs;
            climbs.reserve(clients.size());
            for (std::size_t k = 0; k < clients.size(); ++k)
                if (!topLevel[k] || frameAt.contains(clients[k]))
                    climbs.push_back({clients[k], clients[k]});
            for (int up = 0; !climbs.empty(); ++up) {
                std::vector<Climb> higher;
                for (const Climb& climb : climbs) {
                    if (const auto it = frameAt.find(climb.at); it != frameAt.end()) {
                        Held& h = held[it->second];
                        ++h.clients;
                        h.client = climb.client;
                    } else if (up < kMaxFrameDepth) {
                        higher.push_back(climb);
                    }
                }
                std::vector<xcb_query_tree_cookie_t> trees(higher.size());
                std::vector<Climb> next;
                Pipelined(
                    c_, higher.size(),
                    [&](std::size_t k) {
                        trees[k] = {Request(Kind::Tree, higher[k].at)};
                        return kTreeReplyBytes;
                    },
                    [&](std::size_t k) {
                        const auto tree = TakeTree(trees[k]);
                        if (tree && tree->parent != XCB_WINDOW_NONE && tree->parent != tree->root)
                            next.push_back({higher[k].client, tree->parent});
                    });
                climbs = std::move(next);
            }
        }
        std::vector<std::size_t> withClient, searched;
        std::vector<HWND> found;
        for (std::size_t i : untitled) {
            const auto it = held.find(i);
            if (it == held.end() || it->second.clients != 1) {
                searched.push_back(i);
            } else if (it->second.client != windows[i]) {  // else the client itself, untitled
                withClient.push_back(i);
                found.push_back(it->second.client);
            }
        }
        SearchBelow(windows, searched, withClient, found);
        std::vector<bool> gone;
        std::vector<QString> got = ReadTitles(found, false, gone);
        for (std::size_t k = 0; k < withClient.size(); ++k)
            titles[withClient[k]] = std::move(got[k]);
    }

    // The breadth-first search below each of the frames `searched`: WM_STATE and the children
    // of each window visited, one pipelined round a level for all frames. Each frame whose
    // client is found below it goes to `withClient`, the client to `found`.
    void SearchBelow(std::span<const HWND> windows, const std::vector<std::size_t>& searched,
                     std::vector<std::size_t>& withClient, std::vector<HWND>& found)
    {
        struct Search
        {
            std::size_t index;
            std::vector<xcb_window_t> level;
        };
        std::vector<Search> searches;
        searches.reserve(searched.size());
        for (std::size_t i : searched)
            searches.push_back({i, {windows[i]}});
        for (int depth = 0; depth <= kMaxFrameDepth && !searches.empty(); ++depth) {
            struct Visit
            {
                std::size_t search;
                xcb_window_t window;
                bool askState;
                xcb_get_property_cookie_t wmState;
                xcb_query_tree_cookie_t tree;
            };
            struct Outcome
            {
                bool found = false;
                std::vector<xcb_window_t> below;
            };
            std::vector<Outcome> outcomes(searches.size());
            std::vector<Visit> visits;
            for (std::size_t s = 0; s < searches.size(); ++s) {
                // At depth 0 the frame itself, of which the list of its properties may have
                // told whether it has WM_STATE: with it, the frame is the client, untitled.
                const State known = depth == 0 ? wmStateListed_[searches[s].index] : State::Unknown;
                if (known != State::Listed)
                    for (xcb_window_t w : searches[s].level)
                        visits.push_back({s, w, known == State::Unknown, {}, {}});
            }
            Pipelined(
                c_, visits.size(),
                [&](std::size_t k) {
                    Visit& v = visits[k];
                    if (v.askState)
                        v.wmState = {Request(Kind::WmState, v.window)};
                    v.tree = {Request(Kind::Tree, v.window)};
                    return 32 + kTreeReplyBytes;
                },
                [&](std::size_t k) {
                    const Visit& v = visits[k];
                    const auto wmState = v.askState ? TakeProperty(v.wmState) : nullptr;
                    const auto tree = TakeTree(v.tree);
                    Outcome& o = outcomes[v.search];
                    if (o.found)
                        return;
                    if (wmState && wmState->type != XCB_ATOM_NONE) {
                        o.found = true;
                        if (depth > 0) {  // at depth 0 the frame is the client, untitled
                            withClient.push_back(searches[v.search].index);
                            found.push_back(v.window);
                        }
                    } else if (tree) {
                        const xcb_window_t* children = xcb_query_tree_children(tree.get());
                        const int count = xcb_query_tree_children_length(tree.get());
                        for (int c = 0; c < count && o.below.size() < kMaxFrameLevelWindows; ++c)
                            o.below.push_back(children[c]);
                    }
                });
            std::vector<Search> deeper;
            for (std::size_t s = 0; s < searches.size(); ++s)
                if (!outcomes[s].found && !outcomes[s].below.empty())
                    deeper.push_back({searches[s].index, std::move(outcomes[s].below)});
            searches = std::move(deeper);
        }
    }

    struct Atoms
    {
        xcb_atom_t netWmName;
        xcb_atom_t utf8String;
        xcb_atom_t compoundText;
        xcb_atom_t wmState;
        xcb_atom_t cString;
        xcb_atom_t netClientList;
    };

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    // What the windows needed at the last reading: mostly the same windows in the same places
    // as now, so a window is looked up by its id only when its place has changed.
    struct
    {
        std::vector<HWND> windows;
        std::vector<Ask> asked;
        std::optional<std::unordered_map<HWND, Ask>> byWindow;  // all but NetWmName; made when first needed
    } before_;
    std::vector<Ask> asked_;  // of the reading under way
    // Whether the top-level windows of the reading under way have WM_STATE, where the list of
    // their properties has told.
    enum class State : std::uint8_t {
        Unknown,
        Listed,
        Unlisted,
    };
    std::vector<State> wmStateListed_;
    bool framesBefore_ = false;  // the last reading searched frames
    bool listed_ = false;        // the list of top-level windows is new: the next reading is a walk's
    // What the last walk's reading asked after its first round, to send ahead at the next;
    // what this one asks, while it is a walk's; and what has gone ahead for this one, by Key.
    std::vector<std::uint64_t> sendAhead_;
    std::optional<std::vector<std::uint64_t>> toSendAhead_;
    std::unordered_map<std::uint64_t, unsigned int> ahead_;
    std::vector<xcb_get_property_cookie_t> clientList_;  // gone ahead with the list of top-level windows
    std::optional<Atoms> atoms_;
};

}  // namespace

std::unique_ptr<WindowSource> NewXcbWindowSource(xcb_connection_t* c)
{
    return std::make_unique<XcbSource>(c);
}

}  // namespace platform
