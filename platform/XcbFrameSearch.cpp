#include "platform/XcbFrameSearch.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// How deep below a frame the client window is looked for, and how many windows on one level
// the search below a frame that the window manager's client list does not account for visits:
// such a frame costs at most 2 requests for each of 1 + 4 x 64 windows, and 2 for the names of
// the client found.
constexpr int kMaxFrameDepth = 4;
constexpr std::size_t kMaxFrameLevelWindows = 64;
constexpr std::size_t kTreeReplyBytes = 32 + 4 * kMaxFrameLevelWindows;  // as a rule
// The window manager's client list is read up to this many windows.
constexpr std::uint32_t kMaxClients = 1 << 16;

// The breadth-first search below each of the frames `searched`: WM_STATE and the children
// of each window visited, one pipelined round a level for all frames. Each frame whose
// client is found below it goes to `found`.
void SearchBelow(XcbRequests& x, std::span<const HWND> windows, const std::vector<std::size_t>& searched,
                 std::span<const WmStateKnown> wmState, FramesFound& found)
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
            const WmStateKnown known = depth == 0 ? wmState[searches[s].index] : WmStateKnown::Unknown;
            if (known != WmStateKnown::Listed)
                for (xcb_window_t w : searches[s].level)
                    visits.push_back({s, w, known == WmStateKnown::Unknown, {}, {}});
        }
        Pipelined(
            x.Connection(), visits.size(),
            [&](std::size_t k) {
                Visit& v = visits[k];
                if (v.askState)
                    v.wmState = x.AskWmState(v.window);
                v.tree = x.AskTree(v.window);
                return 32 + kTreeReplyBytes;
            },
            [&](std::size_t k) {
                const Visit& v = visits[k];
                const auto state = v.askState ? x.TakeProperty(v.wmState) : nullptr;
                const auto tree = x.TakeTree(v.tree);
                Outcome& o = outcomes[v.search];
                if (o.found)
                    return;
                if (state && state->type != XCB_ATOM_NONE) {
                    o.found = true;
                    if (depth > 0) {  // at depth 0 the frame is the client, untitled
                        found.frames.push_back(searches[v.search].index);
                        found.clients.push_back(v.window);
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

}  // namespace

std::vector<xcb_get_property_cookie_t> AskClientList(XcbRequests& x)
{
    xcb_connection_t* const c = x.Connection();
    std::vector<xcb_get_property_cookie_t> cookies;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        cookies.push_back(
            xcb_get_property(c, 0, it.data->root, x.Atoms()->netClientList, XCB_ATOM_WINDOW, 0, kMaxClients));
    xcb_flush(c);
    return cookies;
}

std::vector<xcb_window_t> TakeClientList(XcbRequests& x, const std::vector<xcb_get_property_cookie_t>& cookies)
{
    std::vector<xcb_window_t> clients;
    for (const auto& cookie : cookies) {
        const auto reply = x.TakeProperty(cookie);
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

FramesFound FindClients(XcbRequests& x, std::span<const HWND> windows, const std::vector<std::size_t>& untitled,
                        const std::vector<xcb_window_t>& clients, std::span<const WmStateKnown> wmState)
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
            if (const auto it = std::lower_bound(clients.begin(), clients.end(), w); it != clients.end() && *it == w)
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
                x.Connection(), higher.size(),
                [&](std::size_t k) {
                    trees[k] = x.AskTree(higher[k].at);
                    return kTreeReplyBytes;
                },
                [&](std::size_t k) {
                    const auto tree = x.TakeTree(trees[k]);
                    if (tree && tree->parent != XCB_WINDOW_NONE && tree->parent != tree->root)
                        next.push_back({higher[k].client, tree->parent});
                });
            climbs = std::move(next);
        }
    }
    FramesFound found;
    std::vector<std::size_t> searched;
    for (std::size_t i : untitled) {
        const auto it = held.find(i);
        if (it == held.end() || it->second.clients != 1) {
            searched.push_back(i);
        } else if (it->second.client != windows[i]) {  // else the client itself, untitled
            found.frames.push_back(i);
            found.clients.push_back(it->second.client);
        }
    }
    SearchBelow(x, windows, searched, wmState, found);
    return found;
}

}  // namespace platform
