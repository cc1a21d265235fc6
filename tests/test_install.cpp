// What cmake --install puts under the prefix: the program, its desktop entry and its
// icons, and nothing else. The entry passes desktop-file-validate and names the program,
// the icon and the window class that the installed program really shows.
#include "PrivateXServer.h"
#include "XcbClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const QString kId = QStringLiteral("io.github.uidemos.UiDemos");
const QString kEntry = QStringLiteral("usr/share/applications/io.github.uidemos.UiDemos.desktop");

// Lists as std::string, which the failure messages print readably.
std::vector<std::string> Strings(const QStringList& list)
{
    std::vector<std::string> strings;
    for (const QString& s : list)
        strings.push_back(s.toStdString());
    return strings;
}

// `cmake --install` of this build tree with the prefix /usr into a fresh DESTDIR.
class Installed : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        QProcess cmake;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), root_.path());
        cmake.setProcessEnvironment(env);
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(CMAKE_COMMAND),
                    {QStringLiteral("--install"), QStringLiteral(UIDEMOS_BUILD_DIR), QStringLiteral("--prefix"),
                     QStringLiteral("/usr")});
        ASSERT_TRUE(cmake.waitForFinished(60000)) << "cmake --install did not finish";
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
    }

    QString Path(const QString& relative) const { return root_.filePath(relative); }

    // Every file and link under the scratch root, relative to it, sorted.
    std::vector<std::string> Files() const
    {
        QStringList files;
        QDirIterator it(root_.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root_.path()).relativeFilePath(it.next());
        files.sort();
        return Strings(files);
    }

    // The keys of the entry's [Desktop Entry] group.
    QMap<QString, std::string> Entry() const
    {
        QFile file(Path(kEntry));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << kEntry.toStdString();
        QMap<QString, std::string> keys;
        QString group;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                group = line;
            else if (group == QLatin1String("[Desktop Entry]") && line.contains(QLatin1Char('='))
                     && !line.startsWith(QLatin1Char('#')))
                keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(),
                            line.section(QLatin1Char('='), 1).trimmed().toStdString());
        }
        return keys;
    }

    QTemporaryDir root_;
};

TEST_F(Installed, TheProgramItsDesktopEntryAndItsIconsAndNothingElse)
{
    QStringList expected
        = {QStringLiteral("usr/bin/uidemos"), kEntry, "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg"};
    for (int size : {16, 32, 48, 64, 128, 256})
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png";
    expected.sort();
    EXPECT_EQ(Files(), Strings(expected));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("usr/bin/uidemos"))).isExecutable());
}

TEST_F(Installed, EachIconIsOfTheSizeItsFolderNames)
{
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = Path(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png");
        SCOPED_TRACE(path.toStdString());
        QImageReader reader(path);
        EXPECT_EQ(reader.format().toStdString(), "png");
        EXPECT_EQ(reader.size(), QSize(size, size));
    }
    QFile svg(Path("usr/share/icons/hicolor/scalable/apps/" + kId + ".svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement()) << xml.errorString().toStdString();
    EXPECT_EQ(xml.name().toString().toStdString(), "svg");
}

TEST_F(Installed, DesktopEntryPassesDesktopFileValidate)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validate, {Path(kEntry)});
    ASSERT_TRUE(check.waitForFinished(30000));
    const QByteArray said = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(said.toStdString(), "") << "no warnings or hints";
}

TEST_F(Installed, DesktopEntryNamesTheInstalledProgramAndIcon)
{
    const QMap<QString, std::string> entry = Entry();
    const QString exec = QString::fromStdString(entry.value(QStringLiteral("Exec")));
    const QString icon = QString::fromStdString(entry.value(QStringLiteral("Icon")));
    // The program takes no command line, so the entry passes it nothing.
    EXPECT_EQ(exec.toStdString(), "uidemos");
    EXPECT_TRUE(QFileInfo(Path("usr/bin/" + exec)).isExecutable());
    // The icon and the entry carry one name, as the icon theme and AppStream look them up.
    EXPECT_EQ(icon, kId) << icon.toStdString();
    EXPECT_TRUE(QFile::exists(Path("usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")));
}

// The instance and class name of WM_CLASS on the window of process `pid` on `display`,
// once it shows one; empty when none appears within the time.
QStringList WindowClassOf(const std::string& display, qint64 pid, int timeoutMs)
{
    const XcbClient x(display.c_str());
    if (!x.Connected())
        return {};
    QStringList found;
    QElapsedTimer timer;
    timer.start();
    while (found.isEmpty() && timer.elapsed() < timeoutMs) {
        for (const xcb_window_t w : x.Children()) {
            const std::vector<std::uint32_t> owner = x.Cardinals(w, "_NET_WM_PID");
            if (!x.Viewable(w) || owner.size() != 1 || owner[0] != pid)
                continue;
            for (const QByteArray& part :
                 QByteArray::fromStdString(x.Property(w, "WM_CLASS", nullptr, "STRING")).split('\0'))
                if (!part.isEmpty())
                    found << QString::fromLatin1(part);
            if (!found.isEmpty())
                break;
        }
        if (found.isEmpty())
            QThread::msleep(20);
    }
    return found;
}

TEST_F(Installed, StartupWMClassIsTheClassOfTheInstalledProgramsWindow)
{
    PrivateXServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"1024x768"}, error)) << error;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.Display()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Path(QStringLiteral("usr/bin/uidemos")), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    const QStringList wmClass = WindowClassOf(server.Display(), program.processId(), 15000);
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_EQ(wmClass.size(), 2) << "no window with WM_CLASS on " << server.Display();
    // Desktops match the entry against the class name, some also against the instance.
    const std::string startupClass = Entry().value(QStringLiteral("StartupWMClass"));
    EXPECT_EQ(wmClass[1].toStdString(), startupClass);
    EXPECT_EQ(wmClass[0].toStdString(), startupClass);
}

}  // namespace
