/*
 * Moves the program's settings between the store and ctx.env, together with the profiles and
 * hotkeys. LoadEnv reads everything, shows the first-run dialog when the stored version differs
 * from the running build, and only then marks the settings as loaded. SaveEnv writes the same
 * sections and keys back along with the build's version, which is what keeps the dialog away at
 * the next start. In both, a ProgramError ends the remaining steps and goes to OnErrorProc.
 */
#include "app/EnvStore.h"

#include "app/Startup.h"
#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "dialogs/FrmConfigulation.h"
#include "error/ProgramError.h"
#include "hotkeys/HotkeyTable.h"
#include "profiles/ProfileStore.h"

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");
const QString kVersionSection = QStringLiteral("Installed Version");
const QString kVersionKey = QStringLiteral("Nembra_2");
const QString kGeneral = QStringLiteral("Nembra_2\\General");
const QString kIndicator = QStringLiteral("Nembra_2\\Indicator");

// The default travels as text, in the same BooleanText form that SaveEnv writes.
bool ReadBool(AppContext& ctx, const QString& section, const char* key, bool defaultValue)
{
    return GetBooleanSetting(ctx, section, QLatin1String(key), BooleanText(defaultValue));
}

int16_t ReadInt(AppContext& ctx, const QString& section, const char* key, int16_t defaultValue)
{
    return GetInteger16Setting(ctx, section, QLatin1String(key), QString::number(defaultValue));
}

} // namespace

void LoadEnv(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("LoadEnv"));
    try {
        // The version that last went through SaveEnv; it is compared with the running build
        // further down.
        const QString storedVersion = GetSetting(ctx, kVersionSection, kVersionKey, {});
        EnvSettings& e = ctx.env;
        e.ShowTrayIcon = ReadBool(ctx, kGeneral, "ShowTrayIcon", true);
        e.EnableDebugInterface = ReadBool(ctx, kGeneral, "EnableDebugInterface", false);
        e.ShowTopMost = ReadBool(ctx, kIndicator, "ShowTopMost", true);
        e.Position = ReadInt(ctx, kIndicator, "Position", 0);
        e.DrawLayered = ReadBool(ctx, kIndicator, "DrawLayered", true);
        e.LayerAlpha = ReadInt(ctx, kIndicator, "LayerAlpha", 75);
        e.ShowLongRunInfo = ReadBool(ctx, kIndicator, "ShowLongRunInfo", true);
        e.UseSSTP = ReadBool(ctx, kGeneral, "UseSSTP", true);
        e.SendToAllServer = ReadBool(ctx, kGeneral, "SendToAllServer", true);
        e.TryDirectSSTP = ReadBool(ctx, kGeneral, "TryDirectSSTP", true);

        // Has to follow the reads above, because it overrides them: without layered windows a
        // stored DrawLayered of true and LayerAlpha of 75 become false and 100.
        if (!HasLayeredWindows(GetPlatformName(ctx))) {
            e.DrawLayered = false;
            e.LayerAlpha = 100;
        }

        LoadProfile(ctx);
        LoadHotkeys(ctx);

        // An end asked for before the dialog could open takes its choices as they stand.
        if (storedVersion.compare(ctx.build.VersionString, Qt::CaseInsensitive) != 0 && !ctx.TerminationPending) {
            // frmOpening is hidden while the dialog is up and shown again afterwards. It is tested
            // anew each time, so the second step does not rely on the first.
            if (ctx.forms.frmOpening)
                ctx.forms.frmOpening->hide();
            ShowFirstRunDialog(ctx, LoadFrmMain(ctx));
            if (ctx.forms.frmOpening)
                ctx.forms.frmOpening->show();
        }
        // Only now are the first-run choices in the records too; an end asked for meanwhile waits.
        ctx.SettingsLoaded = true;
    } catch (const ProgramError& e) {
        // Values read before the error stay in ctx.env, but SettingsLoaded is not set on this
        // path.
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("LoadEnv"));
    }
    // Reached after a handled error too, so the scope is completed either way.
    scope.complete();
}

void SaveEnv(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("SaveEnv"));
    try {
        const EnvSettings& e = ctx.env;
        // Storing the running build's version makes the next LoadEnv of the same build skip the
        // first-run dialog. Upper and lower case do not matter in that comparison.
        SaveSetting(ctx, kVersionSection, kVersionKey, ctx.build.VersionString);
        SaveSetting(ctx, kGeneral, QStringLiteral("ShowTrayIcon"), BooleanText(e.ShowTrayIcon));
        SaveSetting(ctx, kGeneral, QStringLiteral("EnableDebugInterface"), BooleanText(e.EnableDebugInterface));
        // Section and key must match those in LoadEnv exactly; a new setting needs a line in both
        // functions.
        SaveSetting(ctx, kIndicator, QStringLiteral("Position"), QString::number(e.Position));
        SaveSetting(ctx, kIndicator, QStringLiteral("ShowTopMost"), BooleanText(e.ShowTopMost));
        SaveSetting(ctx, kIndicator, QStringLiteral("DrawLayered"), BooleanText(e.DrawLayered));
        SaveSetting(ctx, kIndicator, QStringLiteral("LayerAlpha"), QString::number(e.LayerAlpha));
        SaveSetting(ctx, kIndicator, QStringLiteral("ShowLongRunInfo"), BooleanText(e.ShowLongRunInfo));
        SaveSetting(ctx, kGeneral, QStringLiteral("UseSSTP"), BooleanText(e.UseSSTP));
        SaveSetting(ctx, kGeneral, QStringLiteral("SendToAllServer"), BooleanText(e.SendToAllServer));
        SaveSetting(ctx, kGeneral, QStringLiteral("TryDirectSSTP"), BooleanText(e.TryDirectSSTP));
        SaveProfile(ctx);
        SaveHotkeys(ctx);
        // Comes last so that the profiles and hotkeys are covered by the same flush.
        FlushSettings(ctx);
    } catch (const ProgramError& e) {
        // What was saved before the error is still flushed, and this happens before the error is
        // reported.
        FlushSettingsQuietly(ctx);
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("SaveEnv"));
    }
    scope.complete();
}

} // namespace nembra
