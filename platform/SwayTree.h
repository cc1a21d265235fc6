#pragma once
// Sway's IPC (i3's protocol): the titles of its views, most recently focused first, from its
// tree, kept up to date by sway's events of focus and titles and read again after any other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// A reply longer than this is not read: no order from it.
inline constexpr std::size_t kMaxSwayReply = std::size_t {64} << 20;
// How deep the JSON of a reply may nest, arrays and objects each counting one.
inline constexpr int kMaxSwayJsonDepth = 512;
// An event longer than this is passed over unread: the tree is read again instead.
inline constexpr std::size_t kMaxSwayEvent = std::size_t {16} << 20;
// The types of the events, as i3's protocol numbers them.
inline constexpr std::uint32_t kSwayWorkspaceEvent = 0x80000000U;
inline constexpr std::uint32_t kSwayWindowEvent = 0x80000003U;

// The names of the views in a GET_TREE reply, each cut to kMaxTitleBytes, in the order of
// the nodes' focus lists (most recent first, over `nodes` and `floating_nodes`), depth first;
// children a focus list leaves out follow the others in the order of the tree. A view is a
// container without children; one without a name counts as named "". Nothing when `json` is
// no such tree: malformed, nested too deep, or not an object.
std::optional<std::vector<std::string>> SwayFocusOrder(std::string_view json);

// The structure of the last tree read (each node's parent, its children in focus order, each
// view's title), kept up to date by the events that only move the focus or retitle a view.
// Any other event, or one it cannot follow, leaves it holding nothing until a tree is read.
class SwayKeptTree
{
public:
    // Keeps the tree of a GET_TREE reply; false, and nothing kept, when it is no tree.
    bool Read(std::string_view json);
    // Applies one event of `type` (kSwayWindowEvent, kSwayWorkspaceEvent, any other) with its
    // payload, as sway's seat does: a focused node and its ancestors move to the front of
    // their parents' focus lists. False, and nothing kept, when nothing was kept or the
    // order may have changed in a way the event does not tell: a new, closed or moved node,
    // a fullscreen one, an unknown node, a malformed event.
    bool Apply(std::uint32_t type, std::string_view payload);
    void Forget();
    bool Holds() const { return !nodes_.empty(); }
    // The views' titles as SwayFocusOrder gives them for the tree as it stands; nothing when
    // nothing is kept.
    const std::optional<std::vector<std::string>>& Titles();

private:
    struct Node
    {
        std::size_t parent;
        std::vector<std::size_t> children;  // in focus order
        bool view;
        std::string title;
    };
    bool Focus(std::int64_t id);

    std::vector<Node> nodes_;                           // the root first
    std::unordered_map<std::int64_t, std::size_t> at_;  // a repeated id maps to no node
    std::optional<std::vector<std::string>> titles_;
    bool titlesKnown_ = false;
};

// One window manager's IPC, on two sockets: one for questions, one for the events it was
// subscribed to. Each call reads what it needs with a bounded wait; a socket that fails is
// opened again at the next call.
class SwayFocus
{
public:
    explicit SwayFocus(std::string socketPath);
    ~SwayFocus();
    SwayFocus(const SwayFocus&) = delete;
    SwayFocus& operator=(const SwayFocus&) = delete;

    // The views' titles as SwayFocusOrder gives them: from the kept tree with the events
    // that came since applied to it, or from a fresh tree when one of them (or what we could
    // not read of them) leaves the kept tree untrusted. Nothing when sway does not answer
    // with a tree.
    const std::optional<std::vector<std::string>>& Order();

    // How many trees have been asked for.
    std::size_t TreeReads() const { return treeReads_; }

private:
    void Subscribe();
    // Applies the events that have come; false when the tree must be read again.
    bool TakeEvents();

    // Takes what came over the event socket, event by event; false when it is no stream of
    // events.
    bool Consume(const char* data, std::size_t size);

    std::string path_;
    int query_ = -1;
    int events_ = -1;
    std::string pending_;      // the start of an event not yet whole
    std::size_t discard_ = 0;  // what is left of an event too long to read
    SwayKeptTree tree_;
    std::size_t treeReads_ = 0;
};

}  // namespace platform
