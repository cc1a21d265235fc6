#pragma once
// The program's connection to the window system: which display it shows on, Qt's start
// with its messages held back until it runs, and the end of the program, in one line on
// standard error, when the X server or the main window goes away under it.

#include "platform/CommandLine.h"

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

namespace platform {

// Picks the platform plugins to try as ChoosePlatform (PlatformChoice.h) does, and tells in
// one line when there is no display at all, then returns false.
bool ChooseDisplay(const CommandLine& line);

// Qt names the class of each window (WM_CLASS) after RESOURCE_NAME or else argv[0], both as
// long as the caller likes; a longer name is cut, between two characters of UTF-8.
void BoundResourceName(const char* argv0);

// Starts Qt by calling `start`. While Qt starts, its messages are held back: when it cannot
// start it writes a page of diagnostics and aborts, and one line says all a user needs, and
// the program ends with status 1. Once it runs, the held messages go out as usual. Returns
// false, after one line that says why, when the display cannot show the window.
bool StartDisplay(const std::function<void()>& start);

// From now on, a lost connection to the X server ends the program with status 1 after one
// line, also while Qt's event loop does not run.
void WatchDisplayConnection();
// The program shuts the connection itself now; its end is no loss.
void StopWatchingDisplay();

// From now on, Qt's messages for which `held` is true do not reach standard error: the
// program has said in its own words what they would say, once.
void HoldBackQtMessages(std::function<bool(const QString& message)> held);

// While it lives, ends the program with status 1 after one line when another client
// destroys `window`, the main window: the program would live on without one.
class MainWindowWatch final : public QAbstractNativeEventFilter
{
public:
    explicit MainWindowWatch(const QWidget& window);
    ~MainWindowWatch() override;
    MainWindowWatch(const MainWindowWatch&) = delete;
    MainWindowWatch& operator=(const MainWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    const QWidget& window_;
};

}  // namespace platform
