#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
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

// A copy of the program's folder in a temporary home: the program writes its logs beside itself.
class Installed {
public:
    Installed()
    {
        bin = home.path() + QStringLiteral("/bin");
        runtime = home.path() + QStringLiteral("/run");
        QDir().mkpath(bin);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(NEMBRA_PROGRAM), bin + QStringLiteral("/nembra"));
        QFile::copy(QStringLiteral(NEMBRA_LIBRARY), bin + QStringLiteral("/libnembra.so"));
    }

    ~Installed()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString store() const { return home.path() + QStringLiteral("/.config/Sorvel Components.ini"); }

    void start()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(bin + QStringLiteral("/nembra"), {});
        ASSERT_TRUE(process.waitForStarted(10000));
        // The instance socket appears once the program listens for signals.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(runtime + QStringLiteral("/nembra.sock")); }, 20000));
    }

    int terminate(int signal = SIGTERM)
    {
        ::kill(pid_t(process.processId()), signal);
        EXPECT_TRUE(process.waitForFinished(20000));
        return process.exitCode();
    }

    QStringList logs(const QString& prefix) const
    {
        return QDir(bin).entryList({prefix + QStringLiteral("*.log")}, QDir::Files);
    }

    QString read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir home;
    QString bin;
    QString runtime;
    QProcess process;
};

TEST(EndToEnd, SigtermStoresEveryDefaultAndSavesTheLog)
{
    Installed app;
    app.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0);

    const QString store = app.read(app.store());
    const char* expected[] = {
        "[Installed Version]\nNembra_2=",
        "[Nembra_2\\General]\n", "ShowTrayIcon=True\n", "EnableDebugInterface=False\n", "UseSSTP=True\n",
        "SendToAllServer=True\n", "TryDirectSSTP=True\n",
        "[Nembra_2\\Indicator]\n", "Position=0\n", "ShowTopMost=True\n", "DrawLayered=True\n", "LayerAlpha=75\n",
        "ShowLongRunInfo=True\n",
        "[Nembra_2\\Profile]\n", "Name(0)=設定.0\n", "MinFreq(0)=0\n", "MaxFreq(0)=0\n", "ProfileSetting_AC=1\n",
        "ProfileSetting_DC=2\n", "UseDefault_AC=True\n", "UseDefault_DC=True\n",
        "[Nembra_2\\Hotkeys]\n", "KeyMode(0)=2\n", "AppPath(0)=\n", "AppOptions(0)=\n", "AppMode(0)=5\n", "KeyMode(1)=0\n",
        "KeyMode(3)=0\n", "AppMode(3)=5\n", "UseHotkeys=True\n",
    };
    for (const char* e : expected)
        EXPECT_TRUE(store.contains(QString::fromUtf8(e))) << e << "\n--- store:\n" << store.toStdString();

    const QStringList saved = app.logs(QStringLiteral("AutoSaved_"));
    ASSERT_EQ(saved.size(), 1);
    QStringList lines = app.read(app.bin + u'/' + saved[0]).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Application\t")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\tmdlCommon: (OnExitProc) Operation completed.")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("mdlCommon: (Main) Operation started.")));
    EXPECT_TRUE(lines.filter(QStringLiteral("Target: ")).value(0).contains(QStringLiteral("Linux")));
    EXPECT_TRUE(app.logs(QStringLiteral("CORE_")).isEmpty());
}

TEST(EndToEnd, InterruptAndHangupEndInOrderToo)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        Installed app;
        app.start();
        EXPECT_EQ(app.terminate(signal), 0) << signal;
        EXPECT_TRUE(app.read(app.store()).contains(QStringLiteral("UseHotkeys=True"))) << signal;
        EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1) << signal;
    }
}

TEST(EndToEnd, SecondStartLeavesTheFirstAlone)
{
    Installed app;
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
    Installed app;
    QDir().mkpath(QFileInfo(app.store()).path());
    const QByteArray original = "[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\General]\nShowTrayIcon=yes\n; mine\n";
    {
        QFile f(app.store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    app.start();
    // The error box is open and waits for OK; a SIGTERM now must not save the settings.
    EXPECT_EQ(app.terminate(), 1);
    QFile f(app.store());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    const QStringList core = app.logs(QStringLiteral("CORE_"));
    ASSERT_EQ(core.size(), 1);
    EXPECT_TRUE(app.read(app.bin + u'/' + core[0]).contains(QStringLiteral("Detected Critical error; [mdlCommon/LoadEnv] 13: ")));
    EXPECT_TRUE(app.logs(QStringLiteral("AutoSaved_")).isEmpty());
}

} // namespace
