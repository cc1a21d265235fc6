#include "platform/DefaultWindowSource.h"

#include "platform/MergedWindowSource.h"
#include "platform/OwnWindowSource.h"
#include "platform/WaylandWindowSource.h"
#include "platform/XcbWindowSource.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace platform {
namespace {

bool OnXcb()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

// The desktop's list, from the sources that know it: on a Wayland desktop the compositor's
// toplevels; the X server's top-level windows, through Qt's connection on xcb, else through
// one of our own where DISPLAY names a server; and off xcb the program's own windows that
// neither lists. GUI thread only.
class DesktopSource final : public WindowSource
{
public:
    std::unique_ptr<WindowWalk> Walk(HWND near) override
    {
        const std::vector<WindowSourcePart> parts = Parts(true);
        // The X server answers while the compositor does: two round trips in the time of one.
        if (xcb_ && !parts.empty() && parts.front().kind == HandleKind::Compositor)
            xcb_->SendAhead(KindOf(near) == HandleKind::X ? near : 0);
        return MergedWalk(parts, near);
    }

    std::vector<QString> Titles(std::span<const HWND> windows) override
    {
        const std::vector<WindowSourcePart> parts = Parts(false);
        return MergedTitles(parts, windows);
    }

    bool HidesWindows() { return Compositor() && compositor_->State() == CompositorWindows::Hidden; }

    void Start() { Compositor(); }

private:
    // `walk`: a walk begins, at which a lost connection of ours is made again.
    std::vector<WindowSourcePart> Parts(bool walk)
    {
        std::vector<WindowSourcePart> parts;
        // A compositor that lists nothing, or has gone, is asked again at each walk: a walk of
        // it connects again where it can.
        if (walk && Compositor() && compositor_->State() != CompositorWindows::Listed)
            compositor_->Walk(0);
        const bool listed = Compositor() && compositor_->State() == CompositorWindows::Listed;
        if (listed)
            parts.push_back({HandleKind::Compositor, compositor_.get()});
        if (XcbWindowSource* x = X(walk)) {
            x->LeaveOutShown(listed);
            parts.push_back({HandleKind::X, x});
        }
        if (qGuiApp && !OnXcb()) {  // on xcb the program's windows are X windows
            if (!ownAll_) {
                ownAll_ = NewOwnWindowSource(false);
                ownUnlisted_ = NewOwnWindowSource(true);
            }
            parts.push_back({HandleKind::Own, listed ? ownUnlisted_.get() : ownAll_.get()});
        }
        return parts;
    }

    // The compositor's source, on a Wayland desktop.
    CompositorWindowSource* Compositor()
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return nullptr;
        if (!compositor_)
            compositor_ = NewWaylandWindowSource();
        return compositor_.get();
    }

    XcbWindowSource* X(bool walk)
    {
        xcb_connection_t* c = nullptr;
        if (OnXcb()) {
            DropOwnConnection();
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                c = x11->connection();
        } else {
            // Off xcb the X server is another desktop's part, XWayland's on a Wayland desktop.
            if (ownConnection_ && xcb_connection_has_error(ownConnection_) && walk)
                DropOwnConnection();
            if (!ownConnection_ && walk && !qEnvironmentVariableIsEmpty("DISPLAY")) {
                ownConnection_ = xcb_connect(nullptr, nullptr);
                if (xcb_connection_has_error(ownConnection_))
                    DropOwnConnection();
            }
            c = ownConnection_;
        }
        if (!c) {
            xcb_.reset();
            xcbConnection_ = nullptr;
            return nullptr;
        }
        if (!xcb_ || xcbConnection_ != c) {
            xcb_ = NewXcbWindowSource(c);
            xcbConnection_ = c;
        }
        return xcb_.get();
    }

    void DropOwnConnection()
    {
        if (!ownConnection_)
            return;
        if (xcbConnection_ == ownConnection_) {
            xcb_.reset();
            xcbConnection_ = nullptr;
        }
        xcb_disconnect(ownConnection_);  // frees it even when it has failed
        ownConnection_ = nullptr;
    }

    std::unique_ptr<CompositorWindowSource> compositor_;
    std::unique_ptr<XcbWindowSource> xcb_;
    xcb_connection_t* xcbConnection_ = nullptr;  // that xcb_ reads
    xcb_connection_t* ownConnection_ = nullptr;  // ours, off xcb
    std::unique_ptr<WindowSource> ownAll_, ownUnlisted_;
};

// Never destroyed: its sources hold connections and Qt objects that must not be torn down
// after the application object is gone, at exit.
DesktopSource& TheDesktop()
{
    static auto* source = new DesktopSource;
    return *source;
}

}  // namespace

WindowSource& DefaultWindowSource()
{
    return TheDesktop();
}

bool DesktopHidesWindows()
{
    return TheDesktop().HidesWindows();
}

void StartDesktopList()
{
    TheDesktop().Start();
}

}  // namespace platform
