#include "InstalledProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using nembra::test::InstalledProgram;
using nembra::test::WaitFor;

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

// The program with its own power supply folder bound over the system's in a private mount namespace.
class UnpluggedMachine : public InstalledProgram {
public:
    UnpluggedMachine()
    {
        supply = home.path() + QStringLiteral("/power_supply");
        std::filesystem::copy(NEMBRA_FIXTURES "/power_supply/full_on_mains", supply.toStdString(),
                              std::filesystem::copy_options::recursive);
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

    void startUnplugged()
    {
        // unshare and sh exec in turn, so the process id is the program's.
        start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                          QStringLiteral("sh"), QStringLiteral("-c"), kBind + QStringLiteral(" && exec \"$1\""),
                                          supply, program});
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

    static inline const QString kBind = QStringLiteral("mount --bind \"$0\" /sys/class/power_supply");

    QString supply;
};

TEST(PowerEndToEnd, UnpluggingAppliesTheBatteryDefaultOnce)
{
    UnpluggedMachine machine;
    ASSERT_TRUE(machine.home.isValid());
    if (const QString refusal = machine.namespaceRefusal(); !refusal.isEmpty())
        GTEST_SKIP() << refusal.toStdString();

    machine.startUnplugged();
    ASSERT_TRUE(WaitFor([&] { return machine.holdsSupplyOpen(); }, 20000)) << "no tick read the power status";

    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/BAT0/status"), "Discharging\n"));
    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/BAT0/power_now"), "10000000\n"));
    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/AC/online"), "0\n"));
    // The line is read last in a tick, so the tick that reads the new file also acts on it.
    ASSERT_TRUE(WaitFor([&] { return ReadSinceWritten(machine.supply + QStringLiteral("/AC/online")); }, 20000))
        << "no tick read the unplugged supply";
    // The reader works ahead of the tick and reads again only once a tick took its last reading.
    ASSERT_TRUE(Rewrite(machine.supply + QStringLiteral("/BAT0/status"), "Discharging\n"));
    ASSERT_TRUE(WaitFor([&] { return ReadSinceWritten(machine.supply + QStringLiteral("/BAT0/status")); }, 20000))
        << "no tick took the unplugged supply's reading";

    EXPECT_EQ(machine.terminate(), 0);
    const QStringList log = machine.logLines(QStringLiteral("AutoSaved_"));
    ASSERT_FALSE(log.isEmpty()) << "no AutoSaved_ log";
    const QStringList mains = log.filter(QStringLiteral("\tfrmMain: (mnuLongRunPerformance_Click) , -> Checked; "));
    const QStringList battery = log.filter(QStringLiteral("\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; "));
    ASSERT_EQ(mains.size(), 1) << log.join(u'\n').toStdString();
    ASSERT_EQ(battery.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(mains[0].startsWith(QStringLiteral("User\t")));
    EXPECT_LT(log.indexOf(mains[0]), log.indexOf(battery[0]));
    // Each change forced a repaint of the band: one report at start per change, one for the unplugging.
    EXPECT_GE(log.filter(QStringLiteral("mdlCommon: (OnChangePowerStatus) Operation started.")).size(), 3);
    EXPECT_TRUE(machine.logs(QStringLiteral("CORE_")).isEmpty());
}

// A FIFO in the supply folder (a driver's file that never answers behaves the same for the tick):
// the figures around it are still read tick after tick, and SIGTERM ends the program in order.
TEST(PowerEndToEnd, AFifoInTheSupplyFolderHoldsNeitherTheTickNorTheEnd)
{
    UnpluggedMachine machine;
    ASSERT_TRUE(machine.home.isValid());
    if (const QString refusal = machine.namespaceRefusal(); !refusal.isEmpty())
        GTEST_SKIP() << refusal.toStdString();
    const QString planted = machine.supply + QStringLiteral("/BAT0/energy_now");
    ASSERT_TRUE(QFile::remove(planted));
    ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0600), 0);

    machine.startUnplugged();
    const QString online = machine.supply + QStringLiteral("/AC/online");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Rewrite(online, "1\n"));
        ASSERT_TRUE(WaitFor([&] { return ReadSinceWritten(online); }, 20000)) << "round " << round << ": the tick stopped";
    }
    EXPECT_EQ(machine.terminate(), 0);
    EXPECT_EQ(machine.logs(QStringLiteral("AutoSaved_")).size(), 1);
    EXPECT_TRUE(machine.logs(QStringLiteral("CORE_")).isEmpty());
}

} // namespace
