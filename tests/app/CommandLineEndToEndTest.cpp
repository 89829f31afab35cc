// The command line against the real program: help and the version with nothing around them, every
// command against a copy running on Xvfb with a tray and logind mocked, bad forms, no copy, and
// peers that stall or send garbage meanwhile.
#include "InstalledProgram.h"
#include "MockLogind.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

using nembra::test::MockLogind;
using nembra::test::VirtualDisplay;
using nembra::test::WaitFor;

// The exit code stays -1 when the program crashed or had to be killed.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// A home with the program's folder copied into it, and nothing else.
class Home {
public:
    // Builds a private home and an environment from nothing. No variable of the calling session
    // gets in unless it is inserted here, so a bare Home has no DISPLAY.
    Home()
    {
        bin = home.filePath(QStringLiteral("bin"));
        runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(bin);
        QDir().mkpath(runtime);
        // A runtime directory has to belong to its user alone, with no access for others.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program is run from a copy, so logs it writes beside itself land in the temporary
        // folder and can be counted.
        for (const QString& f : QDir(QStringLiteral(NEMBRA_BIN)).entryList({QStringLiteral("nembra"), QStringLiteral("lib*.so")}, QDir::Files))
            QFile::copy(QStringLiteral(NEMBRA_BIN "/") + f, bin + u'/' + f);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("NEMBRA_LONGRUN_BACKEND"), QStringLiteral("model"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // Options for the sanitizers are passed on if set, so an instrumented program behaves as
        // the surrounding run asks.
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(keep))
                env.insert(QLatin1String(keep), qEnvironmentVariable(keep));
    }
    // XDG_CONFIG_HOME is not set, so the settings go to .config under HOME.
    QString store() const { return home.filePath(QStringLiteral(".config/Sorvel Components.ini")); }
    // ASSERT_TRUE only leaves this function, not the calling test, and needs it to return void.
    void writeStore(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(store()).path());
        QFile f(store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Every file and folder under the home but the program's own folder.
    QStringList written() const
    {
        QStringList found;
        // Hidden is needed to see .config, and System to see sockets.
        QDirIterator it(home.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Only the runtime folder itself is left out; anything inside it is still reported.
            // The program folder is skipped with all its contents, which is why its logs are added
            // separately below.
            if (path != runtime && !path.startsWith(bin))
                found << path;
        }
        found += QDir(bin).entryList({QStringLiteral("*.log")}, QDir::Files);
        return found;
    }
    // Runs the copy to its end and collects both streams. If it takes longer than the limit it is
    // killed, and the untouched Outcome with -1 comes back, so a hang shows as a failed exit code.
    Outcome run(const QStringList& arguments, int ms = 30000) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(bin + QStringLiteral("/nembra"), arguments);
        Outcome r;
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Exactly one saved log is expected. None or several give an empty list, and every search for
    // an entry in it then fails. Lines in the file end with CR LF.
    QStringList savedLog() const
    {
        const QStringList logs = QDir(bin).entryList({QStringLiteral("AutoSaved_*.log")}, QDir::Files);
        if (logs.size() != 1)
            return {};
        QFile f(bin + u'/' + logs.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")) : QStringList{};
    }

    // Deletes the whole folder when the Home goes, so whatever reads the store or the log has to
    // do so before that.
    QTemporaryDir home;
    QString bin;
    QString runtime;
    QProcessEnvironment env;
};

// Runs the program with no display at all. Exit code 0 means done, 1 a refused form or no display
// to start on, and 2 that no running copy was there to take the command.
TEST(CommandLineWithoutDisplay, HelpAndVersionWriteNothingAndAStartSaysWhatIsMissing)
{
    Home h;
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: nembra", ""},
        {{"-h"}, 0, "--mode high|economy|max|min", ""},
        {{"--version"}, 0, "nembra (Nembra XP) 2.00.", ""},
        {{"-v"}, 0, "build: ", ""},
        {{"--mode", "turbo"}, 1, "", "--mode takes high, economy, max or min"},
        {{"--quit"}, 2, "", "no copy of the program runs"},
        {{}, 1, "", "nembra: no display could be opened: DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = h.run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.out))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.err))) << r.err.toStdString();
        // Only the bare start tries to open a display, and its complaint has to be a single line.
        if (c.arguments.isEmpty())
            EXPECT_EQ(r.err.count(u'\n'), 1) << "one line: " << r.err.toStdString();
        // No store, no log, no lock, no socket: nothing at all.
        EXPECT_EQ(h.written(), QStringList());
        EXPECT_EQ(QDir(h.runtime).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }
    // A display that is named but does not answer gets the same kind of line.
    QProcessEnvironment env = h.env;
    // run() reads the environment at each call, so a change here is enough for the next start.
    // DISPLAY is now set but no server answers, which is a different failure with its own text.
    h.env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4097"));
    const Outcome dead = h.run({});
    h.env = env;
    EXPECT_EQ(dead.exitCode, 1);
    EXPECT_TRUE(dead.err.startsWith(QStringLiteral("nembra: no display could be opened: the X server DISPLAY=:4097")))
        << dead.err.toStdString();
}

// A copy on Xvfb with openbox and a tray, logind mocked; one store with two PowerProfiles.
class CommandLineEndToEnd : public ::testing::Test {
protected:
    // The order is fixed: the display and the mocked logind must be up, the store written and the
    // tray running before the program starts. A failed assertion here skips the test, but
    // TearDown() still runs.
    void SetUp() override
    {
        ASSERT_FALSE(display.name().isEmpty());
        ASSERT_FALSE(logind.address().isEmpty()) << logind.failure().toStdString();
        // Standby and hibernation report that the machine has woken, so the mock has to resume by
        // itself.
        ASSERT_TRUE(logind.resumeAtOnce());
        // Entry 0 is stored like the others but is not offered as a PowerProfile: the refusal of
        // an unknown name lists only entries 1 and 2. The last name has a space and characters
        // outside ASCII, to follow it through the arguments, the socket and the store.
        h.writeStore("[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\Profile]\n"
                     "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                     "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                     "Name(2)=全速 力\nMinFreq(2)=0\nMaxFreq(2)=3\n");
        // These go into the shared environment, so the running copy and each later command see the
        // same display and bus.
        h.env.insert(QStringLiteral("DISPLAY"), display.name());
        h.env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.address());
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            h.env.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":strict_string_checks=0"));
        // A tray, so that the indicator may be hidden.
        QProcessEnvironment trayEnv = h.env;
        tray.setProcessEnvironment(trayEnv);
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
                                               QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
        ASSERT_TRUE(tray.waitForStarted(5000));
        // A started process is not yet a working one. The property on the root window shows that a
        // window manager runs, and the search that the tray has its window.
        ASSERT_TRUE(WaitFor([&] {
            return display.output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains(QLatin1String("window id"))
                && !display.output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}).isEmpty();
        }, 20000));
        program.setProcessEnvironment(h.env);
        // The program's own output goes straight into the test's output, where it helps to explain
        // a failure.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(h.bin + QStringLiteral("/nembra"), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Ready once the running copy takes commands (start-up done, the settings in).
        ASSERT_TRUE(WaitFor([&] { return h.run({QStringLiteral("--indicator"), QStringLiteral("show")}).exitCode == 0; }, 20000));
    }
    // After a full run the program has already ended by itself, so only what still runs is killed.
    // If the test stopped early, this keeps the program from outliving its display.
    void TearDown() override
    {
        for (QProcess* p : {&program, &tray})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // Members are destroyed in reverse order, so the display goes last, after the processes that
    // use it.
    VirtualDisplay display{true};
    MockLogind logind;
    Home h;
    QProcess tray;
    QProcess program;
};

// Compares only the end of each line, so whatever stands before the message does not matter. An
// empty log matches nothing.
bool Logged(const QStringList& log, const QString& tail)
{
    for (const QString& line : log)
        if (line.endsWith(tail))
            return true;
    return false;
}

// Sends the commands one after another to a single running copy, then checks their effect in
// logind, the store and the log.
TEST_F(CommandLineEndToEnd, EveryCommandRunsThroughTheMenusHandlersAndBadFormsDoNothing)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says; // on standard output for 0, on standard error otherwise
    };
    // The rows build on each other. SetUp() left the indicator shown, so the first hide works, the
    // second finds it already hidden, and the two toggles show it and hide it again. The refused
    // pair with --quit must not end the program, or all later rows would fail.
    const Case cases[] = {
        {{"--mode", "high"}, 0, "nembra: mode high set"},
        {{"--mode", "economy"}, 0, "mode economy set"},
        {{"--mode", "max"}, 0, "mode max set"},
        {{"--mode", "min"}, 0, "mode min set"},
        {{"--profile", "Quiet"}, 0, "PowerProfile Quiet set"},
        {{"--profile", "全速 力"}, 0, "PowerProfile 全速 力 set"},
        {{"--profile", "quiet"}, 1, "no PowerProfile named quiet (there are: Quiet, 全速 力)"},
        {{"--indicator", "hide"}, 0, "the indicator is hidden"},
        {{"--indicator", "hide"}, 0, "already hidden"},
        {{"--indicator", "toggle"}, 0, "the indicator is shown"},
        {{"--indicator", "toggle"}, 0, "the indicator is hidden"},
        {{"--indicator", "show"}, 0, "the indicator is shown"},
        {{"--standby"}, 0, "standby: the machine slept and has woken"},
        {{"--hibernate"}, 0, "hibernation: the machine slept and has woken"},
        {{"--mode", "turbo"}, 1, "--mode takes high, economy, max or min, not 'turbo'"},
        {{"--mode", "high", "--quit"}, 1, "one command per call"},
        {{"--hibernate", "--standby"}, 1, "one command per call"},
        {{"--profile"}, 1, "Missing value"},
        {{"--frobnicate"}, 1, "Unknown option"},
        {{"--indicator", "off"}, 1, "--indicator takes show, hide or toggle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = h.run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(QString::fromUtf8(c.says))) << r.out.toStdString() << r.err.toStdString();
    }
    // One call each: the refused pair of --hibernate and --standby reached neither.
    EXPECT_EQ(logind.calls(QStringLiteral("Suspend")).size(), 1);
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).size(), 1);

    // Peers that stall or send garbage hold nothing up: the next command is answered as before.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    // The first peer never finishes its line, the second sends a whole line of garbage, and the
    // third sends 600 bytes without a line end. The garbage contains a zero byte, so its length of
    // 12 is given explicitly.
    for (const QByteArray& bytes : {QByteArray("mode hi"), QByteArray("\xff\xfe\x00 garbage\n", 12), QByteArray(600, 'x')}) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(h.runtime + QStringLiteral("/nembra.sock"));
        ASSERT_TRUE(peer->waitForConnected(2000));
        peer->write(bytes);
        peer->flush();
        // Keeps the socket open; a peer that went out of scope would hang up and no longer stall
        // anything.
        peers.push_back(std::move(peer));
    }
    // The garbage ends with a line feed, so it is answered with an error straight away.
    ASSERT_TRUE(peers[1]->waitForReadyRead(3000));
    EXPECT_TRUE(peers[1]->readAll().startsWith("error "));
    // The shorter limit makes a held-up program show as a failure instead of a slow pass.
    const Outcome during = h.run({QStringLiteral("--mode"), QStringLiteral("high")}, 5000);
    EXPECT_EQ(during.exitCode, 0) << during.err.toStdString();
    // The unfinished command is given up after a time, and its sender is told so.
    ASSERT_TRUE(peers[0]->waitForReadyRead(5000));
    EXPECT_TRUE(peers[0]->readAll().startsWith("error timed out"));

    // The orderly end: the client returns once the program has ended and saved.
    const Outcome quit = h.run({QStringLiteral("--quit")});
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    EXPECT_TRUE(quit.out.contains(QLatin1String("ended"))) << quit.out.toStdString();
    // The client saw the end: the process is gone, not just asked.
    EXPECT_TRUE(program.waitForFinished(1000));
    EXPECT_EQ(program.exitCode(), 0);
    // Read only now, after the process has ended, so the file is in its final state.
    QFile store(h.store());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray stored = store.readAll();
    // This section was not in the text written by SetUp(), so the program itself must have saved
    // it.
    EXPECT_TRUE(stored.contains("[Nembra_2\\General]")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("Name(2)=全速 力"));

    const QStringList log = h.savedLog();
    // Each accepted command has to leave the entry of the menu handler that does the same job.
    // Index 1 and 2 are the two PowerProfiles by their place in the store.
    for (const char* tail : {"frmMain: (mnuLongRunPerformance_Click) , -> Checked; False",
                             "(mnuLongRunEconomy_Click) , -> Checked; False", "(mnuLongRunMax_Click) , -> Checked; False",
                             "(mnuLongRunMin_Click) , -> Checked; False", "frmMain: (mnuProfileList_Click) Index: 1",
                             "frmMain: (mnuProfileList_Click) Index: 2", "frmMain: (mnuIndicator_Click) , -> Checked; False",
                             "frmMain: (mnuStandby_Click) True", "frmMain: (mnuHibernate_Click) True",
                             "mdlCommon: (RemoteRequest) , quit", "frmMain: (mnuExit_Click)"})
        EXPECT_TRUE(Logged(log, QString::fromUtf8(tail))) << tail << "\n" << log.join(u'\n').toStdString();
    // Nothing of the refused forms reached the program.
    EXPECT_TRUE(log.filter(QStringLiteral("turbo")).isEmpty());
    // The garbage was answered with an error, but none of its text may appear in the log.
    EXPECT_TRUE(log.filter(QStringLiteral("garbage")).isEmpty());
    // This one does reach the program: the form is valid, and only the running copy knows the
    // names. The filter minds case, so the accepted "Quiet" is not counted.
    EXPECT_TRUE(log.filter(QStringLiteral("(RemoteRequest) , profile quiet")).size() == 1);

    // And with no copy left, a command says so and starts none.
    const Outcome none = h.run({QStringLiteral("--mode"), QStringLiteral("high")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QLatin1String("no copy of the program runs"))) << none.err.toStdString();
    // No window of the program's class exists, so the command did not start a copy to serve
    // itself.
    EXPECT_TRUE(display.output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("nembra")}).isEmpty());
}

} // namespace
