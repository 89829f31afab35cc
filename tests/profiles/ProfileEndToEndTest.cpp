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

QString Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program and its library copied into a temporary home, run on the processor model.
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

    void writeStore(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(store()).path());
        QFile f(store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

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

    int terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(20000));
        return process.exitCode();
    }

    QString savedLog() const
    {
        const QStringList saved = QDir(bin).entryList({QStringLiteral("AutoSaved_*.log")}, QDir::Files);
        return saved.size() == 1 ? Read(bin + u'/' + saved[0]) : QString();
    }

    QTemporaryDir home;
    QString bin;
    QString runtime;
    QProcess process;
};

TEST(ProfileEndToEnd, ProfilesSurviveARunUnchanged)
{
    Installed app;
    app.writeStore("[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\Profile]\n"
                   "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                   "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                   "Name(2)=Balanced\nMinFreq(2)=1\nMaxFreq(2)=2\n"
                   "Name(3)=Full speed\nMinFreq(3)=0\nMaxFreq(3)=3\n"
                   "ProfileSetting_AC=1\nProfileSetting_DC=2\nUseDefault_AC=True\nUseDefault_DC=True\n");
    app.start();
    EXPECT_EQ(app.terminate(), 0);

    const QString store = Read(app.store());
    const QString section = store.mid(store.indexOf(QStringLiteral("[Nembra_2\\Profile]\n")));
    const QString expected = QStringLiteral("[Nembra_2\\Profile]\n"
                                            "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                                            "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                                            "Name(2)=Balanced\nMinFreq(2)=1\nMaxFreq(2)=2\n"
                                            "Name(3)=Full speed\nMinFreq(3)=0\nMaxFreq(3)=3\n"
                                            "ProfileSetting_AC=1\nProfileSetting_DC=2\nUseDefault_AC=True\nUseDefault_DC=True\n");
    EXPECT_TRUE(section.startsWith(expected)) << store.toStdString();
    EXPECT_FALSE(section.contains(QStringLiteral("Name(4)")));

    // The end may arrive before start-up is through; a start-up that got through built the menu.
    const QString log = app.savedLog();
    ASSERT_FALSE(log.isEmpty());
    if (log.contains(QStringLiteral("mdlCommon: (Main) Operation completed.")))
        EXPECT_TRUE(log.contains(QStringLiteral("mdlCommon: (SetProfileMenu) Operation completed."))) << log.toStdString();
    EXPECT_TRUE(QDir(app.bin).entryList({QStringLiteral("CORE_*.log")}, QDir::Files).isEmpty());
}

} // namespace
