// The program's own windows as a window source (platform/OwnWindowSource.h), and as
// GetWindow lists them where there is no X server: in a child process on Qt's offscreen platform.
#include "platform/OwnWindowSource.h"
#include "platform/WindowSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QWidget>
#include <QWindow>

#include "support/ChildRun.h"
#include "support/Printing.h"
#include "support/TitleWalk.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;

using ::PrintTo;

// The program's own windows, as listed where there is no X server.
TEST(OwnWindows, ListsCreatedWindowsNewestFirst)
{
    QWindow first;
    first.setTitle("own first");
    first.create();
    QWindow untitled;
    untitled.create();
    QWindow second;
    second.setTitle(QString::fromUtf8("中文"));
    second.create();
    QWindow never;  // no platform window, so nothing to list
    never.setTitle("own never");

    const auto source = platform::NewOwnWindowSource();
    platform::ScopedWindowSource use(*source);
    std::vector<std::string> ours;
    for (const std::string& t : Texts(Walk(static_cast<HWND>(first.winId()))))
        if (t == "own first" || t == kZhongWen || t == "own never")
            ours.push_back(t);
    EXPECT_THAT(ours, ElementsAre(kZhongWen, "own first"));
}

TEST(WithoutAnXServer, ListsTheProgramsOwnWindows)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    ExpectChildPassed(RunChild("InChild.DISABLED_OwnWindowsWithoutAnXServer", env));
}

TEST(InChild, DISABLED_OwnWindowsWithoutAnXServer)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    QWidget shown;
    shown.setWindowTitle(QString::fromUtf8("中文汉字"));
    shown.show();
    QWidget hidden;
    hidden.setWindowTitle("hidden one");
    hidden.winId();
    shown.winId();
    const auto texts = Texts(Walk(platform::HandleOf(shown.windowHandle())));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kZhongWenHanZi), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "hidden one"), 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), QCoreApplication::applicationName().toStdString())
        << "the application's own window, last, as on X";
}

}  // namespace
