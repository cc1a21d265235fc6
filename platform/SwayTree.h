#pragma once
// Sway's IPC (i3's protocol): the titles of its views, most recently focused first, from its
// tree, read again only once sway has told of a change to windows or workspaces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A reply longer than this is not read: no order from it.
inline constexpr std::size_t kMaxSwayReply = std::size_t {64} << 20;
// How deep the JSON of a reply may nest, arrays and objects each counting one.
inline constexpr int kMaxSwayJsonDepth = 512;

// The names of the views in a GET_TREE reply, each cut to kMaxTitleBytes, in the order of
// the nodes' focus lists (most recent first, over `nodes` and `floating_nodes`), depth first;
// children a focus list leaves out follow the others in the order of the tree. A view is a
// container without children; one without a name counts as named "". Nothing when `json` is
// no such tree: malformed, nested too deep, or not an object.
std::optional<std::vector<std::string>> SwayFocusOrder(std::string_view json);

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

    // The views' titles as SwayFocusOrder gives them, from a fresh tree when an event (or
    // nothing we could read) came since the last one, else the same as last time. Nothing
    // when sway does not answer with a tree.
    const std::optional<std::vector<std::string>>& Order();

    // How many trees have been asked for.
    std::size_t TreeReads() const { return treeReads_; }

private:
    void Subscribe();
    bool EventCame();

    std::string path_;
    int query_ = -1;
    int events_ = -1;
    std::optional<std::vector<std::string>> last_;
    std::size_t treeReads_ = 0;
};

}  // namespace platform
