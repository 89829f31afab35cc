/*
 * Installs the built program into a temporary home, runs it there as a child process and gives
 * tests its exit code and logs. The constructor lays out the directories and copies the files,
 * start() prepares the store and a closed environment and waits for the instance socket, and
 * terminate() signals the process and waits for its end. The logs are read from the directory of
 * the copied program.
 */
#include "InstalledProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace nembra::test {

// The condition is tested before the deadline, so one that already holds succeeds even with 0 ms.
// The wait sleeps without running an event loop, so the condition must not depend on Qt events of
// this thread.
bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A file that cannot be opened reads as an empty one.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

InstalledProgram::InstalledProgram()
{
    bin = home.path() + QStringLiteral("/bin");
    runtime = home.path() + QStringLiteral("/run");
    program = bin + QStringLiteral("/nembra");
    QDir().mkpath(bin);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(QStringLiteral(NEMBRA_PROGRAM), program);
    QFile::copy(QStringLiteral(NEMBRA_LIBRARY), bin + QStringLiteral("/libnembra.so"));
    // The program's output shows in the test's; a test that reads it chooses separate channels.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
}

QByteArray InstalledProgram::installedVersionStore()
{
    return QByteArrayLiteral("[Installed Version]\nNembra_2=" NEMBRA_INSTALLED_VERSION "\n");
}


InstalledProgram::~InstalledProgram()
{
    if (process.state() != QProcess::NotRunning) {
        // A test that stopped early leaves its process running; it has to end before the temporary
        // home is removed.
        process.kill();
        process.waitForFinished(5000);
    }
}

void InstalledProgram::writeStore(const QByteArray& text) const
{
    QDir().mkpath(QFileInfo(store()).path());
    QFile f(store());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void InstalledProgram::start(const QString& launcher, const QStringList& arguments)
{
    // Whatever a test put at the store's place (a file, a FIFO, a link) stays as it is.
    const QFileInfo placed(store());
    // exists() follows links, so a link to a missing target needs the second check.
    if (!emptyStore_ && !placed.exists() && !placed.isSymLink())
        writeStore(installedVersionStore());
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    // Inserted last, so a test can override the settings above; nothing else is inherited from the
    // test's own environment.
    env.insert(extraEnvironment);
    process.setProcessEnvironment(env);
    // A socket a killed run left would pass for the new run's before that one handles signals.
    if (process.state() == QProcess::NotRunning)
        QFile::remove(runtime + QStringLiteral("/nembra.sock"));
    process.start(launcher.isEmpty() ? program : launcher, arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
    // The instance socket appears once the program listens for signals.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(runtime + QStringLiteral("/nembra.sock")); }, 20000));
}

int InstalledProgram::terminate(int signal)
{
    ::kill(pid_t(process.processId()), signal);
    EXPECT_TRUE(process.waitForFinished(20000));
    return process.exitCode();
}

QStringList InstalledProgram::logs(const QString& prefix) const
{
    return QDir(bin).entryList({prefix + QStringLiteral("*.log")}, QDir::Files);
}

QStringList InstalledProgram::logLines(const QString& prefix) const
{
    const QStringList saved = logs(prefix);
    if (saved.size() != 1)
        return {};
    QStringList lines = ReadText(bin + u'/' + saved[0]).split(QStringLiteral("\r\n"));
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty string, which is dropped here.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace nembra::test
