/*
 * Tests the dialog that LoadEnv opens when the store's installed version is not the program's own.
 * The platform double catches the modal run and calls onModal with the dialog, so a test sets
 * controls and closes it there, and LoadEnv then carries on. Closing copies the choices into
 * ctx.env; they reach the store at the exit. The tests cover captions and defaults, the ways of
 * closing, when the dialog is shown or skipped, a request to terminate around it, and a whole run
 * from Main to exit and next start.
 */
#include "dialogs/FrmConfigulation.h"

#include "DialogFixture.h"
#include "app/Shutdown.h"
#include "app/Startup.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace nembra {
namespace {

using test::DialogFixture;
using test::LogWithoutTimes;
using test::TestPlatform;

// The first-run dialog as LoadEnv runs it: an empty store, the double answering the modal run.
class FrmConfigulationTest : public ::testing::Test {
protected:
    // The version has to be known before LoadEnv compares it with the stored one.
    void SetUp() override { InitBuildInfo(ctx); }

    // Runs LoadEnv; `answer` plays the user while the dialog is open.
    void RunLoadEnv(const std::function<void(FrmConfigulation&)>& answer)
    {
        // The hook refers to answer, which lasts only until RunLoadEnv returns, so a test must not
        // open the dialog again afterwards without setting its own hook.
        tp.services.onModal = [&](QDialog& d) {
            auto* dialog = qobject_cast<FrmConfigulation*>(&d);
            // Leaves just the hook: answer is not called, and LoadEnv goes on.
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
        };
        LoadEnv(ctx);
    }

    static void key(QWidget* w, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }

    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(FrmConfigulationTest, ControlsAndCaptions)
{
    RunLoadEnv([](FrmConfigulation& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Nembra XP の初期設定"));
        EXPECT_TRUE(f.isModal());
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        // Equal minimum and maximum mean that the window cannot be resized.
        EXPECT_EQ(f.minimumSize(), f.maximumSize());
        // Controls are looked up by object name, where members of an array carry their index in
        // brackets. The ampersands mark the access keys and are part of the caption.
        const std::pair<const char*, const char*> captions[] = {
            {"lblInfo(0)", "Welcome to Nembra XP !"},
            {"lblInfo(1)", ""},
            {"lblInfo(2)", "より詳細な設定は、起動完了後にメイン メニューの「オプションの設定...」を使用してください。"},
            {"lblInfo(3)", ""},
            {"fraGeneral", "一般設定"},
            {"chkShowTrayIcon", "タスク トレイにアイコンを表示する(&T)"},
            {"chkDebugInterface", "開発用インタフェースを有効化する(&D)"},
            {"chkUseHotkey", "Hotkeyを使用する(&H)"},
            {"fraIndicator", "インジケータの設定"},
            {"chkShowLongRunInfo", "LongRun情報を表示する(&L)"},
            {"chkUseLayeredWindow", "半透明で表示する(&Y)"},
            {"frmIndicatorPos", "インジケータの位置"},
            {"optIndicatorPos(0)", "左上(&0)"},
            {"optIndicatorPos(1)", "右上(&1)"},
            {"optIndicatorPos(2)", "左下(&2)"},
            {"optIndicatorPos(3)", "右下(&3)"},
            {"cmdOK", "継続(&A) >"},
        };
        for (const auto& [name, text] : captions) {
            QWidget* w = f.findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(DialogFixture::caption(w), QString::fromUtf8(text)) << name;
        }
        // These have no caption to compare, so it is enough that they exist.
        for (const char* name : {"shpTitle", "linBorder(0)", "linBorder(1)", "fraContainer"})
            EXPECT_NE(f.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
        EXPECT_TRUE(f.lblInfo[0]->font().bold());
        EXPECT_TRUE(f.cmdOK->isDefault());
        // The answer has to close the dialog, as that is what stores the choices.
        f.close();
    });
    EXPECT_EQ(tp.services.modal, QStringList{QStringLiteral("frmConfigulation")});
}

TEST_F(FrmConfigulationTest, AnEmptyStoreShowsTheStoreDefaults)
{
    RunLoadEnv([](FrmConfigulation& f) {
        EXPECT_TRUE(f.chkShowTrayIcon->isChecked());
        EXPECT_FALSE(f.chkDebugInterface->isChecked());
        EXPECT_TRUE(f.chkUseHotkey->isChecked());
        EXPECT_TRUE(f.chkShowLongRunInfo->isChecked());
        EXPECT_TRUE(f.chkUseLayeredWindow->isChecked());
        EXPECT_TRUE(f.chkUseLayeredWindow->isEnabled());
        EXPECT_TRUE(f.optIndicatorPos[0]->isChecked());
        f.close();
    });
    // The lines come from opening and closing the dialog. Each must be present; their order is not
    // checked.
    const QStringList log = LogWithoutTimes(ctx);
    for (const char* line : {"Application\tfrmConfigulation: (Load) Operation started.",
                             "Application\tfrmConfigulation: (FormInit) Operation completed.",
                             "Application\tfrmConfigulation: (QueryUnload) Operation started.",
                             "Application\tfrmConfigulation: (UpdateEnv) Operation completed.",
                             "Application\tfrmConfigulation: (QueryUnload) Operation completed."})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST_F(FrmConfigulationTest, EveryWayOfClosingStoresTheChoices)
{
    using Close = std::function<void(FrmConfigulation&)>;
    // Enter and Escape are sent to a check box and not to the button, so the dialog has to handle
    // them wherever the focus is. Escape stores the choices like the others and does not cancel.
    const std::pair<const char*, Close> ways[] = {
        {"button", [](FrmConfigulation& f) { f.cmdOK->click(); }},
        {"Enter", [](FrmConfigulation& f) { key(f.chkShowTrayIcon, Qt::Key_Return); }},
        {"Escape", [](FrmConfigulation& f) { key(f.chkShowTrayIcon, Qt::Key_Escape); }},
        {"close box", [](FrmConfigulation& f) { f.close(); }},
    };
    for (const auto& [way, close] : ways) {
        TestPlatform local;
        AppContext lctx{local.platform()};
        InitBuildInfo(lctx);
        bool closed = false;
        // close comes from a structured binding, which a lambda could not capture by reference
        // before C++20, hence the copy.
        local.services.onModal = [&, close = close](QDialog& d) {
            auto& f = static_cast<FrmConfigulation&>(d);
            // Each choice is the opposite of its default, or another position, so a value that was
            // never stored would show up below.
            f.chkShowTrayIcon->setChecked(false);
            f.chkDebugInterface->setChecked(true);
            f.chkUseHotkey->setChecked(false);
            f.chkShowLongRunInfo->setChecked(false);
            f.chkUseLayeredWindow->setChecked(false);
            f.optIndicatorPos[3]->setChecked(true);
            close(f);
            // Read inside the hook, right after closing and while the dialog is sure to exist.
            closed = f.isHidden();
        };
        LoadEnv(lctx);
        EXPECT_TRUE(closed) << way;
        const EnvSettings& e = lctx.env;
        EXPECT_FALSE(e.ShowTrayIcon) << way;
        EXPECT_TRUE(e.EnableDebugInterface) << way;
        EXPECT_FALSE(e.UseHotkeys) << way;
        EXPECT_FALSE(e.ShowLongRunInfo) << way;
        EXPECT_FALSE(e.DrawLayered) << way;
        EXPECT_EQ(e.Position, 3) << way;
        // Only the position command runs; the rest is applied by Main's replay.
        auto* frmMain = qobject_cast<FrmMain*>(lctx.forms.frmMain.data());
        ASSERT_NE(frmMain, nullptr) << way;
        EXPECT_TRUE(frmMain->mnuIndicatorPosList[3]->isChecked()) << way;
        const QStringList log = LogWithoutTimes(lctx);
        EXPECT_TRUE(log.contains(QStringLiteral("User\tfrmMain: (mnuIndicatorPosList_Click) Index: 3"))) << way;
        EXPECT_TRUE(log.filter(QStringLiteral("frmMain: (mnuShowTrayIcon_Click)")).isEmpty()) << way;
        // One closing must store once, even where a click or key leads on to the close handling.
        EXPECT_EQ(log.filter(QStringLiteral("frmConfigulation: (UpdateEnv) Operation completed.")).size(), 1) << way;
        // Nothing is written before the exit.
        EXPECT_EQ(local.files.atomicWrites, 0) << way;
        EXPECT_TRUE(lctx.SettingsLoaded) << way;
        // The form was loaded by the dialog's position command and has no owner in the test, so it
        // is deleted here, before the context it works on goes away.
        delete frmMain;
    }
}

TEST_F(FrmConfigulationTest, WithoutLayeredWindowsTheTranslucencyBoxIsLocked)
{
    // The box is ticked by default, but without layered windows it is cleared and disabled.
    // Closing then stores DrawLayered as false, with LayerAlpha at 100.
    tp.os.info = {4, 0, 0, 2, {}}; // NT 4.0
    RunLoadEnv([](FrmConfigulation& f) {
        EXPECT_FALSE(f.chkUseLayeredWindow->isChecked());
        EXPECT_FALSE(f.chkUseLayeredWindow->isEnabled());
        f.close();
    });
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_EQ(ctx.env.LayerAlpha, 100);
}

TEST_F(FrmConfigulationTest, ShownOnlyWhenTheInstalledVersionDiffers)
{
    QWidget splash;
    ctx.forms.frmOpening = &splash;
    // A null version means that no store is set at all. An older version brings the dialog back,
    // even one that differs in just the last digit.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true}, {"2.00.0001", false}, {"2.00.0000", true}, {"0.03.0313", true}};
    for (const auto& [stored, shown] : cases) {
        TestPlatform local;
        AppContext lctx{local.platform()};
        InitBuildInfo(lctx);
        lctx.forms.frmOpening = &splash;
        if (stored)
            local.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=") + QLatin1String(stored) + u'\n');
        splash.show();
        // Both start with the value that fails the checks below, so a hook that did not run cannot
        // pass for a good result.
        bool splashHidden = false;
        bool loadedDuring = true;
        local.services.onModal = [&](QDialog& d) {
            // Taken while the dialog is up: the splash is hidden only for that time and is visible
            // again once LoadEnv returns.
            splashHidden = splash.isHidden();
            loadedDuring = lctx.SettingsLoaded;
            d.close();
        };
        LoadEnv(lctx);
        EXPECT_EQ(local.services.modal.size(), shown ? 1 : 0) << (stored ? stored : "(empty)");
        if (shown) {
            EXPECT_TRUE(splashHidden);
            EXPECT_FALSE(loadedDuring);
        }
        EXPECT_TRUE(splash.isVisible());
        EXPECT_TRUE(lctx.SettingsLoaded);
        // The form exists only if the dialog was shown; otherwise the pointer is null, and
        // deleting null does nothing.
        delete lctx.forms.frmMain.data();
    }
}

TEST_F(FrmConfigulationTest, AnEndAskedForDuringTheDialogClosesItAndWaits)
{
    // The real modal loop this time: the end arrives while it runs.
    tp.services.onModal = [&](QDialog& d) {
        auto& f = static_cast<FrmConfigulation&>(d);
        f.optIndicatorPos[1]->setChecked(true);
        // A zero timer fires once an event loop runs, so the request arrives inside exec()
        // although it is queued before it.
        QTimer::singleShot(0, &f, [&] { RequestTermination(ctx); });
        f.hide();
        f.exec();
    };
    LoadEnv(ctx);
    // The request is noted but not carried out: LoadEnv finishes, keeps the position chosen in the
    // dialog and ends nothing itself.
    EXPECT_TRUE(ctx.TerminationPending);
    EXPECT_TRUE(tp.process.ends.empty());
    EXPECT_EQ(ctx.env.Position, 1);
    EXPECT_TRUE(ctx.SettingsLoaded);
    delete ctx.forms.frmMain.data();
}

// Start-up waits for the dialog and nothing else of the program is on screen: minimised, it
// comes straight back. With another window of the program on screen it may stay minimised.
TEST_F(FrmConfigulationTest, CannotBeLeftMinimisedWithNothingElseOnScreen)
{
    QWidget other;
    RunLoadEnv([&](FrmConfigulation& f) {
        f.show();
        f.setWindowState(Qt::WindowMinimized);
        // The window comes back through the event loop, so the test lets it run for up to two
        // seconds and goes on as soon as the dialog is restored.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isMinimized(); }, 2000));
        EXPECT_TRUE(f.isVisible());

        other.show();
        f.setWindowState(Qt::WindowMinimized);
        // Nothing should happen here, so there is no event to wait for. The pause gives a wrong
        // restore time to show itself.
        QTest::qWait(100);
        EXPECT_TRUE(f.isMinimized());
        other.hide();
        f.cmdOK->click();
    });
    delete ctx.forms.frmMain.data();
}

TEST_F(FrmConfigulationTest, AnEndAskedForWhileLoadingSkipsTheDialog)
{
    // Set before loading starts: the dialog is left out, yet the settings still count as loaded.
    ctx.TerminationPending = true;
    LoadEnv(ctx);
    EXPECT_TRUE(tp.services.modal.isEmpty());
    EXPECT_TRUE(ctx.SettingsLoaded);
}

// Start-up with an empty store: the choices come up with the program and are stored at the exit.
TEST_F(FrmConfigulationTest, MainAppliesTheChoicesAndTheExitRecordsTheVersion)
{
    // Must be set before Main, which loads the settings and so opens the dialog.
    tp.services.onModal = [](QDialog& d) {
        auto& f = static_cast<FrmConfigulation&>(d);
        f.chkShowLongRunInfo->setChecked(false);
        f.optIndicatorPos[2]->setChecked(true);
        f.cmdOK->click();
    };
    Main(ctx);
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    ASSERT_NE(frmMain, nullptr);
    // One frmMain, loaded by the dialog's position command and used by Main after it.
    EXPECT_EQ(LogWithoutTimes(ctx).filter(QStringLiteral("frmMain: (Load) Operation started.")).size(), 1);
    EXPECT_FALSE(frmMain->mnuShowLongRunInfo->isChecked());
    EXPECT_TRUE(frmMain->mnuIndicatorPosList[2]->isChecked());
    EXPECT_EQ(ctx.env.Position, 2);

    // The store is read after this call, because the choices and the version are written during
    // the exit, which ends with code 0.
    EXPECT_EQ(test::ExpectProcessEnd([&] { ExitCommand(ctx); }), 0);
    const QString store = tp.storeText();
    EXPECT_TRUE(store.contains(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"))) << store.toStdString();
    EXPECT_TRUE(store.contains(QStringLiteral("ShowLongRunInfo=False\n")));
    EXPECT_TRUE(store.contains(QStringLiteral("Position=2\n")));

    // Main's forms live as long as the program; this one ends here.
    for (QWidget* form : {ctx.forms.frmIndicator.data(), ctx.forms.frmMain.data(), ctx.forms.frmOpening.data(),
                          ctx.forms.frmDebug.data(), ctx.forms.frmVersion.data()})
        delete form;

    // The next start finds the version and shows no dialog.
    TestPlatform next;
    // Passes the text written by the first run to a new platform, so the second start depends on
    // nothing but the store: the version stops the dialog, and the choices come back from it.
    next.setStoreText(store);
    AppContext nctx{next.platform()};
    InitBuildInfo(nctx);
    LoadEnv(nctx);
    EXPECT_TRUE(next.services.modal.isEmpty());
    EXPECT_EQ(nctx.env.Position, 2);
    EXPECT_FALSE(nctx.env.ShowLongRunInfo);
}

} // namespace
} // namespace nembra
