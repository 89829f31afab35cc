#include "InstalledProgram.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

using nembra::test::InstalledProgram;
using nembra::test::ReadText;
using nembra::test::WaitFor;

// Ends a program whose error box waits for OK: the first request starts the exit (or reaches
// the open box), a later one ends the report.
int TerminateThroughTheErrorBox(InstalledProgram& app)
{
    const pid_t pid = pid_t(app.process.processId());
    EXPECT_TRUE(WaitFor([&] {
        ::kill(pid, SIGTERM);
        return app.process.waitForFinished(200);
    }, 20000));
    return app.process.exitCode();
}

TEST(EndToEnd, SigtermStoresEveryDefaultAndSavesTheLog)
{
    InstalledProgram app;
    app.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0);

    const QString store = ReadText(app.store());
    const char* expected[] = {
        "[Installed Version]\nNembra_2=",
        "[Nembra_2\\General]\n", "ShowTrayIcon=True\n", "EnableDebugInterface=False\n", "UseSSTP=True\n",
        "SendToAllServer=True\n", "TryDirectSSTP=True\n",
        "[Nembra_2\\Indicator]\n", "Position=0\n", "ShowTopMost=True\n", "DrawLayered=True\n", "LayerAlpha=75\n",
        "ShowLongRunInfo=True\n",
        "[Nembra_2\\Profile]\n", "Name(0)=設定.0\n", "MinFreq(0)=0\n", "MaxFreq(0)=0\n", "ProfileSetting_AC=1\n",
        "ProfileSetting_DC=2\n", "UseDefault_AC=True\n", "UseDefault_DC=True\n",
        "[Nembra_2\\Hotkeys]\n", "UseHotkeys=True\n",
    };
    for (const char* e : expected)
        EXPECT_TRUE(store.contains(QString::fromUtf8(e))) << e << "\n--- store:\n" << store.toStdString();
    for (int slot = 0; slot < 4; ++slot) {
        const QString keys = QStringLiteral("KeyMode(%1)=%2\nAppPath(%1)=\nAppOptions(%1)=\nAppMode(%1)=5\n").arg(slot).arg(slot == 0 ? 2 : 0);
        EXPECT_TRUE(store.contains(keys)) << keys.toStdString();
    }

    const QStringList lines = app.logLines(QStringLiteral("AutoSaved_"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Application\t")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\tmdlCommon: (OnExitProc) Operation completed.")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("mdlCommon: (Main) Operation started.")));
    EXPECT_TRUE(lines.filter(QStringLiteral("Target: ")).value(0).contains(QStringLiteral("Linux")));
    EXPECT_TRUE(app.logs(QStringLiteral("CORE_")).isEmpty());
}

// Nothing at start needs a bus: the notices connect on the first notice and the critical action
// asks logind when it is first needed, and the tray looks for a watcher only where a session bus
// is named. A bus costs a thread and the memory of the D-Bus code it runs.
TEST(EndToEnd, AnIdleRunOpensNoBus)
{
    InstalledProgram app;
    app.start();
    const QString proc = QStringLiteral("/proc/%1/").arg(app.process.processId());
    QThread::msleep(1500); // a few ticks, the read-ahead of the power reading among them
    QStringList threads;
    for (const QString& task : QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << ReadText(proc + QStringLiteral("task/") + task + QStringLiteral("/comm")).trimmed();
    EXPECT_FALSE(threads.contains(QStringLiteral("QDBusConnection"))) << threads.join(u' ').toStdString();
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

TEST(EndToEnd, InterruptAndHangupEndInOrderToo)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        InstalledProgram app;
        app.start();
        EXPECT_EQ(app.terminate(signal), 0) << signal;
        EXPECT_TRUE(ReadText(app.store()).contains(QStringLiteral("UseHotkeys=True"))) << signal;
        EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1) << signal;
    }
}

TEST(EndToEnd, SecondStartLeavesTheFirstAlone)
{
    InstalledProgram app;
    app.start();
    QProcess second;
    second.setProcessEnvironment(app.process.processEnvironment());
    second.start(app.bin + QStringLiteral("/nembra"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.process.state(), QProcess::Running);
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1);
}

TEST(EndToEnd, BadStoreValueEndsThroughTheErrorHandlerAndKeepsTheStore)
{
    InstalledProgram app;
    const QByteArray original = "[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\General]\nShowTrayIcon=yes\n; mine\n";
    app.writeStore(original);
    app.start();
    // The error box is open and waits for OK; a SIGTERM now must not save the settings.
    EXPECT_EQ(app.terminate(), 1);
    QFile f(app.store());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_TRUE(app.logLines(QStringLiteral("CORE_")).join(u'\n').contains(QStringLiteral("Detected Critical error; [mdlCommon/LoadEnv] 13: ")));
    EXPECT_TRUE(app.logs(QStringLiteral("AutoSaved_")).isEmpty());
}

// An end asked for from outside (a signal, the session ending) whose save fails: nobody may be there
// to answer a box, so the error goes to the log and standard error, the exit code is 1 and the old
// store stays as it was.
enum class SaveFault { FullDisk, ReadOnlyFolder, LockHeld };

const char* SaveFaultName(SaveFault fault)
{
    switch (fault) {
    case SaveFault::FullDisk: return "FullDisk";
    case SaveFault::ReadOnlyFolder: return "ReadOnlyFolder";
    case SaveFault::LockHeld: return "LockHeld";
    }
    return "";
}
void PrintTo(SaveFault fault, std::ostream* os) { *os << SaveFaultName(fault); }

class FailedSaveAtASignal : public testing::TestWithParam<SaveFault> {};

TEST_P(FailedSaveAtASignal, EndsWithCodeOneNoBoxAndTheStoreKept)
{
    nembra::test::SmallDisk disk;
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    InstalledProgram app;
    ASSERT_TRUE(QFile::link(disk.path(), app.home.path() + QStringLiteral("/.config")));
    const QByteArray original = "[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\General]\nShowTrayIcon=True\n";
    app.writeStore(original);
    QFile lockFile(disk.path() + QStringLiteral("/.Sorvel Components.ini.lock"));
    switch (GetParam()) {
    case SaveFault::FullDisk: disk.fill(); break;
    case SaveFault::ReadOnlyFolder: ASSERT_TRUE(disk.makeReadOnly()); break;
    case SaveFault::LockHeld:
        ASSERT_TRUE(lockFile.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
        break;
    }
    app.process.setProcessChannelMode(QProcess::SeparateChannels);
    app.start();
    // One request, and the end comes by itself: a box would hold it (offscreen, nobody answers).
    EXPECT_EQ(app.terminate(SIGTERM), 1);
    const QString told = QString::fromUtf8(app.process.readAllStandardError());
    EXPECT_TRUE(told.contains(QStringLiteral("[mdlCommon/SaveEnv] "))) << told.toStdString();
    QFile f(app.store());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    const QString core = app.logLines(QStringLiteral("CORE_")).join(u'\n');
    EXPECT_TRUE(core.contains(QStringLiteral("Detected Critical error; [mdlCommon/SaveEnv] "))) << core.toStdString();
    EXPECT_TRUE(app.logs(QStringLiteral("AutoSaved_")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FailedSaveAtASignal,
                         testing::Values(SaveFault::FullDisk, SaveFault::ReadOnlyFolder, SaveFault::LockHeld),
                         [](const testing::TestParamInfo<SaveFault>& info) -> std::string {
                             return SaveFaultName(info.param);
                         });

// A launcher whose log pipe has closed: the first line the program writes to standard error must
// not end it, and the end still saves.
TEST(EndToEnd, ClosedStandardErrorPipeNeitherEndsItNorLosesTheSave)
{
    InstalledProgram app;
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    app.process.setChildProcessModifier([fd = pipe[1]] { ::dup2(fd, STDERR_FILENO); });
    // Qt's own debug lines: hundreds of writes to standard error from the first moment on.
    app.extraEnvironment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*.debug=true"));
    app.start();
    ::close(pipe[1]);
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(ReadText(app.store()).contains(QStringLiteral("UseHotkeys=True")));
    EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1);
}

TEST(EndToEnd, StoreThatIsAFifoNeitherBlocksNorIsReplaced)
{
    InstalledProgram app;
    QDir().mkpath(app.home.path() + QStringLiteral("/.config"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(app.store()).constData(), 0600), 0);
    app.start();
    EXPECT_EQ(TerminateThroughTheErrorBox(app), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(app.store()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const QString core = app.logLines(QStringLiteral("CORE_")).join(u'\n');
    EXPECT_TRUE(core.contains(QStringLiteral("Detected Critical error; [mdlCommon/LoadEnv] 75: "))) << core.toStdString();
    EXPECT_TRUE(core.contains(QStringLiteral("not a regular file")));
}

} // namespace
