#pragma once
// This test program again, as a child process with an environment of the test's choosing
// (another display, or none), running one of its own disabled tests.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ChildRun
{
    int exitCode = -1;
    QString output;
};

inline ChildRun RunChild(const QString& test, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    ChildRun run;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = "did not finish: " + child.readAll();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

inline void ExpectChildPassed(const ChildRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}
