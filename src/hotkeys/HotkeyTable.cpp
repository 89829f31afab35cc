#include "hotkeys/HotkeyTable.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/ErrorHandler.h"
#include "diag/ProgramError.h"

namespace nembra {

namespace {

const QString kSection = QStringLiteral("Nembra_2\\Hotkeys");
const QString kModule = QStringLiteral("mdlCommon");
constexpr int kSlots = 4;

QString SlotKey(const char* prefix, int slot)
{
    return QLatin1String(prefix) + QString::number(slot) + u')';
}

} // namespace

void LoadHotkeys(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("LoadHotkeys"));
    try {
        ctx.Hotkeys.assign(kSlots, HotkeyEntry{});
        for (int slot = 0; slot < kSlots; ++slot) {
            HotkeyEntry& h = ctx.Hotkeys[std::size_t(slot)];
            h.KeyMode = ToInteger16(GetSetting(ctx, kSection, SlotKey("KeyMode(", slot), QStringLiteral("-1")));
            h.AppPath = GetSetting(ctx, kSection, SlotKey("AppPath(", slot), {});
            h.AppOptions = GetSetting(ctx, kSection, SlotKey("AppOptions(", slot), {});
            h.AppMode = ToInteger16(GetSetting(ctx, kSection, SlotKey("AppMode(", slot), QStringLiteral("5")));
            if (h.KeyMode == -1)
                h.KeyMode = slot == 0 ? 2 : 0; // hibernate on [Fn]+[F4], run a program elsewhere
        }
        ctx.env.UseHotkeys = ToBoolean(GetSetting(ctx, kSection, QStringLiteral("UseHotkeys"), QStringLiteral("True")));
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("LoadHotkeys"));
    }
    scope.complete();
}

void SaveHotkeys(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("SaveHotkeys"));
    for (std::size_t slot = 0; slot < ctx.Hotkeys.size(); ++slot) {
        const HotkeyEntry& h = ctx.Hotkeys[slot];
        SaveSetting(ctx, kSection, SlotKey("KeyMode(", int(slot)), QString::number(h.KeyMode));
        SaveSetting(ctx, kSection, SlotKey("AppPath(", int(slot)), h.AppPath);
        SaveSetting(ctx, kSection, SlotKey("AppOptions(", int(slot)), h.AppOptions);
        SaveSetting(ctx, kSection, SlotKey("AppMode(", int(slot)), QString::number(h.AppMode));
    }
    SaveSetting(ctx, kSection, QStringLiteral("UseHotkeys"), BooleanText(ctx.env.UseHotkeys));
    scope.complete();
}

} // namespace nembra
