#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace {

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

// Rewrites a file in place, so the descriptors the program keeps open see the new text.
bool Rewrite(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// True once the file has been read since it was last written (the file system keeps relatime).
bool ReadSinceWritten(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_atim.tv_sec > st.st_mtim.tv_sec
        || (st.st_atim.tv_sec == st.st_mtim.tv_sec && st.st_atim.tv_nsec >= st.st_mtim.tv_nsec);
}

// The program in a copy of its folder, with its own power supply folder bound over the system's
// in a private mount namespace.
class UnpluggedMachine {
public:
    UnpluggedMachine()
    {
        bin = home.path() + QStringLiteral("/bin");
        runtime = home.path() + QStringLiteral("/run");
        supply = home.path() + QStringLiteral("/power_supply");
        QDir().mkpath(bin);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(NEMBRA_PROGRAM), bin + QStringLiteral("/nembra"));
        QFile::copy(QStringLiteral(NEMBRA_LIBRARY), bin + QStringLiteral("/libnembra.so"));
        std::filesystem::copy(NEMBRA_FIXTURES "/power_supply/full_on_mains", supply.toStdString(),
                              std::filesystem::copy_options::recursive);
    }

    ~UnpluggedMachine()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Why the namespace cannot be had here, or empty when it can.
    QString namespaceRefusal() const
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                                QStringLiteral("sh"), QStringLiteral("-c"), kBind, supply});
        if (!probe.waitForFinished(10000))
            return QStringLiteral("unshare did not run: ") + probe.errorString();
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("unshare/mount refused: ") + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
        return {};
    }

    void start()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // unshare and sh exec in turn, so the process id is the program's.
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                       QStringLiteral("-c"), kBind + QStringLiteral(" && exec \"$1\""), supply, bin + QStringLiteral("/nembra")});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(runtime + QStringLiteral("/nembra.sock")); }, 20000));
    }

    // The power reader keeps the supply's files open from its first call on, which is the first tick.
    bool holdsSupplyOpen() const
    {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().endsWith(QStringLiteral("/AC/online")))
                return true;
        return false;
    }

    int terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(20000));
        return process.exitCode();
    }

    QStringList savedLog() const
    {
        const QStringList saved = QDir(bin).entryList({QStringLiteral("AutoSaved_*.log")}, QDir::Files);
        if (saved.size() != 1)
            return {};
        QFile f(bin + u'/' + saved[0]);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")) : QStringList();
    }

    static inline const QString kBind = QStringLiteral("mount --bind \"$0\" /sys/class/power_supply");

    QTemporaryDir home;
    QString bin;
    QString runtime;
    QString supply;
    QProcess process;
};

TEST(PowerEndToEnd, UnpluggingAppliesTheBatteryDefaultOnce)
{
    UnpluggedMachine machine;
    ASSERT_TRUE(machine.home.isValid());
    if (const QString refusal = machine.namespaceRefusal(); !refusal.isEmpty())
        GTEST_SKIP() << refusal.toStdString();

    machine.start();
    ASSERT_TRUE(WaitFor([&] { return machine.holdsSupplyOpen(); }, 20000)) << "no tick read the power status";

    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/BAT0/status"), "Discharging\n"));
    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/BAT0/power_now"), "10000000\n"));
    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/AC/online"), "0\n"));
    // The line is read last in a tick, so the tick that reads the new file also acts on it.
    ASSERT_TRUE(WaitFor([&] { return ReadSinceWritten(machine.supply + QStringLiteral("/AC/online")); }, 20000))
        << "no tick read the unplugged supply";

    EXPECT_EQ(machine.terminate(), 0);
    const QStringList log = machine.savedLog();
    ASSERT_FALSE(log.isEmpty()) << "no AutoSaved_ log";
    const QStringList mains = log.filter(QStringLiteral("\tfrmMain: (mnuLongRunPerformance_Click) , -> Checked; "));
    const QStringList battery = log.filter(QStringLiteral("\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; "));
    ASSERT_EQ(mains.size(), 1) << log.join(u'\n').toStdString();
    ASSERT_EQ(battery.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(mains[0].startsWith(QStringLiteral("User\t")));
    EXPECT_LT(log.indexOf(mains[0]), log.indexOf(battery[0]));
    // Each change forced a repaint of the band: one report at start per change, one for the unplugging.
    EXPECT_GE(log.filter(QStringLiteral("mdlCommon: (OnChangePowerStatus) Operation started.")).size(), 3);
    EXPECT_TRUE(QDir(machine.bin).entryList({QStringLiteral("CORE_*.log")}, QDir::Files).isEmpty());
}

} // namespace
