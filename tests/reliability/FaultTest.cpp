// Faults of every peer the real program meets, each answered the way the program describes it or
// with a clear error, and nothing already held lost: broken companion libraries, a store that is
// no file, many starts at once, and bursts of signals.
#include "InstalledProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using nembra::test::InstalledProgram;
using nembra::test::ReadText;
using nembra::test::WaitFor;

const QByteArray kStore = "[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Indicator]\nPosition=3\n";

QString Built(const char* name)
{
    return QStringLiteral(NEMBRA_BUILD_BIN "/") + QString::fromLatin1(name);
}

enum class Damage { Missing, NotALibrary, NoExports };

// Puts `name` beside the program the way the case breaks it.
void Break(const InstalledProgram& app, const char* name, Damage damage)
{
    const QString path = app.bin + u'/' + QString::fromLatin1(name);
    QFile::remove(path);
    if (damage == Damage::NotALibrary) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no library\n");
    } else if (damage == Damage::NoExports) {
        // A sound shared library that exports none of the functions asked for (and one that can be
        // unloaded where the hook's is asked for: libsstp.so never is, which the release pass reports).
        const char* other = std::strcmp(name, "libnembra.so") == 0 ? "libsstp.so"
                            : std::strcmp(name, "libsstp.so") == 0 ? "libkeyhook.so"
                                                                   : "libnembra.so";
        ASSERT_TRUE(QFile::copy(Built(other), path));
    }
}

void CopyCompanions(const InstalledProgram& app)
{
    for (const char* lib : {"libsstp.so", "libkeyhook.so"}) {
        QFile::remove(app.bin + u'/' + QString::fromLatin1(lib));
        ASSERT_TRUE(QFile::copy(Built(lib), app.bin + u'/' + QString::fromLatin1(lib)));
    }
}

QString AllLogs(const InstalledProgram& app, const QString& prefix)
{
    QString text;
    for (const QString& name : app.logs(prefix))
        text += ReadText(app.bin + u'/' + name);
    return text;
}

struct LibraryCase {
    const char* name;
    const char* library;
    Damage damage;
};

class BrokenLibrary : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(BrokenLibrary, IsAnsweredAsTheProgramDescribes)
{
    const LibraryCase& c = GetParam();
    InstalledProgram app;
    CopyCompanions(app);
    Break(app, c.library, c.damage);
    app.writeStore(kStore);
    app.start();
    // Each case leaves the program waiting on a box (the error report or the hook's notice) or
    // running; a termination request ends it either way.
    ASSERT_TRUE(WaitFor([&] { return app.process.state() == QProcess::Running; }, 2000));
    QThread::msleep(1500);
    const int code = app.terminate(SIGTERM);
    const QString store = ReadText(app.store());
    if (std::strcmp(c.library, "libnembra.so") == 0) {
        // The processor cannot be read at all: the error handler ends the program, store untouched.
        EXPECT_EQ(code, 1);
        const QString core = AllLogs(app, QStringLiteral("CORE_"));
        EXPECT_TRUE(core.contains(QStringLiteral("Detected Critical error")) && core.contains(QStringLiteral("libnembra.so")))
            << core.right(400).toStdString();
        EXPECT_EQ(store.toUtf8(), kStore);
    } else {
        // SSTP and the hotkeys are extras: the program goes on without them and ends in order.
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(AllLogs(app, QStringLiteral("CORE_")).isEmpty());
        EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1);
        EXPECT_TRUE(store.contains(QStringLiteral("Position=3\n")));
        EXPECT_TRUE(store.contains(QStringLiteral("UseHotkeys=True\n"))); // the option stays on
        if (std::strcmp(c.library, "libkeyhook.so") == 0) {
            EXPECT_TRUE(AllLogs(app, QStringLiteral("AutoSaved_")).contains(QStringLiteral("InstallKeyhook")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, BrokenLibrary,
    ::testing::Values(LibraryCase{"nembra_missing", "libnembra.so", Damage::Missing},
                      LibraryCase{"nembra_not_a_library", "libnembra.so", Damage::NotALibrary},
                      LibraryCase{"nembra_without_exports", "libnembra.so", Damage::NoExports},
                      LibraryCase{"sstp_missing", "libsstp.so", Damage::Missing},
                      LibraryCase{"sstp_not_a_library", "libsstp.so", Damage::NotALibrary},
                      LibraryCase{"sstp_without_exports", "libsstp.so", Damage::NoExports},
                      LibraryCase{"keyhook_missing", "libkeyhook.so", Damage::Missing},
                      LibraryCase{"keyhook_not_a_library", "libkeyhook.so", Damage::NotALibrary},
                      LibraryCase{"keyhook_without_exports", "libkeyhook.so", Damage::NoExports}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFault, ADanglingLinkReadsAsNoStoreAndTheSaveLeavesAFile)
{
    InstalledProgram app;
    QDir().mkpath(QFileInfo(app.store()).path());
    ASSERT_TRUE(QFile::link(app.home.path() + QStringLiteral("/gone/store.ini"), app.store()));
    app.start();
    // An empty store is a first start; the end asked for at once comes before its dialog.
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_TRUE(ReadText(app.store()).contains(QStringLiteral("[Nembra_2\\General]")));
}

// A run that changed nothing leaves the store as others made it meanwhile: the user's edits of the
// program's own keys, a profile and a comment among the profiles.
TEST(StoreFault, HandEditsWhileTheProgramRunsOutliveItsExit)
{
    InstalledProgram app;
    app.writeStore(QByteArray(kStore) + "[Nembra_2\\Profile]\nName(0)=a\nMinFreq(0)=0\nMaxFreq(0)=1\n");
    app.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0); // this first run fills in every key
    QString text = ReadText(app.store());
    ASSERT_TRUE(text.contains(QStringLiteral("ShowTopMost=True\n"))) << text.toStdString();

    app.start();
    QThread::msleep(1500); // read at start by now
    text.replace(QStringLiteral("ShowTopMost=True"), QStringLiteral("ShowTopMost=False"))
        .replace(QStringLiteral("Position=3"), QStringLiteral("Position=1"))
        .replace(QStringLiteral("Name(0)=a"), QStringLiteral("; by hand\nName(0)=b"));
    app.writeStore(text.toUtf8());
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(ReadText(app.store()), text);
}

TEST(Instances, TwentyAtOnceLeaveExactlyOneRunning)
{
    InstalledProgram app;
    app.writeStore(kStore);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), app.home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), app.runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 20; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessEnvironment(env);
        runs.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runs.back()->start(app.program, {});
    }
    for (auto& p : runs)
        ASSERT_TRUE(p->waitForStarted(10000));
    // The ones that hand over end by themselves, each with success.
    ASSERT_TRUE(WaitFor([&] {
        int running = 0;
        for (auto& p : runs) {
            p->waitForFinished(0);
            running += p->state() != QProcess::NotRunning;
        }
        return running == 1;
    }, 30000));
    QThread::msleep(500);
    QProcess* survivor = nullptr;
    for (auto& p : runs) {
        if (p->state() != QProcess::NotRunning)
            survivor = p.get();
        else
            EXPECT_EQ(p->exitCode(), 0);
    }
    ASSERT_NE(survivor, nullptr);
    ::kill(pid_t(survivor->processId()), SIGTERM);
    ASSERT_TRUE(survivor->waitForFinished(20000));
    EXPECT_EQ(survivor->exitCode(), 0);
    EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1);
    EXPECT_TRUE(ReadText(app.store()).contains(QStringLiteral("Position=3\n")));
}

struct BurstCase {
    const char* name;
    bool boxOpen;   // a notice box is open (the hook library is missing)
    int delayMs;    // after the first request: 0 is during start-up's end or the save
};

class SignalBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(SignalBurst, EndsOnceInOrder)
{
    const BurstCase& c = GetParam();
    InstalledProgram app;
    CopyCompanions(app);
    if (c.boxOpen)
        Break(app, "libkeyhook.so", Damage::Missing);
    app.writeStore(kStore);
    app.start();
    const pid_t pid = pid_t(app.process.processId());
    if (c.boxOpen)
        QThread::msleep(1500);
    for (int i = 0; i < 30; ++i) {
        ::kill(pid, i % 3 == 0 ? SIGTERM : i % 3 == 1 ? SIGINT : SIGHUP);
        if (c.delayMs)
            QThread::msleep(c.delayMs);
    }
    ASSERT_TRUE(app.process.waitForFinished(20000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
    EXPECT_EQ(app.logs(QStringLiteral("AutoSaved_")).size(), 1);
    EXPECT_TRUE(app.logs(QStringLiteral("CORE_")).isEmpty());
    EXPECT_TRUE(ReadText(app.store()).contains(QStringLiteral("Position=3\n")));
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalBurst,
                         ::testing::Values(BurstCase{"during_start_up", false, 0}, BurstCase{"spread_over_the_save", false, 2},
                                           BurstCase{"during_a_message_box", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
