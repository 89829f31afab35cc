// The real program on an X server with a window manager, logind mocked on a private bus.
#include "MockLogind.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace {

using nembra::test::MockLogind;
using nembra::test::VirtualDisplay;

// Polls every 50 ms until the condition holds or the time is up. The condition is tested before
// the deadline, so it runs at least once, and it runs again on each round, which matters when it
// has side effects such as a key press.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A window's place and size in X server pixels, so the scale factor is already contained in them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// At both scale factors: the indicator and its buttons grow with it.
class SleepEndToEnd : public ::testing::TestWithParam<int> {
protected:
    int scale() const { return GetParam(); }

    void SetUp() override
    {
        // Fatal, because without a display and a bus the program would have nothing to run
        // against.
        ASSERT_FALSE(display.name().isEmpty());
        ASSERT_FALSE(logind.address().isEmpty()) << logind.failure().toStdString();
        // The program and its libraries from a copy of their folder: the logs go beside it.
        bin = home.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        for (const QString& f : QDir(QStringLiteral(NEMBRA_BIN)).entryList({QStringLiteral("nembra"), QStringLiteral("lib*.so")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(QStringLiteral(NEMBRA_BIN "/") + f, bin + u'/' + f));
        // The copy has to be executable by its owner for program.start to work.
        QFile::setPermissions(bin + QStringLiteral("/nembra"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString config = home.filePath(QStringLiteral(".config"));
        QDir().mkpath(config);
        QFile store(config + QStringLiteral("/Sorvel Components.ini"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        // Only the installed version is stored. The hotkey settings keep their defaults, on which
        // the sleep key test relies.
        store.write("[Installed Version]\nNembra_2=2.00.0001\n");
        // Closing flushes the text to disk before the program starts and reads it.
        store.close();
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // The XDG runtime directory must be accessible to its owner alone.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Starts empty and not from the test's own environment, so the developer's session,
        // display and settings cannot leak in. A variable the program needs has to be added here.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("DISPLAY"), display.name());
        // Points the system bus at the mock; sleep requests are recorded there and do not reach
        // the machine's own logind.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.address());
        env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale()));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const char* keep : {"UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(keep))
                env.insert(QLatin1String(keep), qEnvironmentVariable(keep));
        // Qt on X: xkbcommon-x11 hands strndup a buffer without a terminating NUL, which is legal
        // but trips the sanitizer's strict string check.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            env.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":strict_string_checks=0"));
        program.setProcessEnvironment(env);
        // The program's output goes straight to the test's output, so its messages can be read
        // next to a failure.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(bin + QStringLiteral("/nembra"), {});
        // Tells only that the process runs, not that its window is up; the tests therefore begin
        // by waiting for the indicator.
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    void TearDown() override
    {
        // Still running here means that the test stopped before its orderly end, so the process is
        // killed without a chance to save anything.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // The indicator: the program's visible window one strip (22 px, scaled) high.
    bool findIndicator(Geometry& g) const
    {
        const QStringList ids = display.output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                           QStringLiteral("--class"), QStringLiteral("nembra")})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QString shell = display.output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            Geometry found;
            // With --shell, xdotool prints one NAME=value pair a line; names other than these four
            // are ignored.
            for (const QString& line : shell.split(u'\n')) {
                const QString value = line.section(u'=', 1);
                if (line.startsWith(QLatin1String("X=")))
                    found.x = value.toInt();
                else if (line.startsWith(QLatin1String("Y=")))
                    found.y = value.toInt();
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    found.width = value.toInt();
                else if (line.startsWith(QLatin1String("HEIGHT=")))
                    found.height = value.toInt();
            }
            // The height tells the indicator from the program's other windows: 22 at scale 1, 44
            // at scale 2. Without a match g is left as it was.
            if (found.height == 22 * scale()) {
                g = found;
                return true;
            }
        }
        return false;
    }

    QStringList savedLog() const
    {
        // Exactly one saved log is expected. With none or several the result is empty, and the
        // checks on its lines then fail.
        const QStringList logs = QDir(bin).entryList({QStringLiteral("AutoSaved_*.log")}, QDir::Files);
        if (logs.size() != 1)
            return {};
        QFile f(bin + u'/' + logs.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")) : QStringList{};
    }

    // Members are destroyed in reverse order: the program goes first, then its folder, the bus and
    // the display it was using.
    VirtualDisplay display{true};
    MockLogind logind;
    QTemporaryDir home;
    QString bin;
    QProcess program;
};

// Looks for a User line by its start and its end, so whatever stands between them, such as the
// time, does not matter.
bool Logged(const QStringList& log, const QString& tail)
{
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("User\t")) && line.endsWith(tail))
            return true;
    return false;
}

TEST_P(SleepEndToEnd, StandbyButtonSleepsThroughLogindAndLogsTrueAfterTheResume)
{
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return findIndicator(g); }));
    // The tool buttons sit at the right end: standby, hibernate, close, 16 px each, 1 px apart.
    const int x = g.x + g.width - (6 + 16 + 1 + 16 + 1 + 8) * scale();
    // Both coordinates aim at the middle of the standby button. At scale 1 that is 6 + 16 + 1 + 16
    // + 1 + 8 = 48 px left of the right edge and 3 + 8 = 11 px below the top; at scale 2 it is 96
    // and 22.
    const int y = g.y + (3 + 8) * scale();
    ASSERT_TRUE(display.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                         QStringLiteral("click"), QStringLiteral("1")}));
    // The request has to reach the mock before the sleep signals are sent, or the program might
    // not be waiting for them yet.
    ASSERT_TRUE(WaitFor([&] { return logind.calls(QStringLiteral("Suspend")).size() == 1; }));
    // The argument is logind's interactive flag: no password dialog may be asked for.
    EXPECT_EQ(logind.calls(QStringLiteral("Suspend")).first(), QVariantList{false});
    EXPECT_TRUE(logind.calls(QStringLiteral("Hibernate")).isEmpty());

    // The machine "sleeps" and wakes: the command returns only now.
    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    ASSERT_TRUE(logind.emitPrepareForSleep(false));

    // The program is alive and answers again; an orderly end saves the log.
    Geometry again;
    ASSERT_TRUE(WaitFor([&] { return findIndicator(again); }));
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    // Read only after the process has ended, because the log is saved on the way out.
    const QStringList log = savedLog();
    EXPECT_TRUE(Logged(log, QStringLiteral("frmMain: (mnuStandby_Click) True"))) << log.join(u'\n').toStdString();
    // The exit released the hook library the start-up had loaded.
    EXPECT_TRUE(log.filter(QStringLiteral("(UninstallKeyhook) Keyhook procedure process counter: 1")).size() == 1);
}

TEST_P(SleepEndToEnd, HookLibraryInTheProgramHibernatesOnTheSleepKey)
{
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return findIndicator(g); }));
    // Slot 0's default is hibernation; the library grabs on its own thread, so press until it acts.
    ASSERT_TRUE(WaitFor([&] {
        // Each round presses the key and gives the program 300 ms to act before the next press;
        // the outer wait ends the attempts after about 20 seconds.
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("XF86Sleep")});
        return WaitFor([&] { return !logind.calls(QStringLiteral("Hibernate")).isEmpty(); }, 300);
    }));
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).first(), QVariantList{false});
    ::kill(pid_t(program.processId()), SIGTERM);
    // This test announces no resume, so the program has to end in order on SIGTERM without one.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scale, SleepEndToEnd, ::testing::Values(1, 2), [](const auto& info) { return "x" + std::to_string(info.param); });

} // namespace
