/*
 * Loads and frees the hook library through the platform's module loader and keeps KeyhookInstalled
 * in step with it. InstallKeyhook loads once and then refuses while the flag is set;
 * UninstallKeyhook repeats the release until the module is gone or will not go. In both, the
 * result stays -1 on the paths that never reach the loader.
 */
#include "hotkeys/Keyhook.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "platform/ModuleLoader.h"

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");
const QString kLibrary = QStringLiteral("Keyhook.dll");

void Log(AppContext& ctx, const QString& procedure, const QString& text, int16_t event = logev::Text)
{
    WriteLog(ctx, logcat::Application, event, kModule, procedure, text);
}

} // namespace

int32_t InstallKeyhook(AppContext& ctx, bool force)
{
    const QString proc = QStringLiteral("InstallKeyhook");
    LogScope scope(ctx, kModule, proc);
    int32_t result = -1;
    if (!ctx.env.UseHotkeys && !force) {
        Log(ctx, proc, QStringLiteral("keyhook procedure not installed by option configulation."));
        ctx.KeyhookInstalled = false;
    } else if (ctx.KeyhookInstalled) {
        // The force flag overrides only the option: while KeyhookInstalled is set, a forced call
        // ends here too.
        Log(ctx, proc, QStringLiteral("Keyhook procedure already installed."));
    } else {
        Log(ctx, proc, QStringLiteral("Install keyhook procedure by option configulation."));
        const int32_t h = ctx.platform.modules->LoadLibraryA(kLibrary);
        if (h != 0) {
            Log(ctx, proc, QStringLiteral("Keyhook procedure installed., ") + QString::number(h));
            // A forced load is not recorded, so while the flag is false only a forced
            // UninstallKeyhook releases it.
            if (!force)
                ctx.KeyhookInstalled = true;
        } else {
            Log(ctx, proc, QStringLiteral("Cannot install keyhook procedure., 0"), logev::Error);
            ctx.platform.messages->msgBox(
                QStringLiteral("Keyhook.dllの読み込みに失敗しました。関連機能が使用できなくなります。"), MsgButtons::Ok,
                MsgIcon::Information, QStringLiteral("Nembra起動時の情報"));
            if (!force)
                ctx.KeyhookInstalled = false;
        }
        result = h;
    }
    scope.complete();
    return result;
}

int32_t UninstallKeyhook(AppContext& ctx, bool force)
{
    const QString proc = QStringLiteral("UninstallKeyhook");
    LogScope scope(ctx, kModule, proc);
    int32_t result = -1;
    int32_t counter = 0;
    bool stillLoaded = false;
    if (!ctx.KeyhookInstalled && !force) {
        Log(ctx, proc, QStringLiteral("keyhook procedure not installed by option configulation."));
    } else {
        // Each successful release drops one reference; the pass ends once the module is gone and
        // releasing "nothing" fails.
        counter = -1;
        int32_t r = 0;
        for (;;) {
            Log(ctx, proc, QStringLiteral("Trying uninstall one of keyhook procedure process."));
            // Looked up afresh in each round, because the handle is no longer valid once the last
            // reference has gone.
            const int32_t h = ctx.platform.modules->GetModuleHandleA(kLibrary);
            r = ctx.platform.modules->FreeLibrary(h);
            // The one real failure is a module that is present (h above 0) but not released (r is
            // 0).
            if (r != 0 || h <= 0) {
                Log(ctx, proc, QStringLiteral("Keyhook procedure uninstalled.: %1, %2").arg(r).arg(h));
                // Counting from -1 makes up for the last round, which finds nothing: two
                // references give three rounds, and -1 + 3 = 2.
                ++counter;
                stillLoaded = false;
                if (r != 0)
                    continue;
            } else {
                Log(ctx, proc, QStringLiteral("Cannot uninstall keyhook procedure.: %1, %2").arg(r).arg(h), logev::Error);
                ctx.platform.messages->msgBox(
                    QStringLiteral("Keyhook.dllの解放に失敗しました。この後、Windowsの動作がおかしいようであれば、コンピュータを再起動してください。"),
                    MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Nembra終了時の警告"));
                stillLoaded = true;
            }
            break;
        }
        // The loop is left only with r at 0, so the result is 0 even after a refused release;
        // stillLoaded tells the two apart.
        result = r;
    }
    // After a refused release the flag stays true, so a later call tries again.
    if (!force)
        ctx.KeyhookInstalled = stillLoaded;
    Log(ctx, proc, QStringLiteral("Keyhook procedure process counter: ") + QString::number(counter));
    scope.complete();
    return result;
}

} // namespace nembra
