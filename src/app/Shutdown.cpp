#include "app/Shutdown.h"

#include "app/EnvStore.h"
#include "core/AppContext.h"
#include "core/Commands.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "hotkeys/Keyhook.h"
#include "platform/ProcessControl.h"
#include "shell/FrmMain.h"
#include "shell/TrayIcon.h"

#include <QApplication>

namespace nembra {

namespace {
const QString kModule = QStringLiteral("mdlCommon");
}

void OnExitProc(AppContext& ctx)
{
    try {
        WriteLog(ctx, logcat::Application, logev::Started, kModule, QStringLiteral("OnExitProc"));
        // Releases the hook library as often as the process holds it, whatever the option says.
        ctx.KeyhookInstalled = true;
        UninstallKeyhook(ctx, false);
        SaveEnv(ctx);
        // Removed even when switched off in the settings.
        if (auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data()))
            UpdateTrayIcon(ctx, *frmMain, kDefaultTrayPicture, kTrayTip, traymode::Delete, true);
        WriteLog(ctx, logcat::Application, logev::Completed, kModule, QStringLiteral("OnExitProc"), {}, kTrue);
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("OnExitProc"));
    }
    EndProcessNow(*ctx.platform.process, 0);
}

void InstallAppCommands(AppContext& ctx)
{
    ctx.commands.exit = [&ctx] {
        WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmMain"), QStringLiteral("mnuExit_Click"));
        OnExitProc(ctx);
    };
}

void RequestTermination(AppContext& ctx)
{
    if (ctx.error.active)
        EndDuringErrorHandler(ctx);
    if (!ctx.SettingsLoaded) {
        ctx.TerminationPending = true;
        // The first-run dialog closes as its close box would, keeping its choices for the exit.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        return;
    }
    // Nobody may be there to answer a box (a logout, a service manager): an error on the way out
    // goes to the log and standard error, and the exit code says it.
    ctx.TerminationPending = true;
    ExitCommand(ctx);
}

} // namespace nembra
