/*
 * Runs the program's start and end against a test platform and judges them by what they leave
 * behind: log entries, stored settings, message boxes and exit codes. A typical test puts settings
 * text into the platform's store, calls Main on a context built from that platform, and then reads
 * the log with its times removed. Code that ends the program runs inside ExpectProcessEnd, which
 * hands back the exit code so that the test can go on. ExitCommand and RequestTermination are
 * tried after a complete start, and RequestTermination also before Main and in the middle of an
 * error.
 */
#include "app/Shutdown.h"
#include "app/Startup.h"

#include "TestPlatform.h"
#include "about/FrmOpening.h"
#include "core/BuildInfo.h"
#include "shell/FrmMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::LogWithoutTimes;
using test::TestPlatform;

// The platform is declared before the context because the context is built from it. It is also
// destroyed after the context.
class StartupTest : public ::testing::Test {
protected:
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(StartupTest, MainLogsItsStepsInOrder)
{
    tp.os.name = QStringLiteral("Debian GNU/Linux 12 (Linux 6.1.0)");
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
    Main(ctx);
    const QStringList log = LogWithoutTimes(ctx);
    const QStringList expectedStart = {
        QStringLiteral("Application\tmdlCommon: (Main) Operation started."),
        QStringLiteral("System\tmdlCommon: (Main) Nembra XP - Generic Test container Evaluation only (2.00.0001)"),
        QStringLiteral("System\tmdlCommon: (Main) Target: Debian GNU/Linux 12 (Linux 6.1.0)"),
        QStringLiteral("Application\tfrmOpening: (Load) Operation started."),
        QStringLiteral("Application\tfrmOpening: (Load) Operation completed."),
        QStringLiteral("Application\tmdlCommon: (LoadEnv) Operation started."),
        QStringLiteral("Application\tmdlCommon: (LoadProfile) Operation started."),
        QStringLiteral("Application\tmdlCommon: (LoadProfile) Operation completed."),
        QStringLiteral("Application\tmdlCommon: (LoadHotkeys) Operation started."),
        QStringLiteral("Application\tmdlCommon: (LoadHotkeys) Operation completed."),
        QStringLiteral("Application\tmdlCommon: (LoadEnv) Operation completed."),
    };
    ASSERT_GE(log.size(), expectedStart.size());
    // The opening entries must match exactly and without gaps. Later entries are checked only for
    // their relative order, so others may stand between them.
    EXPECT_EQ(log.mid(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(log.contains(QStringLiteral("Application\tmdlCommon: (Main) Operation completed.")));

    // After the settings: the profile menu, the colours, the indicator, then the replay in its order.
    const auto at = [&](const char* line) { return log.indexOf(QString::fromUtf8(line)); };
    const char* order[] = {
        "Application\tmdlCommon: (LoadEnv) Operation completed.",
        "Application\tmdlCommon: (SetProfileMenu) Operation started.",
        "Application\tmdlCommon: (MakeGradColor) Operation started.",
        "Application\tfrmIndicator: (Load) Operation started.",
        "User\tfrmMain: (mnuIndicatorPosList_Click) Index: 0",
        "User\tfrmMain: (mnuShowTopMost_Click) , -> Checked; True",
        "User\tfrmMain: (mnuShowTrayIcon_Click) , -> Checked; True",
        "User\tfrmMain: (mnuShowLongRunInfo_Click) , -> Checked; True",
        "User\tfrmMain: (mnuUseLayeredWindow_Click) , -> Checked; True",
        "User\tfrmMain: (mnuSendToAllServer_Click) , -> Checked; True",
        "User\tfrmMain: (mnuSSTPProtocolList_Click) , -> Checked; True",
        "User\tfrmMain: (mnuUseSSTP_Click) , -> Checked; True",
        "User\tfrmMain: (mnuUseHotkey_Click) , -> Checked; True",
        "Application\tmdlCommon: (Main) Operation completed.",
    };
    // Each entry is compared with the one before it by the position of its first occurrence. An
    // entry that is absent has position -1, so it fails either as the later one of a pair or in
    // the check for 0 and above.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        EXPECT_GE(at(order[i - 1]), 0) << order[i - 1];
        EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    }
    EXPECT_EQ(log.last(), QStringLiteral("Application\tfrmOpening: (QueryUnload) Operation completed."));
    EXPECT_EQ(ctx.CpuMaxClock, 600);
    EXPECT_EQ(ctx.CpuMinClock, 300);
    // This test accepts a splash that is deleted or merely hidden; the next test insists on
    // deletion.
    EXPECT_TRUE(ctx.forms.frmOpening.isNull() || !ctx.forms.frmOpening->isVisible());
    EXPECT_EQ(ctx.poll.LastPowerSource, -1);
    EXPECT_EQ(ctx.poll.LastBatteryPercent, -1);
    EXPECT_EQ(ctx.poll.LastGradLevel, -1);
    EXPECT_TRUE(tp.messages.shown.empty());
}

// The splash is unloaded at the end of Main, not kept with its picture for the whole run.
TEST_F(StartupTest, TheSplashIsUnloadedWhenMainEnds)
{
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
    Main(ctx);
    EXPECT_TRUE(ctx.forms.frmOpening.isNull());
    // As in the program: the main loop runs, and nothing is left to delete twice.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // Objects handed to deleteLater are deleted once the event loop runs, so a second deletion of
    // the splash would show up here. The zero timer ends the loop again at once.
    QCoreApplication::exec();
    EXPECT_TRUE(ctx.forms.frmOpening.isNull());
    test::DeleteForms(ctx);
}

TEST_F(StartupTest, SstpAndTheScriptTablesAreSetUpLastWhenInUse)
{
    struct Case {
        const char* useSstp;
        int16_t serverAnswers;
        QStringList calls;
        bool tables;
    };
    const QStringList both = {QStringLiteral("InitWinsock"), QStringLiteral("CheckSSTPServer")};
    // With SSTP in use both calls are made whatever the server answers, but the script tables are
    // filled only when it answers 1. With SSTP off neither call is made, even though the server
    // would have answered.
    const Case cases[] = {
        {"True", 1, both, true},
        {"True", 0, both, false},
        {"False", 1, {}, false},
    };
    for (const Case& c : cases) {
        // Each case has its own platform and context, so calls, log entries and tables from one
        // case cannot satisfy the next.
        TestPlatform local;
        local.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\General]\nUseSSTP=")
                           + QLatin1String(c.useSstp) + u'\n');
        local.sstp.checkResult = c.serverAnswers;
        AppContext lctx{local.platform()};
        Main(lctx);
        EXPECT_EQ(QStringList(local.sstp.calls.begin(), local.sstp.calls.end()), c.calls) << c.useSstp;
        EXPECT_EQ(lctx.SakuraScript.size(), c.tables ? 12u : 0u);
        const QStringList log = LogWithoutTimes(lctx);
        const qsizetype made = log.indexOf(QStringLiteral("Application\tmdlCommon: (MakeSakuraScript) Operation completed."));
        EXPECT_EQ(made >= 0, c.tables);
        if (c.tables) {
            // The tables must come after the last replayed menu click and before Main reports its
            // end.
            EXPECT_GT(made, log.indexOf(QStringLiteral("User\tfrmMain: (mnuUseHotkey_Click) , -> Checked; True")));
            EXPECT_LT(made, log.indexOf(QStringLiteral("Application\tmdlCommon: (Main) Operation completed.")));
        }
        test::DeleteForms(lctx);
    }
}

TEST_F(StartupTest, TargetLineForEachTag)
{
    struct Case {
        OsVersionInfo info;
        const char* systemName;
        const char* line;
    };
    // The fourth number separates systems with the same version: 4.0 with 1 is Windows 95, and
    // with 2 it is Windows NT 4.0. Version 5.2 has no name in the list, so its line stops at
    // "Target:" unless the platform supplies a system name, which is then shown instead.
    const Case cases[] = {
        {{3, 0, 0, 1, {}}, "", "Target:"},
        {{4, 0, 0, 1, {}}, "", "Target: Windows 95"},
        {{4, 0, 0, 2, {}}, "", "Target: Windows NT 4.0"},
        {{5, 1, 0, 2, {}}, "", "Target: Windows XP Family"},
        {{5, 2, 0, 2, {}}, "", "Target:"},
        {{5, 2, 0, 2, {}}, "Debian GNU/Linux 12 (Linux 6.1.0)", "Target: Debian GNU/Linux 12 (Linux 6.1.0)"},
    };
    for (const Case& c : cases) {
        TestPlatform local;
        local.os.info = c.info;
        local.os.name = QString::fromUtf8(c.systemName);
        local.fonts.installed = {QStringLiteral("MS UI Gothic")};
        AppContext lctx{local.platform()};
        LogTargetSystem(lctx);
        EXPECT_EQ(LogWithoutTimes(lctx).last(), QStringLiteral("System\tmdlCommon: (Main) ") + QString::fromUtf8(c.line));
    }
}

TEST_F(StartupTest, MissingCompanionLibraryEndsTheProgram)
{
    tp.longRun.missing = true;
    EXPECT_EQ(ExpectProcessEnd([&] { Main(ctx); }), 1);
    // The entries below read shown[0], so the test must stop here if no box was shown.
    ASSERT_FALSE(tp.messages.shown.empty());
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生プロシージャ: Main")));
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("エラー53")));
    // The failed start writes no settings, so the store is as empty as it was before.
    EXPECT_TRUE(tp.storeText().isEmpty());
}

TEST(Splash, ShowsTheReleaseLabels)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    InitBuildInfo(ctx);
    FrmOpening splash(ctx);
    EXPECT_EQ(splash.lblRevision->text(), QStringLiteral("Generic Test container: Evaluation only"));
    EXPECT_TRUE(splash.lblInfo[0]->text().isEmpty());
    EXPECT_TRUE(splash.lblInfo[1]->text().isEmpty());
    EXPECT_EQ(splash.lblCopyright->text(), QStringLiteral("(C) test"));
    EXPECT_EQ(splash.size(), QSize(320, 240));
    EXPECT_FALSE(splash.timEaster->isActive());
    // The label can also be found by its object name, which carries the index in parentheses.
    EXPECT_NE(splash.findChild<QLabel*>(QStringLiteral("lblInfo(1)")), nullptr);
    // The artwork lives in a static library; its resources must still be there.
    EXPECT_FALSE(QPixmap(QStringLiteral(":/splash.png")).isNull());
}

TEST(Splash, CreditsRollAndClose)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    InitBuildInfo(ctx);
    // The splash is created on the heap because it deletes itself when it closes. The QPointer
    // turns null at that moment and so shows whether the deletion took place.
    auto* splash = new FrmOpening(ctx);
    QPointer<FrmOpening> alive = splash;
    splash->show();
    splash->MakeCredits();
    EXPECT_EQ(splash->lblInfo[0]->text(), QStringLiteral("Please wait..."));
    ASSERT_EQ(splash->credits().size(), 17u);
    EXPECT_EQ(splash->credits()[0].text, QStringLiteral("STAFF"));
    EXPECT_EQ(splash->credits()[6].heading, QStringLiteral("POWERED BY"));
    for (int i = 7; i <= 15; ++i)
        EXPECT_EQ(splash->credits()[std::size_t(i)].heading, QStringLiteral("SPECIAL THANKS TO"));
    // The timer handler is called directly instead of waiting for real ticks. From index 0, 17
    // calls go through entries 0 to 16, so the last one leaves "AND YOU..." with an empty heading
    // on a splash that is still visible.
    splash->CreditIndex = 0;
    for (int i = 0; i < 17; ++i)
        splash->timEaster_Timer();
    EXPECT_TRUE(splash->lblInfo[0]->text().isEmpty());
    EXPECT_EQ(splash->lblInfo[1]->text(), QStringLiteral("AND YOU..."));
    EXPECT_TRUE(splash->isVisible());
    splash->timEaster_Timer(); // the 18th closes it
    // No event loop runs in this test, so the deferred deletion has to be carried out by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

class ShutdownTest : public ::testing::Test {
protected:
    // Every test of this fixture begins with a program that has started completely, because ending
    // it before its settings are loaded takes a different path.
    void SetUp() override
    {
        tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
        Main(ctx);
    }
    // The forms are deleted while the context still exists, since the fixture's members are
    // destroyed only after TearDown.
    void TearDown() override { test::DeleteForms(ctx); }
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(ShutdownTest, ExitWritesTheStoreAndSavesTheLogLast)
{
    EXPECT_EQ(ExpectProcessEnd([&] { ExitCommand(ctx); }), 0);
    // The time in the file name comes from the test platform, so the name is fixed. If no such
    // file was saved, at() throws and the test fails.
    const QString log = QString::fromUtf8(tp.files.files.at(QStringLiteral("/opt/nembra/AutoSaved_20261221-090531.log")));
    QStringList lines = log.split(QStringLiteral("\r\n"));
    // Splitting a text that ends with the separator leaves an empty last piece: "a", "b" and ""
    // for two lines. Taking it off checks the final line end and makes the last real entry the
    // last in the list.
    ASSERT_EQ(lines.takeLast(), QString()); // ends with CR LF
    // The saved file already holds the entry that reports the end of OnExitProc, so the log is
    // written after that entry is made.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("mdlCommon: (OnExitProc) Operation completed.")));
    const QStringList shape = LogWithoutTimes(ctx);
    const auto at = [&](const char* s) { return shape.indexOf(QString::fromUtf8(s)); };
    EXPECT_LT(at("User\tfrmMain: (mnuExit_Click)"), at("Application\tmdlCommon: (OnExitProc) Operation started."));
    EXPECT_LT(at("Application\tmdlCommon: (OnExitProc) Operation started."), at("Application\tmdlCommon: (SaveEnv) Operation started."));
    EXPECT_TRUE(tp.storeText().contains(QStringLiteral("UseHotkeys=True")));
    EXPECT_TRUE(tp.messages.shown.empty());
}

TEST_F(ShutdownTest, ExitRemovesTheTrayIconEvenWhenItIsSwitchedOn)
{
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    ASSERT_NE(frmMain, nullptr);
    ASSERT_TRUE(ctx.env.ShowTrayIcon);
    // The icon must exist before the exit, or its absence afterwards would prove nothing.
    ASSERT_TRUE(frmMain->trayState.exists);
    EXPECT_EQ(ExpectProcessEnd([&] { ExitCommand(ctx); }), 0);
    EXPECT_FALSE(frmMain->trayState.exists);
}

TEST_F(ShutdownTest, TerminationRequestRunsTheExitCommand)
{
    EXPECT_EQ(ExpectProcessEnd([&] { RequestTermination(ctx); }), 0);
    // The log entry shows that the request went through the exit menu item, and the filled store
    // shows that the settings were saved on the way.
    EXPECT_TRUE(LogWithoutTimes(ctx).contains(QStringLiteral("User\tfrmMain: (mnuExit_Click)")));
    EXPECT_FALSE(tp.storeText().isEmpty());
}

TEST_F(ShutdownTest, WithoutLayeredWindowsTheStoreGetsOpaqueSettings)
{
    // The fixture's own context has already started with default settings, so this case starts a
    // second program on a platform of its own. The stored True and 40 must come out as False and
    // 100: the system cannot draw layered windows, and the exit writes the corrected values.
    TestPlatform local;
    local.os.info = OsVersionInfo{4, 10, 0, 1, {}}; // Windows 98
    local.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Indicator]\nDrawLayered=True\nLayerAlpha=40\n"));
    AppContext lctx{local.platform()};
    Main(lctx);
    EXPECT_FALSE(lctx.env.DrawLayered);
    EXPECT_EQ(ExpectProcessEnd([&] { ExitCommand(lctx); }), 0);
    EXPECT_TRUE(local.storeText().contains(QStringLiteral("DrawLayered=False\n")));
    EXPECT_TRUE(local.storeText().contains(QStringLiteral("LayerAlpha=100\n")));
    test::DeleteForms(lctx);
}

TEST(Termination, DuringTheErrorHandlerSavesOnlyTheLog)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    const QByteArray original = "[Nembra_2\\General]\nShowTrayIcon=maybe\n";
    tp.files.files[TestPlatform::storePath()] = original;
    // "maybe" is not a truth value, so LoadEnv fails with error 13 and a box is shown. The request
    // arrives from inside that box, when the settings are only partly loaded.
    tp.messages.onShow = [&](const auto&) { RequestTermination(ctx); }; // a SIGTERM while the box is open
    // The code is 1, from the error, and not the 0 of an ordinary exit.
    EXPECT_EQ(ExpectProcessEnd([&] { Main(ctx); }), 1);
    EXPECT_EQ(tp.messages.shown.size(), 1u); // no second box waited for
    // The store must be byte for byte what it was, since saving now would replace the user's file
    // with half-loaded settings.
    EXPECT_EQ(tp.files.files.at(TestPlatform::storePath()), original);
    const QString core = QString::fromUtf8(tp.files.files.at(QStringLiteral("/opt/nembra/CORE_20261221-090531.log")));
    EXPECT_TRUE(core.contains(QStringLiteral("Detected Critical error; [mdlCommon/LoadEnv] 13:")));
    EXPECT_FALSE(core.contains(QStringLiteral("SaveEnv")));
}

TEST(Termination, AskedForBeforeAnErrorEndsWithoutTheBox)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    tp.setStoreText(QStringLiteral("[Nembra_2\\General]\nUseSSTP=perhaps\n"));
    InitBuildInfo(ctx);
    // The request is already pending when Main meets the bad value. The error still gives exit
    // code 1 and its log entry, but nobody is asked to close a box.
    RequestTermination(ctx);
    EXPECT_EQ(ExpectProcessEnd([&] { Main(ctx); }), 1);
    EXPECT_TRUE(tp.messages.shown.empty());
    EXPECT_TRUE(test::LogWithoutTimes(ctx).last().contains(QStringLiteral("[mdlCommon/LoadEnv] 13:")));
}

TEST(Termination, BeforeTheSettingsAreLoadedWaitsForThem)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Indicator]\nPosition=3\n"));
    InitBuildInfo(ctx);
    RequestTermination(ctx); // nothing loaded yet: nothing may be written
    EXPECT_TRUE(tp.process.ends.empty());
    EXPECT_EQ(tp.files.atomicWrites, 0);
    // Main loads the settings first and then honours the pending request, so this is an ordinary
    // exit with code 0 and a complete save.
    EXPECT_EQ(ExpectProcessEnd([&] { Main(ctx); }), 0);
    EXPECT_TRUE(tp.storeText().contains(QStringLiteral("Position=3"))); // the stored value, not the default
    EXPECT_TRUE(LogWithoutTimes(ctx).last().endsWith(QStringLiteral("(OnExitProc) Operation completed.")));
}

} // namespace
} // namespace nembra
