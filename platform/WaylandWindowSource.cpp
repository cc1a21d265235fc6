// The Wayland compositor's toplevels over a connection of our own, through KWin's plasma window
// management or wlroots' foreign toplevel management, kept up to date from the compositor's
// events in Qt's event loop, so that a walk costs one round trip. Topmost first by KWin's
// stacking order, by sway's focus order, or else with the activated toplevel first.
#include "platform/WaylandWindowSource.h"

#include "platform/SwayTree.h"
#include "platform/ToplevelOrder.h"

#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace {

// How many toplevels are kept; those the compositor announces beyond are not listed.
constexpr std::size_t kMaxToplevels = 65536;
// How long a walk waits for the compositor's answer before it lists what it has.
constexpr int kAnswerTimeoutMs = 1000;
// How long a new connection waits for the compositor's first answer. KWin looks up the
// program's desktop entry before it answers a program it grants its window list, a second
// or more on a busy machine; the source asks as it is made, so that a walk seldom waits.
constexpr int kFirstAnswerTimeoutMs = 3000;
// The newest plasma window management that KWin 5.27 offers, and the foreign toplevel
// management we know.
constexpr std::uint32_t kPlasmaVersion = 16;
// KWin sends its whole stacking order in one message, which libwayland keeps to 4 KiB: past
// about a hundred windows by uuid, or a thousand by id, the message fails and KWin drops the
// connection. A connection lost while KWin lists its windows, or while we hold that many, is
// made again without the uuids, then without the stacking order.
constexpr std::uint32_t kPlasmaIdStacking = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STACKING_ORDER_CHANGED_SINCE_VERSION;
constexpr std::uint32_t kPlasmaNoStacking = kPlasmaIdStacking - 1;
constexpr std::size_t kUuidStackingWindows = 100;
constexpr std::size_t kIdStackingWindows = 1000;
constexpr std::uint32_t kWlrVersion = 3;
// KWin tells a window's title only once we ask for the window, and answers each question
// with all it knows of the window at once. A compositor drops a client that lets more pile
// up than its socket holds, so we ask for this many windows at a time, the next once their
// answers have come, a round trip each.
constexpr std::size_t kAskAtOnce = 32;
// How many reads the event loop's turn makes at most, so that a flood leaves it room.
constexpr int kMaxReadsAtOnce = 64;

using Clock = std::chrono::steady_clock;

// libwayland aborts on an event whose handler is null: every event gets one.
template <class... Args>
void Ignore(void*, Args...)
{ }

class WaylandSource;

struct Window
{
    WaylandSource* source = nullptr;
    std::uint32_t id = 0;
    std::uint64_t announced = 0;
    std::string title;
    bool activated = false;
    bool awaitingState = false;  // KWin's initial state, asked for and not yet come
    std::string uuid;
    std::uint32_t internalId = 0;
    zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
    org_kde_plasma_window* plasma = nullptr;
};

std::string Kept(const char* title)
{
    return std::string(CutUtf8(title ? title : "", kMaxTitleBytes));
}

bool HasState(const wl_array* states, std::uint32_t state)
{
    if (!states || !states->data)
        return false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof *begin;
    return std::find(begin, end, state) != end;
}

class WaylandSource final : public CompositorWindowSource
{
public:
    WaylandSource() { Begin(); }
    ~WaylandSource() override { Disconnect(); }

    CompositorWindows State() override
    {
        if (display_ && !listed_)
            Complete();
        return state_;
    }

    std::unique_ptr<WindowWalk> Walk(HWND) override
    {
        if (!display_)
            Connect();  // once a walk, so that a compositor gone costs one try
        else if (!listed_)
            Complete();
        else if (!RoundTrip())
            Lost();
        return WalkAskingTitles(*this, display_ ? TopmostFirstNow() : std::vector<HWND> {});
    }

    std::vector<QString> Titles(std::span<const HWND> windows) override
    {
        if (!ReadWaiting())
            Lost();
        std::vector<QString> titles;
        titles.reserve(windows.size());
        for (const HWND h : windows) {
            const auto found = byId_.find(h);
            titles.push_back(found == byId_.end()
                                 ? QString()
                                 : QString::fromUtf8(found->second->title.data(),
                                                     static_cast<qsizetype>(found->second->title.size())));
        }
        return titles;
    }

private:
    // Connects, and again at a lower version of KWin's interface where KWin drops us while it
    // lists its windows.
    bool Connect()
    {
        for (;;) {
            const std::uint32_t cap = plasmaCap_;
            if (Begin() && Finish())
                return true;
            if (plasmaCap_ == cap)
                return false;
        }
    }

    // Finishes the connection begun, and connects again at a lower version where KWin dropped us
    // as it listed its windows.
    void Complete()
    {
        const std::uint32_t cap = plasmaCap_;
        if (!Finish() && plasmaCap_ != cap)
            Connect();
    }

    // Connects and asks for the compositor's interfaces, without waiting for the answer,
    // which the event loop takes in as it comes.
    bool Begin()
    {
        state_ = CompositorWindows::None;
        // By name, not through WAYLAND_SOCKET, which is the one Qt's platform may be given.
        const char* name = std::getenv("WAYLAND_DISPLAY");
        if (!name || !*name)
            return false;
        display_ = wl_display_connect(name);
        if (!display_)
            return false;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        registrySync_ = Sync();
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            Disconnect();
            return false;
        }
        if (QCoreApplication::instance()) {
            notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                inNotifier_ = true;
                if (!ReadWaiting())
                    Lost();
                else if (!bound_ && syncsAnswered_ >= registrySync_)
                    Bind();  // the first listing comes in through here too
                inNotifier_ = false;
            });
        }
        return true;
    }

    // Waits for the rest of the connection and the compositor's first listing. False, and
    // disconnected, when the compositor does not answer in time or the connection failed.
    bool Finish()
    {
        if (!bound_) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(kFirstAnswerTimeoutMs);
            if (Await(registrySync_, deadline) != Answer::Came) {
                Disconnect();
                return false;
            }
            Bind();
        }
        const bool listed = display_ && RoundTrip();
        if (!listed)
            Lost();
        listing_ = false;
        listed_ = listed;
        return listed;
    }

    // Binds the interface that lists the toplevels, which the compositor answers with them.
    void Bind()
    {
        bound_ = true;
        if (plasmaName_) {
            const std::uint32_t version
                = std::min({plasmaOffered_, plasmaCap_,
                            static_cast<std::uint32_t>(org_kde_plasma_window_management_interface.version)});
            plasma_ = static_cast<org_kde_plasma_window_management*>(
                wl_registry_bind(registry_, plasmaName_, &org_kde_plasma_window_management_interface, version));
            plasmaVersion_ = version;
            org_kde_plasma_window_management_add_listener(plasma_, &kPlasmaListener, this);
        } else if (wlrName_) {
            wlr_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry_, wlrName_, &zwlr_foreign_toplevel_manager_v1_interface, std::min(wlrOffered_, kWlrVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(wlr_, &kWlrListener, this);
            const char* sway = std::getenv("SWAYSOCK");
            if (sway && *sway)
                sway_ = std::make_unique<SwayFocus>(sway);
        }
        state_ = plasma_ || wlr_ ? CompositorWindows::Listed : CompositorWindows::Hidden;
        listing_ = true;
        wl_display_flush(display_);  // a failure shows at the next read
    }

    // The connection failed.
    void Lost()
    {
        if (plasma_ && plasmaVersion_ > kPlasmaNoStacking) {
            const std::size_t many = plasmaVersion_ > kPlasmaIdStacking ? kUuidStackingWindows : kIdStackingWindows;
            if (listing_ || windows_.size() >= many)
                plasmaCap_ = plasmaVersion_ > kPlasmaIdStacking ? kPlasmaIdStacking : kPlasmaNoStacking;
        }
        Disconnect();
    }

    void Disconnect()
    {
        if (notifier_) {
            notifier_->setEnabled(false);
            if (inNotifier_)
                notifier_.release()->deleteLater();  // it is emitting the signal we are in
            else
                notifier_.reset();
        }
        if (display_) {
            // Only our side of each object: the compositor lets go of its side as we close.
            for (const auto& [announced, w] : windows_)
                wl_proxy_destroy(w->wlr ? reinterpret_cast<wl_proxy*>(w->wlr) : reinterpret_cast<wl_proxy*>(w->plasma));
            for (wl_callback* c : syncs_)
                wl_callback_destroy(c);
            if (plasma_)
                org_kde_plasma_window_management_destroy(plasma_);
            if (wlr_)
                zwlr_foreign_toplevel_manager_v1_destroy(wlr_);
            if (registry_)
                wl_registry_destroy(registry_);
            wl_display_disconnect(display_);
        }
        display_ = nullptr;
        registry_ = nullptr;
        plasma_ = nullptr;
        wlr_ = nullptr;
        sway_.reset();
        syncs_.clear();
        syncsAnswered_ = syncsSent_;  // those left unanswered went with the connection
        windows_.clear();
        byId_.clear();
        byUuid_.clear();
        byInternalId_.clear();
        stackingUuids_.clear();
        stackingIds_.clear();
        stackingKnown_ = false;
        bound_ = listed_ = listing_ = false;
        registrySync_ = 0;
        plasmaName_ = wlrName_ = 0;
        toAsk_.clear();
        awaitingStates_ = 0;
        state_ = CompositorWindows::None;
    }

    std::uint64_t Sync()
    {
        wl_callback* c = wl_display_sync(display_);
        wl_callback_add_listener(c, &kSyncListener, this);
        syncs_.insert(c);
        return ++syncsSent_;
    }

    enum class Answer { Came, TimedOut, Failed };

    // Reads and dispatches events until the answer to sync number `sync` has come. A
    // compositor answers syncs in the order they were sent.
    Answer Await(std::uint64_t sync, Clock::time_point deadline)
    {
        const int fd = wl_display_get_fd(display_);
        for (;;) {
            if (wl_display_dispatch_pending(display_) < 0)
                return Answer::Failed;
            if (syncsAnswered_ >= sync)
                return Answer::Came;
            if (wl_display_prepare_read(display_) != 0)
                continue;
            const bool unsent = wl_display_flush(display_) < 0;
            if (unsent && errno != EAGAIN) {
                wl_display_cancel_read(display_);
                return Answer::Failed;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p {fd, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
            const int ready = poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
            if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) {
                wl_display_cancel_read(display_);
                if (ready < 0 && errno != EINTR)
                    return Answer::Failed;
                if (ready == 0)
                    return Answer::TimedOut;
                continue;
            }
            if (wl_display_read_events(display_) < 0)
                return Answer::Failed;
        }
    }

    // Brings the list up to date with one round trip, and one more for each batch of windows
    // whose state KWin has yet to tell, while it tells more. False when the connection
    // failed; a compositor that does not answer in time leaves the list as it stood.
    bool RoundTrip()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
        for (std::size_t told = statesTold_;; told = statesTold_) {
            const Answer answer = Await(Sync(), deadline);
            if (answer != Answer::Came)
                return answer == Answer::TimedOut;
            if ((awaitingStates_ == 0 && toAsk_.empty()) || statesTold_ == told)
                return true;
        }
    }

    // What has come without waiting for more. False when the connection failed.
    bool ReadWaiting()
    {
        if (!display_)
            return true;
        const int fd = wl_display_get_fd(display_);
        for (int i = 0; i < kMaxReadsAtOnce; ++i) {
            if (wl_display_dispatch_pending(display_) < 0)
                return false;
            if (wl_display_prepare_read(display_) != 0)
                continue;
            pollfd p {fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) {
                wl_display_cancel_read(display_);
                break;
            }
            if (wl_display_read_events(display_) < 0)
                return false;
        }
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
        // What the handlers asked for (KWin's windows) goes out now; a full socket takes it at
        // the next walk.
        return wl_display_flush(display_) >= 0 || errno == EAGAIN;
    }

    std::vector<HWND> TopmostFirstNow()
    {
        std::vector<Toplevel> announced;
        announced.reserve(windows_.size());
        for (const auto& [seq, w] : windows_)
            announced.push_back({w->id, w->title, w->activated});
        OrderHints hints;
        std::vector<std::uint32_t> stacking;
        if (plasma_ && stackingKnown_) {
            for (const std::string& uuid : stackingUuids_)
                if (const auto found = byUuid_.find(uuid); found != byUuid_.end())
                    stacking.push_back(found->second->id);
            for (const std::uint32_t id : stackingIds_)
                if (const auto found = byInternalId_.find(id); found != byInternalId_.end())
                    stacking.push_back(found->second->id);
            hints.stackingBottomUp = stacking;
        }
        if (sway_) {
            if (const auto& focus = sway_->Order())
                hints.focusTitles = *focus;
        }
        return TopmostFirst(announced, hints);
    }

    Window* Add()
    {
        do
            nextId_ = nextId_ >= kMaxSourceId ? 1 : nextId_ + 1;
        while (byId_.count(nextId_));
        auto w = std::make_unique<Window>();
        w->source = this;
        w->id = nextId_;
        w->announced = ++announced_;
        Window* raw = w.get();
        byId_.emplace(raw->id, raw);
        windows_.emplace(raw->announced, std::move(w));
        return raw;
    }

    void Remove(Window* w)
    {
        if (w->wlr)
            zwlr_foreign_toplevel_handle_v1_destroy(w->wlr);
        if (w->plasma) {
            if (plasmaVersion_ >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION)
                org_kde_plasma_window_destroy(w->plasma);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(w->plasma));
        }
        if (w->awaitingState)
            Told();
        if (!w->uuid.empty())
            byUuid_.erase(w->uuid);
        if (w->internalId)
            byInternalId_.erase(w->internalId);
        byId_.erase(w->id);
        windows_.erase(w->announced);
    }

    // KWin's window, to be asked for by its uuid or, before uuids, by its id.
    void AddPlasmaWindow(std::uint32_t internalId, const char* uuid)
    {
        if (windows_.size() + toAsk_.size() >= kMaxToplevels)
            return;
        toAsk_.emplace_back(internalId, uuid ? std::optional<std::string>(uuid) : std::nullopt);
        AskMore();
    }

    // A window's state told, or no longer to be waited for.
    void Told()
    {
        --awaitingStates_;
        ++statesTold_;
        AskMore();
    }

    void AskMore()
    {
        const bool told = plasmaVersion_ >= ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION;
        while (!toAsk_.empty() && (!told || awaitingStates_ < kAskAtOnce)) {
            auto [internalId, uuid] = std::move(toAsk_.front());
            toAsk_.pop_front();
            if (uuid ? byUuid_.count(*uuid) != 0 : byInternalId_.count(internalId) != 0)
                continue;
            Window* w = Add();
            if (uuid) {
                w->uuid = std::move(*uuid);
                byUuid_.emplace(w->uuid, w);
                w->plasma = org_kde_plasma_window_management_get_window_by_uuid(plasma_, w->uuid.c_str());
            } else {
                w->internalId = internalId;
                byInternalId_.emplace(internalId, w);
                w->plasma = org_kde_plasma_window_management_get_window(plasma_, internalId);
            }
            org_kde_plasma_window_add_listener(w->plasma, &kPlasmaWindowListener, w);
            if (told) {
                w->awaitingState = true;
                ++awaitingStates_;
            }
        }
    }

    static WaylandSource* Of(void* data) { return static_cast<WaylandSource*>(data); }
    static Window* WindowOf(void* data) { return static_cast<Window*>(data); }

    static const wl_registry_listener kRegistryListener;
    static const wl_callback_listener kSyncListener;
    static const zwlr_foreign_toplevel_manager_v1_listener kWlrListener;
    static const zwlr_foreign_toplevel_handle_v1_listener kWlrToplevelListener;
    static const org_kde_plasma_window_management_listener kPlasmaListener;
    static const org_kde_plasma_window_listener kPlasmaWindowListener;

    CompositorWindows state_ = CompositorWindows::None;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool inNotifier_ = false;
    std::unordered_set<wl_callback*> syncs_;
    std::uint64_t syncsSent_ = 0, syncsAnswered_ = 0;

    std::uint32_t plasmaName_ = 0, plasmaOffered_ = 0, plasmaVersion_ = 0;
    std::uint32_t plasmaCap_ = kPlasmaVersion;
    bool listing_ = false;            // KWin's first listing of its windows, as we connect
    std::uint64_t registrySync_ = 0;  // the sync sent after asking for the interfaces
    bool bound_ = false;              // to the interface that lists the toplevels, where there is one
    bool listed_ = false;             // and the first listing has come
    std::uint32_t wlrName_ = 0, wlrOffered_ = 0;
    org_kde_plasma_window_management* plasma_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* wlr_ = nullptr;
    std::unique_ptr<SwayFocus> sway_;

    // The toplevels by the order of their announcement, and by their ids.
    std::map<std::uint64_t, std::unique_ptr<Window>> windows_;
    std::unordered_map<std::uint32_t, Window*> byId_;
    std::unordered_map<std::string, Window*> byUuid_;
    std::unordered_map<std::uint32_t, Window*> byInternalId_;
    std::uint64_t announced_ = 0;
    std::uint32_t nextId_ = 0;
    // KWin's windows announced and not yet asked for (by id, and uuid where it has them), and
    // those asked for whose state has yet to come.
    std::deque<std::pair<std::uint32_t, std::optional<std::string>>> toAsk_;
    std::size_t awaitingStates_ = 0;
    std::size_t statesTold_ = 0;
    // KWin's stacking order, bottom to top: by uuid, or before uuids by id.
    std::vector<std::string> stackingUuids_;
    std::vector<std::uint32_t> stackingIds_;
    bool stackingKnown_ = false;
};

const wl_registry_listener WaylandSource::kRegistryListener = {
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
            WaylandSource* s = Of(data);
            if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
                s->plasmaName_ = name;
                s->plasmaOffered_ = version;
            } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
                s->wlrName_ = name;
                s->wlrOffered_ = version;
            }
        },
    .global_remove = Ignore,
};

const wl_callback_listener WaylandSource::kSyncListener = {
    .done =
        [](void* data, wl_callback* c, std::uint32_t) {
            WaylandSource* s = Of(data);
            s->syncs_.erase(c);
            wl_callback_destroy(c);
            ++s->syncsAnswered_;
        },
};

const zwlr_foreign_toplevel_manager_v1_listener WaylandSource::kWlrListener = {
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            WaylandSource* s = Of(data);
            if (s->windows_.size() >= kMaxToplevels) {
                zwlr_foreign_toplevel_handle_v1_destroy(handle);
                return;
            }
            Window* w = s->Add();
            w->wlr = handle;
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kWlrToplevelListener, w);
        },
    .finished =
        [](void* data, zwlr_foreign_toplevel_manager_v1* manager) {
            // No more toplevels will be announced; those we have still tell when they close.
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
            Of(data)->wlr_ = nullptr;
        },
};

const zwlr_foreign_toplevel_handle_v1_listener WaylandSource::kWlrToplevelListener = {
    .title
    = [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) { WindowOf(data)->title = Kept(title); },
    .app_id = Ignore,
    .output_enter = Ignore,
    .output_leave = Ignore,
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            WindowOf(data)->activated = HasState(states, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED);
        },
    .done = Ignore,
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            Window* w = WindowOf(data);
            w->source->Remove(w);
        },
    .parent = Ignore,
};

const org_kde_plasma_window_management_listener WaylandSource::kPlasmaListener = {
    .show_desktop_changed = Ignore,
    .window =
        [](void* data, org_kde_plasma_window_management*, std::uint32_t id) {
            WaylandSource* s = Of(data);
            // From the version that announces uuids, each window comes with its uuid too.
            if (s->plasmaVersion_ < ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
                s->AddPlasmaWindow(id, nullptr);
        },
    .stacking_order_changed =
        [](void* data, org_kde_plasma_window_management*, wl_array* ids) {
            WaylandSource* s = Of(data);
            if (s->plasmaVersion_ >= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
                return;
            s->stackingIds_.clear();
            const auto* id = static_cast<const std::uint32_t*>(ids->data);
            for (std::size_t i = 0; id && i < ids->size / sizeof *id; ++i)
                s->stackingIds_.push_back(id[i]);
            s->stackingKnown_ = true;
        },
    .stacking_order_uuid_changed =
        [](void* data, org_kde_plasma_window_management*, const char* uuids) {
            WaylandSource* s = Of(data);
            if (s->plasmaVersion_ < ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
                return;
            s->stackingUuids_.clear();
            for (std::string_view rest = uuids ? uuids : ""; !rest.empty();) {
                const std::size_t end = std::min(rest.find(';'), rest.size());
                if (end > 0)
                    s->stackingUuids_.emplace_back(rest.substr(0, end));
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
            s->stackingKnown_ = true;
        },
    .window_with_uuid = [](void* data, org_kde_plasma_window_management*, std::uint32_t id,
                           const char* uuid) { Of(data)->AddPlasmaWindow(id, uuid ? uuid : ""); },
};

const org_kde_plasma_window_listener WaylandSource::kPlasmaWindowListener = {
    .title_changed = [](void* data, org_kde_plasma_window*, const char* title) { WindowOf(data)->title = Kept(title); },
    .app_id_changed = Ignore,
    .state_changed =
        [](void* data, org_kde_plasma_window*, std::uint32_t flags) {
            WindowOf(data)->activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        },
    .virtual_desktop_changed = Ignore,
    .themed_icon_name_changed = Ignore,
    .unmapped =
        [](void* data, org_kde_plasma_window*) {
            Window* w = WindowOf(data);
            w->source->Remove(w);
        },
    .initial_state =
        [](void* data, org_kde_plasma_window*) {
            Window* w = WindowOf(data);
            if (std::exchange(w->awaitingState, false))
                w->source->Told();
        },
    .parent_window = Ignore,
    .geometry = Ignore,
    .icon_changed = Ignore,
    .pid_changed = Ignore,
    .virtual_desktop_entered = Ignore,
    .virtual_desktop_left = Ignore,
    .application_menu = Ignore,
    .activity_entered = Ignore,
    .activity_left = Ignore,
    .resource_name_changed = Ignore,
};

}  // namespace

std::unique_ptr<CompositorWindowSource> NewWaylandWindowSource()
{
    return std::make_unique<WaylandSource>();
}

}  // namespace platform
