/*
 * Moves the hotkey slots and the UseHotkeys switch between the settings store and the context,
 * under the same keys in both directions. Loading rebuilds the whole table first, while saving
 * goes by the table's current size. LoadHotkeys therefore has to come before SaveHotkeys: with an
 * empty table only UseHotkeys would be written.
 */
#include "hotkeys/HotkeyTable.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"

namespace nembra {

namespace {

const QString kSection = QStringLiteral("Nembra_2\\Hotkeys");
const QString kModule = QStringLiteral("mdlCommon");
constexpr int kSlots = 4;

} // namespace

void LoadHotkeys(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("LoadHotkeys"));
    try {
        // Sizes the table before the loop indexes it; old entries are dropped, so nothing of an
        // earlier load survives.
        ctx.Hotkeys.assign(kSlots, HotkeyEntry{});
        for (int slot = 0; slot < kSlots; ++slot) {
            HotkeyEntry& h = ctx.Hotkeys[std::size_t(slot)];
            h.KeyMode = GetInteger16Setting(ctx, kSection, IndexedKey("KeyMode(", slot), QStringLiteral("-1"));
            h.AppPath = GetSetting(ctx, kSection, IndexedKey("AppPath(", slot), {});
            h.AppOptions = GetSetting(ctx, kSection, IndexedKey("AppOptions(", slot), {});
            h.AppMode = GetInteger16Setting(ctx, kSection, IndexedKey("AppMode(", slot), QStringLiteral("5"));
            // -1 is the default handed to the read above, so it marks a slot without a stored
            // mode; a stored -1 is treated the same.
            if (h.KeyMode == -1)
                h.KeyMode = slot == 0 ? 2 : 0; // hibernate on [Fn]+[F4], run a program elsewhere
        }
        ctx.env.UseHotkeys = GetBooleanSetting(ctx, kSection, QStringLiteral("UseHotkeys"), QStringLiteral("True"));
    } catch (const ProgramError& e) {
        // UseHotkeys is read last, so an error in a slot reaches this point with the switch
        // unchanged.
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("LoadHotkeys"));
    }
    scope.complete();
}

void SaveHotkeys(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("SaveHotkeys"));
    for (std::size_t slot = 0; slot < ctx.Hotkeys.size(); ++slot) {
        const HotkeyEntry& h = ctx.Hotkeys[slot];
        SaveSetting(ctx, kSection, IndexedKey("KeyMode(", int(slot)), QString::number(h.KeyMode));
        SaveSetting(ctx, kSection, IndexedKey("AppPath(", int(slot)), h.AppPath);
        SaveSetting(ctx, kSection, IndexedKey("AppOptions(", int(slot)), h.AppOptions);
        SaveSetting(ctx, kSection, IndexedKey("AppMode(", int(slot)), QString::number(h.AppMode));
    }
    SaveSetting(ctx, kSection, QStringLiteral("UseHotkeys"), BooleanText(ctx.env.UseHotkeys));
    scope.complete();
}

} // namespace nembra
