#include "platform/WindowSource.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>

namespace platform {
namespace {

// The program's own windows, where there is no X server. Qt keeps no stacking order of its
// top-level windows, so the focus window comes first and the others newest first. GUI
// thread only.

class OwnWindowsSource final : public WindowSource
{
public:
    std::vector<HWND> TopLevels(HWND near) override
    {
        std::vector<HWND> ids;
        if (near == 0)
            return ids;
        for (QWindow* w : Listed())
            ids.push_back(IdOf(w));
        return ids;
    }

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        const QList<QWindow*> windows = Listed();
        std::vector<QString> titles;
        titles.reserve(ids.size());
        for (HWND id : ids) {
            const auto it = std::find_if(windows.begin(), windows.end(), [id](QWindow* w) { return IdOf(w) == id; });
            titles.push_back(it != windows.end() ? (*it)->title() : QString());
        }
        return titles;
    }

private:
    static HWND IdOf(QWindow* w) { return static_cast<HWND>(w->winId()); }

    static QList<QWindow*> Listed()
    {
        QList<QWindow*> listed;
        if (!qGuiApp)
            return listed;
        QWindow* focus = QGuiApplication::focusWindow();
        const QList<QWindow*> all = QGuiApplication::topLevelWindows();
        if (focus && focus->handle() && all.contains(focus))
            listed.push_back(focus);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (*it != focus && (*it)->handle())  // a window without a platform window has no id
                listed.push_back(*it);
        return listed;
    }
};

// Qt's X connection when the application runs on xcb, else the program's own windows.
class DefaultSource final : public WindowSource
{
public:
    std::vector<HWND> TopLevels(HWND near) override { return Pick().TopLevels(near); }
    std::vector<QString> Titles(std::span<const HWND> windows) override { return Pick().Titles(windows); }

private:
    WindowSource& Pick()
    {
        // The offscreen platform offers an X11 interface too, for its GL, but its windows
        // are not on any X server.
        if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
                if (xcb_connection_t* c = x11->connection()) {
                    if (!xcb_ || xcbConnection_ != c) {
                        xcb_ = NewXcbWindowSource(c);
                        xcbConnection_ = c;
                    }
                    return *xcb_;
                }
            }
        }
        return own_;
    }

    std::unique_ptr<WindowSource> xcb_;
    xcb_connection_t* xcbConnection_ = nullptr;  // that xcb_ reads
    OwnWindowsSource own_;
};

}  // namespace

std::unique_ptr<WindowSource> NewOwnWindowsSource()
{
    return std::make_unique<OwnWindowsSource>();
}

WindowSource& DefaultWindowSource()
{
    static DefaultSource source;
    return source;
}

}  // namespace platform
