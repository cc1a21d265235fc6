#include "platform/XcbWindowSource.h"

#include "platform/XcbFrameSearch.h"
#include "platform/XcbRequests.h"
#include "platform/XcbTitles.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

class XcbSource final : public XcbWindowSource
{
public:
    explicit XcbSource(xcb_connection_t* c) : x_(c), titles_(x_) { }

    std::unique_ptr<WindowWalk> Walk(HWND near) override;

    std::vector<QString> Titles(std::span<const HWND> windows) override { return Read(windows, false); }

    void LeaveOutShown(bool leaveOut) override { leaveOutShown_ = leaveOut; }

    void SendAhead(HWND near) override;

private:
    class XcbWalk;

    // The titles of `windows`; `walk` says that this is the first reading of the latest walk,
    // for which the list went ahead.
    std::vector<QString> Read(std::span<const HWND> windows, bool walk);
    // The trees a walk's list comes from, asked for and not yet taken.
    struct Trees
    {
        HWND near;
        xcb_query_tree_cookie_t nearTree;
        std::optional<xcb_query_tree_cookie_t> guess;  // of the root near was on last time
    };
    std::optional<Trees> AskTrees(HWND near);
    void DiscardTrees(const Trees& trees);
    std::optional<std::vector<HWND>> TopLevels(HWND near);
    void LeaveOutShownWindows(std::vector<HWND>& windows);
    bool OnXwayland();
    void DiscardAhead();
    void DiscardAttributesAhead();

    XcbRequests x_;
    XcbTitleReader titles_;
    xcb_window_t root_ = 0;
    bool framesBefore_ = false;  // the last reading searched frames
    bool leaveOutShown_ = false;
    std::optional<bool> xwayland_;
    std::optional<Trees> ahead_;                         // sent ahead of the next walk
    std::vector<xcb_get_property_cookie_t> clientList_;  // gone ahead with the list of top-level windows
    // The top-level windows of the last walk that left windows out, and their attributes gone
    // ahead with the next walk's list, by window.
    std::vector<HWND> attributesBefore_;
    std::unordered_map<xcb_window_t, unsigned int> attributesAhead_;
    std::uint64_t walks_ = 0;  // how many walks have begun
    // Lets a walk tell that its source is gone.
    std::shared_ptr<XcbSource*> self_ = std::make_shared<XcbSource*>(this);
};

class XcbSource::XcbWalk final : public WindowWalk
{
public:
    XcbWalk(XcbSource& source, std::vector<HWND> windows)
        : WindowWalk(std::move(windows)), source_(source.self_), number_(source.walks_)
    { }

    std::vector<QString> Titles(std::span<const std::size_t> places) override
    {
        const std::shared_ptr<XcbSource*> source = source_.lock();
        if (!source)
            return std::vector<QString>(places.size());
        std::vector<HWND> windows;
        windows.reserve(places.size());
        for (std::size_t p : places)
            windows.push_back(p < windows_.size() ? windows_[p] : 0);
        const bool first = !read_ && number_ == (*source)->walks_;
        read_ = true;
        return (*source)->Read(windows, first);
    }

private:
    std::weak_ptr<XcbSource*> source_;
    std::uint64_t number_;
    bool read_ = false;
};

std::unique_ptr<WindowWalk> XcbSource::Walk(HWND near)
{
    ++walks_;
    std::optional<std::vector<HWND>> windows = TopLevels(near);
    if (!windows)
        return nullptr;
    if (leaveOutShown_ && OnXwayland())
        LeaveOutShownWindows(*windows);
    return std::make_unique<XcbWalk>(*this, std::move(*windows));
}

void XcbSource::SendAhead(HWND near)
{
    DiscardAhead();
    ahead_ = AskTrees(near);
}

// The requests of a walk's list of near's top-level windows; near 0 stands for the first
// screen. The root's tree is asked for along with near's, on the guess that near is on the same
// screen as last time, which saves a round trip. Behind them go the requests that the walk's
// reading will need, as far as the last walk tells, for the server to answer while the walk
// takes the list and asks for the first title.
std::optional<XcbSource::Trees> XcbSource::AskTrees(HWND near)
{
    xcb_connection_t* const c = x_.Connection();
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    Trees trees {.near = near, .nearTree = {}, .guess = std::nullopt};
    if (near == 0) {
        const xcb_screen_iterator_t first = xcb_setup_roots_iterator(xcb_get_setup(c));
        if (!first.rem)
            return std::nullopt;
        near = first.data->root;
    }
    trees.nearTree = xcb_query_tree(c, near);
    if (root_)
        trees.guess = xcb_query_tree(c, root_);
    if (x_.AtomsInterned()) {
        if (framesBefore_)
            clientList_ = AskClientList(x_);
        x_.SendAhead();
    }
    if (leaveOutShown_ && xwayland_.value_or(false))
        for (std::size_t i = 0; i < attributesBefore_.size() && i < kMaxInFlight; ++i)
            attributesAhead_.emplace(attributesBefore_[i], xcb_get_window_attributes(c, attributesBefore_[i]).sequence);
    xcb_flush(c);
    return trees;
}

// The children of the root of near's screen, topmost first.
std::optional<std::vector<HWND>> XcbSource::TopLevels(HWND near)
{
    std::optional<Trees> trees = std::exchange(ahead_, std::nullopt);
    if (!trees || trees->near != near) {
        if (trees)
            DiscardTrees(*trees);
        DiscardAhead();
        trees = AskTrees(near);
    }
    if (!trees)
        return std::nullopt;
    const auto own = x_.TakeTree(trees->nearTree);
    XReply<xcb_query_tree_reply_t> tree;
    if (trees->guess)
        tree = x_.TakeTree(*trees->guess);
    if (own && (own->root != root_ || !tree)) {
        root_ = own->root;
        tree = x_.TakeTree(xcb_query_tree(x_.Connection(), root_));
    }
    if (!own || !tree) {
        DiscardAhead();
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // QueryTree lists the children bottom first.
    return std::vector<HWND>(std::make_reverse_iterator(children + count), std::make_reverse_iterator(children));
}

void XcbSource::DiscardTrees(const Trees& trees)
{
    xcb_discard_reply(x_.Connection(), trees.nearTree.sequence);
    if (trees.guess)
        xcb_discard_reply(x_.Connection(), trees.guess->sequence);
}

// XWayland names its outputs XWAYLAND0, XWAYLAND1, ...; older servers offer no extension of
// their own that would tell.
bool XcbSource::OnXwayland()
{
    if (xwayland_)
        return *xwayland_;
    xcb_connection_t* const c = x_.Connection();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!randr || !randr->present || !screen.rem)
        return *(xwayland_ = false);
    xcb_generic_error_t* error = nullptr;
    XReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen.data->root), &error));
    std::free(error);
    if (!resources)
        return false;  // asked again at the next walk
    if (xcb_randr_get_screen_resources_current_outputs_length(resources.get()) == 0)
        return *(xwayland_ = false);
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    XReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, resources->config_timestamp), &error));
    std::free(error);
    if (!info)
        return false;
    static constexpr std::string_view kPrefix = "XWAYLAND";
    const std::string_view name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
    return *(xwayland_ = name.starts_with(kPrefix));
}

// The compositor lists every mapped window that is not override-redirect: XWayland's window
// manager is the compositor itself, whose frames are such windows too. The windows of the walk
// before were asked along with the tree: mostly the same windows.
void XcbSource::LeaveOutShownWindows(std::vector<HWND>& windows)
{
    xcb_connection_t* const c = x_.Connection();
    std::vector<xcb_get_window_attributes_cookie_t> cookies(windows.size());
    std::vector<bool> shown(windows.size(), false);
    Pipelined(
        c, windows.size(),
        [&](std::size_t i) {
            if (const auto ahead = attributesAhead_.find(windows[i]); ahead != attributesAhead_.end()) {
                cookies[i] = {ahead->second};
                attributesAhead_.erase(ahead);
            } else {
                cookies[i] = xcb_get_window_attributes(c, windows[i]);
            }
            return std::size_t {44};
        },
        [&](std::size_t i) {
            xcb_generic_error_t* error = nullptr;
            XReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i], &error));
            std::free(error);
            shown[i] = a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect;
        });
    DiscardAttributesAhead();  // of windows that have gone
    attributesBefore_ = windows;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (!shown[i])
            windows[kept++] = windows[i];
    windows.resize(kept);
}

std::vector<QString> XcbSource::Read(std::span<const HWND> windows, bool walk)
{
    xcb_connection_t* const c = x_.Connection();
    if (!c || xcb_connection_has_error(c) || !x_.Atoms())
        return std::vector<QString>(windows.size());
    // The client list goes out first when the reading before needed it: it may again.
    std::vector<xcb_get_property_cookie_t> clientList = std::exchange(clientList_, {});
    if (!walk) {
        DiscardAhead();
        if (framesBefore_)
            clientList = AskClientList(x_);
    }
    XcbTitleReader::Reading reading = titles_.ReadTopLevels(windows);
    if (walk)
        x_.StartRecording();
    std::vector<std::size_t> untitled;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (!reading.gone[i] && reading.titles[i].isEmpty())
            untitled.push_back(i);
    framesBefore_ = !untitled.empty();
    if (!untitled.empty()) {
        if (clientList.empty())
            clientList = AskClientList(x_);
        const FramesFound found = FindClients(x_, windows, untitled, TakeClientList(x_, clientList), reading.wmState);
        std::vector<QString> got = titles_.ReadClients(found.clients);
        for (std::size_t k = 0; k < found.frames.size(); ++k)
            reading.titles[found.frames[k]] = std::move(got[k]);
    } else {
        for (const auto& cookie : clientList)
            xcb_discard_reply(c, cookie.sequence);
    }
    DiscardAhead();  // what went ahead and was not needed this time
    x_.StopRecording();
    return std::move(reading.titles);
}

void XcbSource::DiscardAttributesAhead()
{
    for (const auto& [window, sequence] : attributesAhead_)
        xcb_discard_reply(x_.Connection(), sequence);
    attributesAhead_.clear();
}

void XcbSource::DiscardAhead()
{
    if (ahead_)
        DiscardTrees(*std::exchange(ahead_, std::nullopt));
    DiscardAttributesAhead();
    x_.DiscardAhead();
    for (const auto& cookie : clientList_)
        xcb_discard_reply(x_.Connection(), cookie.sequence);
    clientList_.clear();
}

}  // namespace

std::unique_ptr<XcbWindowSource> NewXcbWindowSource(xcb_connection_t* c)
{
    return std::make_unique<XcbSource>(c);
}

}  // namespace platform
