/*
 * Brings the program from an empty AppContext to a running indicator. Main installs the commands
 * and the log, shows the splash, reads the clock limits and the settings, then builds frmMain and
 * the indicator, connects the menu and replays the stored settings. The forms find one another
 * through ctx.forms, and frmMain's actions carry calls to parts the shell does not include. The
 * order matters: later steps read what earlier ones put into ctx, and a termination request that
 * came too early is honoured as soon as LoadEnv returns.
 */
#include "app/Startup.h"

#include "about/FrmOpening.h"
#include "app/EnvStore.h"
#include "app/MenuWiring.h"
#include "app/Shutdown.h"
#include "core/AppContext.h"
#include "core/BuildInfo.h"
#include "core/PlatformInfo.h"
#include "debugwin/FrmDebug.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "dialogs/FrmOption.h"
#include "error/ProgramError.h"
#include "hotkeys/Keyhook.h"
#include "hotkeys/SystemPowerState.h"
#include "notify/BatteryWatch.h"
#include "platform/LongRunLibrary.h"
#include "platform/OsVersion.h"
#include "power/LongRunModes.h"
#include "profiles/FrmProfile.h"
#include "profiles/ProfileMenu.h"
#include "shell/FrmIndicator.h"
#include "shell/Placement.h"
#include "shell/TrayIcon.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"
#include "shell/MenuCommands.h"
#include "sstp/LogMirror.h"
#include "sstp/SakuraScript.h"
#include "sstp/SstpTransport.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");

// Finds the splash through ctx.forms, so it does nothing when no splash is registered there.
void SetStatus(AppContext& ctx, const char* text)
{
    if (auto* splash = qobject_cast<FrmOpening*>(ctx.forms.frmOpening.data()))
        splash->SetStatusPainted(QLatin1String(text));
}

// Starts the poll loop from the defaults in PollState, where -1 marks values not seen yet. It has
// to run before timMain starts, or the first ticks would compare against old values.
void ResetPollState(AppContext& ctx)
{
    ctx.poll = PollState{};
    ctx.KeyhookInstalled = false;
}

} // namespace

// The first caller creates the form and later callers get the same one. ctx.forms holds a
// QPointer, which does not own the form but turns null when it is deleted; a call after that would
// build a new form.
FrmMain& LoadFrmMain(AppContext& ctx)
{
    if (auto* loaded = qobject_cast<FrmMain*>(ctx.forms.frmMain.data()))
        return *loaded;
    auto* frmMain = new FrmMain(ctx, nullptr, FrmMain::Controls::AtFirstShow);
    ctx.forms.frmMain = frmMain;
    return *frmMain;
}

void LogTargetSystem(AppContext& ctx)
{
    QString name = TargetSystemName(GetPlatformName(ctx));
    // Where the presented Windows version names nothing, name the real system.
    if (name.isEmpty())
        name = ctx.platform.os->systemName();
    WriteLog(ctx, logcat::System, logev::Text, kModule, QStringLiteral("Main"), QStringLiteral("Target: ") + name);
}

void Main(AppContext& ctx)
{
    // The exit command must exist before LoadEnv, because an end asked for during the first-run
    // dialog is carried out right after it.
    InstallAppCommands(ctx);
    InstallLogMirror(ctx);
    // The first log entries print ctx.build, so it is filled before them.
    InitBuildInfo(ctx);
    InitLogColumns(ctx);
    try {
        WriteLog(ctx, logcat::Application, logev::Started, kModule, QStringLiteral("Main"));
        WriteLog(ctx, logcat::System, logev::Text, kModule, QStringLiteral("Main"),
                 ctx.build.ProductName + QStringLiteral(" - ") + ctx.build.ReleaseLabel[0] + u' '
                     + ctx.build.ReleaseLabel[1] + QStringLiteral(" (") + ctx.build.VersionString + u')');
        LogTargetSystem(ctx);

        // Registered in ctx.forms before the first SetStatus, which looks for it there.
        auto* splash = new FrmOpening(ctx);
        ctx.forms.frmOpening = splash;
        splash->ShowPainted();

        SetStatus(ctx, "Initialize LongRun setting...");
        // Both limits are -1 until the library fills them. The first call delivers the maximum
        // through its second parameter, the second call the minimum through its third; `unused`
        // takes the other results.
        ctx.CpuMaxClock = -1;
        ctx.CpuMinClock = -1;
        int32_t unused = 0;
        ctx.platform.longRun->LongRun_GetStatus(3, &ctx.CpuMaxClock, &unused, &unused, &unused);
        ctx.platform.longRun->LongRun_GetStatus(4, &unused, &ctx.CpuMinClock, &unused, &unused);

        SetStatus(ctx, "Getting your setting...");
        LoadEnv(ctx);
        // RequestTermination only sets this flag while the settings are not loaded. Now that they
        // are, the exit can write them back without replacing the store with defaults.
        if (ctx.TerminationPending)
            ExitCommand(ctx);

        // The profile menu is frmMain's first use, unless the first-run dialog came before it.
        FrmMain* frmMain = &LoadFrmMain(ctx);
        // These callbacks keep plain pointers and references, so ctx and frmMain must outlive
        // every call made through them.
        frmMain->actions.showProfileEditor = [&ctx, frmMain] { ShowProfileEditor(ctx, *frmMain); };
        frmMain->actions.showOptions = [&ctx, frmMain] { ShowOptionsDialog(ctx, *frmMain); };
        frmMain->actions.installKeyhook = [&ctx](bool flag) { InstallKeyhook(ctx, flag); };
        frmMain->actions.uninstallKeyhook = [&ctx](bool flag) { UninstallKeyhook(ctx, flag); };
        frmMain->actions.standby = [&ctx] { return EnterStandby(ctx) != 0; };
        frmMain->actions.hibernate = [&ctx] { return EnterHibernate(ctx) != 0; };
        SetProfileMenu(ctx, *frmMain);
        auto* batteryWatch = new BatteryWatch(ctx, std::chrono::seconds(1), frmMain);
        // The watch is captured as a raw pointer: it must live as long as readings can arrive.
        ctx.commands.powerReading = [batteryWatch](const PowerReading& reading) { batteryWatch->update(reading); };

        ResetPollState(ctx);

        SetStatus(ctx, "Caching Gradation colors...");
        MakeGradColor(ctx);

        auto* frmIndicator = new FrmIndicator(ctx);
        ctx.forms.frmIndicator = frmIndicator;
        // Placed before it is first mapped: some window managers (xfwm4) keep a later move of a
        // mapped window off the screen edges.
        frmIndicator->Form_Load();
        // Values 0 to 3 name a corner. With any other the window stays where Form_Load left it.
        if (ctx.env.Position >= 0 && ctx.env.Position <= 3) {
            const CornerEdges edges = EdgesOfCorner(ctx.env.Position);
            MoveToCorner(ctx.platform.desktop, frmIndicator, edges.horizontal, edges.vertical);
        }
        frmIndicator->show();
        // Lets the indicator appear before the remaining set-up. timMain is not started yet, so no
        // tick can run in here.
        QCoreApplication::processEvents();

        SetStatus(ctx, "Setting up environment...");
        // Four ticks a second. A QTimer fires only from event processing, and here not before 250
        // ms have passed, so starting it ahead of the connections does not by itself bring a tick
        // in between them.
        frmMain->timMain->setInterval(250);
        frmMain->timMain->start();
        ConnectPowerCommands(ctx, *frmMain, *frmIndicator);
        ConnectShellCommands(ctx, *frmMain, *frmIndicator);
        // Connects element 0 of mnuProfileList only if the list already has one, so it has to
        // follow whatever fills the list.
        ConnectAppMenuCommands(ctx, *frmMain);
        frmMain->mnuDebug->setChecked(false);
        ReplayStoredSettings(ctx, *frmMain);
        NoticeProcessorConflicts(ctx);
        // The log entry is for later diagnosis, the tray notice for the user, who would otherwise
        // wonder why the strip does not dock.
        if (ctx.notices.waylandOnly) {
            WriteLog(ctx, logcat::System, logev::Error, kModule, QStringLiteral("Main"),
                     QStringLiteral("Wayland session without an X server, the indicator cannot dock at a corner"));
            ShowTrayNotice(ctx, QStringLiteral("'Nembra 2' - インジケータ"),
                           QStringLiteral("このデスクトップ (X サーバーのない Wayland セッション) では、インジケータを画面の隅に"
                                          "配置することも、常に手前に表示することもできません。\r\n\r\n"
                                          "XWayland を有効にすると、インジケータは画面の隅に表示されます。"));
        }

        if (ctx.env.UseSSTP) {
            SetStatus(ctx, "Initialize SSTP protocol...");
            // Without a successful InitSSTP the script tables stay empty.
            if (InitSSTP(ctx) == kTrue)
                MakeSakuraScript(ctx);
        }
        SetStatus(ctx, "Cleaning up...");
        WriteLog(ctx, logcat::Application, logev::Completed, kModule, QStringLiteral("Main"));

        // The QPointer is null if the splash has already gone; the test then skips this block, and
        // the delete further down does nothing on null.
        if (ctx.forms.frmOpening) {
            ctx.forms.frmOpening->hide();
            ctx.forms.frmOpening->close();
        }
        // The close queues the splash's deletion from inside the close event's delivery, a level
        // the main loop never returns to, so it would stay loaded (its picture and surface) for the
        // whole run. Its QueryUnload has run: unload it now.
        delete ctx.forms.frmOpening.data();
    } catch (const ProgramError& e) {
        // A ProgramError from any step ends the sequence here, and the steps after it are not made
        // up for.
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("Main"));
    }
}

} // namespace nembra
