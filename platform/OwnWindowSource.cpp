#include "platform/OwnWindowSource.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace platform {
namespace {

constexpr char kHandleProperty[] = "uidemos-handle";
// Off X the application has no window of its own; the id its window would have there.
constexpr HWND kApplicationId = kMaxSourceId;

bool OnXcb()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window's own id: its X id on xcb (an X id is its own handle), else one it is given once.
HWND IdOf(QWindow* w)
{
    if (OnXcb())
        return static_cast<HWND>(w->winId());
    if (const QVariant id = w->property(kHandleProperty); id.isValid())
        return id.value<HWND>();
    static HWND last = 0;
    last = last % (kApplicationId - 1) + 1;
    w->setProperty(kHandleProperty, QVariant::fromValue(last));
    return last;
}

// A compositor lists the windows it shows as toplevels: not hidden ones, and not popups.
bool Unlisted(const QWindow* w)
{
    return !w->isVisible() || w->type() == Qt::Popup || w->type() == Qt::ToolTip;
}

// The program's own windows. Qt keeps no stacking order of its top-level windows, so the
// focus window comes first and the others newest first. GUI thread only.
class OwnWindowsSource final : public WindowSource
{
public:
    explicit OwnWindowsSource(bool unlistedOnly) : unlistedOnly_(unlistedOnly) { }

    std::unique_ptr<WindowWalk> Walk(HWND near) override
    {
        const QList<QWindow*> windows = Listed();
        if (near != 0 && std::none_of(windows.begin(), windows.end(), [near](QWindow* w) { return IdOf(w) == near; }))
            return nullptr;
        std::vector<HWND> ids;
        for (QWindow* w : windows)
            if (!unlistedOnly_ || Unlisted(w))
                ids.push_back(IdOf(w));
        // On X the application's hidden window carries its name, and lists under its other
        // windows; it is made to stand in the same place here.
        if (qGuiApp && !OnXcb())
            ids.push_back(kApplicationId);
        return WalkAskingTitles(*this, std::move(ids));
    }

    std::vector<QString> Titles(std::span<const HWND> ids) override
    {
        const QList<QWindow*> windows = Listed();
        std::vector<QString> titles;
        titles.reserve(ids.size());
        for (HWND id : ids) {
            if (id == kApplicationId && qGuiApp && !OnXcb()) {
                titles.push_back(QCoreApplication::applicationName());
                continue;
            }
            const auto it = std::find_if(windows.begin(), windows.end(), [id](QWindow* w) { return IdOf(w) == id; });
            titles.push_back(it != windows.end() ? (*it)->title() : QString());
        }
        return titles;
    }

private:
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

    bool unlistedOnly_;
};

}  // namespace

HWND HandleOf(QWindow* window)
{
    if (!window)
        return 0;
    const HWND id = IdOf(window);
    return OnXcb() ? id : MakeHandle(HandleKind::Own, id);
}

std::unique_ptr<WindowSource> NewOwnWindowSource(bool unlistedOnly)
{
    return std::make_unique<OwnWindowsSource>(unlistedOnly);
}

}  // namespace platform
