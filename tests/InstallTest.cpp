// What cmake --install puts under the prefix: the program, its desktop entry, icons,
// AppStream metainfo, manual page, copyright and changelog, and nothing else. The entry
// and the metainfo pass their validators and name the program, the icon and the window
// class that the installed program really shows; the source package holds the sources
// only.
#include "support/PrivateXServer.h"
#include "support/XcbClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kId = QStringLiteral("io.github.uidemos.UiDemos");
const QString kEntry = QStringLiteral("usr/share/applications/io.github.uidemos.UiDemos.desktop");
const QString kMetainfo = QStringLiteral("usr/share/metainfo/io.github.uidemos.UiDemos.metainfo.xml");
const QString kDoc = QStringLiteral("usr/share/doc/uidemos/");
const QString kManPage = QStringLiteral("usr/share/man/man1/uidemos.1.gz");

struct Finished
{
    int status = -1;
    std::string output, errors;  // standard output and standard error
};

// Runs `program` with `args` to its end; status -1 when it did not start or finish.
Finished RunProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, "", "did not finish: " + (program + ' ' + args.join(' ')).toStdString()};
    }
    Finished run;
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), root_.path());
        const Finished cmake = RunProgram(QStringLiteral(CMAKE_COMMAND),
                                          {QStringLiteral("--install"), QStringLiteral(UIDEMOS_BUILD_DIR),
                                           QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                          env);
        ASSERT_EQ(cmake.status, 0) << cmake.output << cmake.errors;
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

TEST_F(Installed, TheProgramItsDesktopFilesItsDocumentsAndNothingElse)
{
    QStringList expected = {QStringLiteral("usr/bin/uidemos"),
                            kEntry,
                            kMetainfo,
                            kManPage,
                            kDoc + "copyright",
                            kDoc + "changelog.gz",
                            "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg"};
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
    const Finished check = RunProgram(validate, {Path(kEntry)});
    EXPECT_EQ(check.status, 0) << check.output << check.errors;
    EXPECT_EQ(check.output + check.errors, "") << "no warnings or hints";
}

TEST_F(Installed, DesktopEntryNamesTheInstalledProgramAndIcon)
{
    const QMap<QString, std::string> entry = Entry();
    const QString exec = QString::fromStdString(entry.value(QStringLiteral("Exec")));
    const QString icon = QString::fromStdString(entry.value(QStringLiteral("Icon")));
    // The program takes no command line, so the entry passes it nothing; it names the
    // program by its path under the prefix, as KWin needs it to grant the interfaces below.
    EXPECT_EQ(exec.toStdString(), "/usr/bin/uidemos");
    EXPECT_TRUE(QFileInfo(Path(exec.mid(1))).isExecutable());
    EXPECT_EQ(entry.value(QStringLiteral("X-KDE-Wayland-Interfaces")), "org_kde_plasma_window_management");
    // The icon and the entry carry one name, as the icon theme and AppStream look them up.
    EXPECT_EQ(icon, kId) << icon.toStdString();
    EXPECT_TRUE(QFile::exists(Path("usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")));
}

TEST_F(Installed, MetainfoPassesAppstreamcliValidate)
{
    const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstreamcli.isEmpty())
        GTEST_SKIP() << "appstreamcli is not installed (Debian package appstream)";
    // The file alone, and the installed tree, where its launchable must name an installed
    // desktop entry.
    for (const QStringList& args :
         {QStringList {"validate", "--no-net", "--no-color", "--pedantic", Path(kMetainfo)},
          QStringList {"validate-tree", "--no-net", "--no-color", "--pedantic", root_.path()}}) {
        SCOPED_TRACE(args.first().toStdString());
        const Finished run = RunProgram(appstreamcli, args);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        // Only pedantic notes (P:) may remain: that the id has capitals, which it shares
        // with the desktop entry and the icons.
        const QRegularExpression issue(QStringLiteral("^\\s*[EWI]: "), QRegularExpression::MultilineOption);
        EXPECT_FALSE(issue.match(QString::fromStdString(run.output + run.errors)).hasMatch())
            << run.output << run.errors;
    }
}

// Each element's first occurrence in the metainfo: its attributes, and the text of the
// few plain elements that the test reads.
struct Element
{
    std::string text;
    QMap<QString, std::string> attributes;
};

std::map<std::string, Element> FirstElements(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::map<std::string, Element> first;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const std::string name = xml.name().toString().toStdString();
        Element element;
        for (const QXmlStreamAttribute& a : xml.attributes())
            element.attributes.insert(a.name().toString(), a.value().toString().toStdString());
        if (name == "id" || name == "launchable" || name == "binary" || name == "name" || name == "summary")
            element.text = xml.readElementText().trimmed().toStdString();
        first.emplace(name, element);
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return first;
}

std::string Decompressed(const QString& path)
{
    const Finished gzip = RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    EXPECT_EQ(gzip.status, 0) << path.toStdString() << ": " << gzip.errors;
    return gzip.output;
}

TEST_F(Installed, MetainfoChangelogAndManualPageNameThisRelease)
{
    const std::map<std::string, Element> metainfo = FirstElements(Path(kMetainfo));
    ASSERT_TRUE(metainfo.count("component") && metainfo.count("release") && metainfo.count("launchable"));
    EXPECT_EQ(metainfo.at("component").attributes.value(QStringLiteral("type")), "desktop-application");
    EXPECT_EQ(metainfo.at("id").text, kId.toStdString());
    // The launchable and the binary are what the package installs.
    const QString launchable = QString::fromStdString(metainfo.at("launchable").text);
    EXPECT_EQ(metainfo.at("launchable").attributes.value(QStringLiteral("type")), "desktop-id");
    EXPECT_EQ(Path("usr/share/applications/" + launchable), Path(kEntry));
    ASSERT_TRUE(metainfo.count("binary"));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("usr/bin/") + QString::fromStdString(metainfo.at("binary").text)))
                    .isExecutable());
    for (const char* name : {"name", "summary", "description", "image", "content_rating"})
        EXPECT_TRUE(metainfo.count(name)) << name;

    // The newest release is the one being built, in the metainfo, the Debian changelog and
    // the manual page alike, and the metainfo and the changelog date it the same.
    const std::string version = UIDEMOS_VERSION;
    EXPECT_EQ(metainfo.at("release").attributes.value(QStringLiteral("version")), version);
    const QString changelog = QString::fromStdString(Decompressed(Path(kDoc + "changelog.gz")));
    EXPECT_EQ(changelog.section(QLatin1Char('\n'), 0, 0).toStdString(),
              "uidemos (" + version + ") unstable; urgency=medium");
    const QRegularExpressionMatch trailer
        = QRegularExpression(QStringLiteral("^ -- [^<]+<[^>]+>  (.+)$"), QRegularExpression::MultilineOption)
              .match(changelog);
    ASSERT_TRUE(trailer.hasMatch()) << changelog.toStdString();
    const QDateTime date = QDateTime::fromString(trailer.captured(1), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << trailer.captured(1).toStdString();
    EXPECT_EQ(metainfo.at("release").attributes.value(QStringLiteral("date")),
              date.date().toString(Qt::ISODate).toStdString());
    const std::string page = Decompressed(Path(kManPage));
    EXPECT_EQ(page.substr(0, page.find('\n')),
              ".TH UIDEMOS 1 " + date.date().toString(Qt::ISODate).toStdString() + " \"uidemos " + version
                  + "\" \"User Commands\"");
}

TEST_F(Installed, ManualPageShowsWithoutWarnings)
{
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        GTEST_SKIP() << "man is not installed (Debian package man-db)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // As lintian checks it: groff's warnings on the standard error.
    const Finished check = RunProgram(man, {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", Path(kManPage)}, env);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.errors, "");
    const Finished shown = RunProgram(man, {"-l", "-P", "cat", Path(kManPage)}, env);
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_THAT(shown.output, testing::HasSubstr("uidemos - four user-interface techniques"));
    EXPECT_THAT(shown.output, testing::HasSubstr("--version"));
}

// The LICENSE of the sources: the holder named on its "Copyright (c)" line, and the
// licence's text after it.
std::pair<std::string, std::string> Licence()
{
    const QString text = QString::fromUtf8(ReadFile(QStringLiteral(UIDEMOS_SOURCE_DIR "/LICENSE")));
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$"),
                             QRegularExpression::DotMatchesEverythingOption)
              .match(text);
    EXPECT_TRUE(m.hasMatch()) << "LICENSE: no \"Copyright (c)\" line followed by the licence";
    return {m.captured(1).toStdString(), m.captured(2).toStdString()};
}

TEST_F(Installed, CopyrightIsMachineReadableAndHoldsTheLicence)
{
    // Paragraphs of fields, separated by empty lines; a field's further lines are indented,
    // and an empty line of its text is " .".
    std::vector<QMap<QString, QStringList>> paragraphs(1);
    QString field;
    for (const QString& line : QString::fromUtf8(ReadFile(Path(kDoc + "copyright"))).split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            if (!paragraphs.back().isEmpty())
                paragraphs.emplace_back();
        } else if (line.startsWith(QLatin1Char(' '))) {
            ASSERT_FALSE(field.isEmpty()) << "an indented line before any field";
            paragraphs.back()[field] << (line == QLatin1String(" .") ? QString() : line.mid(1));
        } else {
            ASSERT_TRUE(line.contains(QStringLiteral(": "))) << "not a field: " << line.toStdString();
            field = line.section(QStringLiteral(": "), 0, 0);
            paragraphs.back()[field] << line.section(QStringLiteral(": "), 1);
        }
    }
    if (paragraphs.back().isEmpty())
        paragraphs.pop_back();
    // The header, the program's own files and their licence, then the files vendored from
    // elsewhere, each under a licence of its own paragraph.
    ASSERT_GE(paragraphs.size(), 3U);
    EXPECT_EQ(paragraphs[0].value(QStringLiteral("Format")),
              QStringList {QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")});
    EXPECT_EQ(paragraphs[0].value(QStringLiteral("Upstream-Name")), QStringList {QStringLiteral("uidemos")});

    const auto [holder, licence] = Licence();
    EXPECT_EQ(Strings(paragraphs[1].value(QStringLiteral("Files"))), std::vector<std::string> {"*"});
    EXPECT_EQ(Strings(paragraphs[1].value(QStringLiteral("Copyright"))), std::vector<std::string> {holder});
    // Debian's name for the MIT licence.
    EXPECT_EQ(Strings(paragraphs[1].value(QStringLiteral("License"))), std::vector<std::string> {"Expat"});
    const QStringList text = paragraphs[2].value(QStringLiteral("License"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.first().toStdString(), "Expat");
    EXPECT_EQ(text.mid(1).join(QLatin1Char('\n')).toStdString(), licence);

    // The rest: a paragraph for each vendored protocol file, naming its holder and its
    // licence, and the text of each such licence once, in a paragraph of its own.
    std::set<std::string> named, texts, vendored;
    for (const QFileInfo& xml :
         QDir(QStringLiteral(UIDEMOS_SOURCE_DIR "/platform/protocols")).entryInfoList({QStringLiteral("*.xml")}))
        vendored.insert("platform/protocols/" + xml.fileName().toStdString());
    std::set<std::string> covered;
    for (std::size_t i = 3; i < paragraphs.size(); ++i) {
        const QStringList license = paragraphs[i].value(QStringLiteral("License"));
        ASSERT_FALSE(license.isEmpty()) << "paragraph " << i << " has no License";
        if (paragraphs[i].contains(QStringLiteral("Files"))) {
            const std::vector<std::string> files = Strings(paragraphs[i].value(QStringLiteral("Files")));
            ASSERT_EQ(files.size(), 1U) << "paragraph " << i;
            EXPECT_TRUE(vendored.count(files.front())) << files.front() << " is no vendored file";
            EXPECT_TRUE(covered.insert(files.front()).second) << files.front() << " twice";
            EXPECT_FALSE(paragraphs[i].value(QStringLiteral("Copyright")).isEmpty()) << files.front();
            EXPECT_EQ(license.size(), 1) << files.front() << ": its licence's text goes in a paragraph of its own";
            named.insert(license.first().toStdString());
        } else {
            EXPECT_GT(license.size(), 1) << license.first().toStdString() << " without its text";
            EXPECT_TRUE(texts.insert(license.first().toStdString()).second)
                << license.first().toStdString() << " twice";
        }
    }
    EXPECT_EQ(covered, vendored);
    EXPECT_EQ(named, texts);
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
        for (const xcb_window_t w : x.WindowsOf(static_cast<std::uint32_t>(pid))) {
            if (!x.Viewable(w))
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

// The installed program shown on an X server of the test's own.
class InstalledOnXvfb : public Installed
{ };

TEST_F(InstalledOnXvfb, StartupWMClassIsTheClassOfTheInstalledProgramsWindow)
{
    if (!PrivateXServer::Installed())
        GTEST_SKIP() << "no X server: Xvfb is not installed (Debian package xvfb)";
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

// cpack's source package, made from a source tree that holds this build folder, the
// repository and perhaps more build folders.
TEST(SourcePackage, HoldsTheSourcesAndNoBuildFolder)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const Finished cpack
        = RunProgram(QStringLiteral(CPACK_COMMAND),
                     {QStringLiteral("--config"), QStringLiteral(UIDEMOS_BUILD_DIR "/CPackSourceConfig.cmake"),
                      QStringLiteral("-B"), out.path()});
    ASSERT_EQ(cpack.status, 0) << cpack.output << cpack.errors;
    const QString top = QStringLiteral("uidemos-" UIDEMOS_VERSION "/");
    const Finished tar = RunProgram(QStringLiteral("tar"),
                                    {QStringLiteral("-tzf"), out.filePath("uidemos-" UIDEMOS_VERSION ".tar.gz")});
    ASSERT_EQ(tar.status, 0) << tar.errors;

    const QString build = QDir(QStringLiteral(UIDEMOS_SOURCE_DIR)).relativeFilePath(QStringLiteral(UIDEMOS_BUILD_DIR));
    QStringList files, stray;
    for (const QString& entry : QString::fromStdString(tar.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        ASSERT_TRUE(entry.startsWith(top)) << entry.toStdString();
        const QString file = entry.mid(top.size());
        files << file;
        const QString first = file.section(QLatin1Char('/'), 0, 0);
        if (first.startsWith(QLatin1String("build")) || first == QLatin1String(".git") || first == QLatin1String("out")
            || first == QLatin1String("test-artifacts")
            || (!build.startsWith(QLatin1String("..")) && file.startsWith(build + '/')))
            stray << file;
    }
    EXPECT_EQ(Strings(stray), std::vector<std::string> {});
    for (const char* file : {"CMakeLists.txt", "LICENSE", "README.md", "app/main.cpp", "tests/CMakeLists.txt",
                             "data/io.github.uidemos.UiDemos.metainfo.xml", "data/changelog", "scripts/check-deb"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(file))) << file;
}

}  // namespace
