/*
 * Carries the notification settings between the store's texts and `ctx.env.Notify`, checking them
 * on the way in. LoadNotifySettings passes each key through ReadNumber or ReadFlag, which put a
 * default in place of an unusable text and log it. A missing critical action stays Unasked in
 * memory until CriticalActionOf settles it through DefaultAction. SaveNotifySettings writes the
 * same keys back from memory.
 */
#include "notify/NotifyStore.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "error/ProgramError.h"
#include "platform/SystemSleep.h"

#include <functional>
#include <optional>

namespace nembra {

namespace {

const QString kSection = QStringLiteral("Nembra_2\\Notify");
const QString kModule = QStringLiteral("mdlNotify");

void LogFallback(AppContext& ctx, const char* key, const QString& text, const QString& used)
{
    WriteLog(ctx, logcat::System, logev::Error, kModule, QStringLiteral("LoadNotifySettings"),
             QStringLiteral("[%1] %2=%3 is out of range, %4 is used").arg(kSection, QLatin1String(key), text, used));
}

// The stored text, empty when the key is absent.
QString Stored(AppContext& ctx, const char* key)
{
    // With an empty default, a key stored with an empty text looks the same as an absent one, and
    // both take the default without a log entry.
    return GetSetting(ctx, kSection, QLatin1String(key), {});
}

// `fallback` gives the value for a stored text that is not one; by default `absent`.
int16_t ReadNumber(AppContext& ctx, const char* key, int16_t absent, int lowest, int highest,
                   const std::function<int16_t()>& fallback = {})
{
    const QString text = Stored(ctx, key);
    if (text.isEmpty())
        return absent;
    // Stays empty when the conversion throws, so a text that is no number and a number out of
    // range share the fallback below. A LowLevel of 60 converts but fails the 2 to 50 range.
    std::optional<int16_t> value;
    try {
        value = ToInteger16(text);
    } catch (const ProgramError&) {
    }
    if (value && *value >= lowest && *value <= highest)
        return *value;
    // The fallback is called only for a bad text, so its cost is not paid for an absent or valid
    // one.
    const int16_t used = fallback ? fallback() : absent;
    LogFallback(ctx, key, text, QString::number(used));
    return used;
}

bool ReadFlag(AppContext& ctx, const char* key, bool defaultValue)
{
    const QString text = Stored(ctx, key);
    if (text.isEmpty())
        return defaultValue;
    try {
        return ToBoolean(text);
    } catch (const ProgramError&) {
    }
    LogFallback(ctx, key, text, BooleanText(defaultValue));
    return defaultValue;
}

// Hibernation where logind offers it without asking, else standby, else nothing.
int16_t DefaultAction(AppContext& ctx)
{
    // Without a sleep service there is nothing to ask, so the answer is Nothing.
    if (!ctx.platform.sleep)
        return criticalaction::Nothing;
    if (ctx.platform.sleep->offers(PowerAction::Hibernate))
        return criticalaction::Hibernate;
    if (ctx.platform.sleep->offers(PowerAction::Standby))
        return criticalaction::Standby;
    return criticalaction::Nothing;
}

} // namespace

void LoadNotifySettings(AppContext& ctx)
{
    NotifySettings& n = ctx.env.Notify;
    // A fresh object supplies the defaults, whatever `ctx.env.Notify` holds at this moment.
    const NotifySettings defaults;
    n.LowLevel = ReadNumber(ctx, "LowLevel", defaults.LowLevel, 2, 50);
    n.CriticalLevel = ReadNumber(ctx, "CriticalLevel", defaults.CriticalLevel, 1, 49);
    // The two ranges overlap from 2 to 49, so each level can pass alone and the pair still be
    // wrong, as with LowLevel 10 and CriticalLevel 20. Both are reset together, since one default
    // beside the other stored value could be crossed again.
    if (n.CriticalLevel >= n.LowLevel) {
        LogFallback(ctx, "CriticalLevel", QString::number(n.CriticalLevel),
                    QStringLiteral("%1 with LowLevel=%2").arg(defaults.CriticalLevel).arg(defaults.LowLevel));
        n.LowLevel = defaults.LowLevel;
        n.CriticalLevel = defaults.CriticalLevel;
    }
    // An absent key gives Unasked and asks nobody; a bad text calls DefaultAction right here,
    // during loading.
    n.CriticalAction = ReadNumber(ctx, "CriticalAction", criticalaction::Unasked, criticalaction::Nothing, criticalaction::PowerOff,
                                  [&ctx] { return DefaultAction(ctx); });
    n.CountdownSeconds = ReadNumber(ctx, "CountdownSeconds", defaults.CountdownSeconds, 10, 600);
    n.NotifyPowerSource = ReadFlag(ctx, "NotifyPowerSource", defaults.NotifyPowerSource);
    n.NotifyLow = ReadFlag(ctx, "NotifyLow", defaults.NotifyLow);
    n.NotifyCritical = ReadFlag(ctx, "NotifyCritical", defaults.NotifyCritical);
    n.NotifyFull = ReadFlag(ctx, "NotifyFull", defaults.NotifyFull);
    n.ShowChargeInTip = ReadFlag(ctx, "ShowChargeInTip", defaults.ShowChargeInTip);
}

int16_t CriticalActionOf(AppContext& ctx)
{
    // A reference, so the answer is kept in the settings: later calls return it without asking
    // again, and the next save writes it.
    int16_t& action = ctx.env.Notify.CriticalAction;
    if (action == criticalaction::Unasked)
        action = DefaultAction(ctx);
    return action;
}

void SaveNotifySettings(AppContext& ctx)
{
    const NotifySettings& n = ctx.env.Notify;
    SaveSetting(ctx, kSection, QStringLiteral("LowLevel"), QString::number(n.LowLevel));
    SaveSetting(ctx, kSection, QStringLiteral("CriticalLevel"), QString::number(n.CriticalLevel));
    // Leaving the key out keeps the question open, so the next start finds no key and loads
    // Unasked again.
    if (n.CriticalAction != criticalaction::Unasked)
        SaveSetting(ctx, kSection, QStringLiteral("CriticalAction"), QString::number(n.CriticalAction));
    SaveSetting(ctx, kSection, QStringLiteral("CountdownSeconds"), QString::number(n.CountdownSeconds));
    SaveSetting(ctx, kSection, QStringLiteral("NotifyPowerSource"), BooleanText(n.NotifyPowerSource));
    SaveSetting(ctx, kSection, QStringLiteral("NotifyLow"), BooleanText(n.NotifyLow));
    SaveSetting(ctx, kSection, QStringLiteral("NotifyCritical"), BooleanText(n.NotifyCritical));
    SaveSetting(ctx, kSection, QStringLiteral("NotifyFull"), BooleanText(n.NotifyFull));
    SaveSetting(ctx, kSection, QStringLiteral("ShowChargeInTip"), BooleanText(n.ShowChargeInTip));
}

} // namespace nembra
