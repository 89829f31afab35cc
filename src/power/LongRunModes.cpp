#include "power/LongRunModes.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "diag/ProgramError.h"
#include "platform/LongRunLibrary.h"
#include "platform/MessageBoxes.h"
#include "power/PollLoop.h"
#include "power/TickTrap.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QTimer>

#include <stdexcept>

namespace nembra {

namespace {

const QString kFormModule = QStringLiteral("frmMain");
const QString kCommonModule = QStringLiteral("mdlCommon");

void ChangeMode(AppContext& ctx, QAction* item, int16_t mode, const QString& procedure)
{
    ctx.platform.longRun->LongRun_ChangeMode(mode);
    WriteLog(ctx, logcat::User, logev::Text, kFormModule, procedure,
             QStringLiteral(", -> Checked; ") + BooleanText(item->isChecked()));
}

// The percent a step position is sent as: the product, where 99 and above is the top.
int16_t StepPercent(int16_t stepPercent, int16_t position)
{
    const int16_t percent = Narrow16(int32_t(stepPercent) * position);
    return percent >= 99 ? int16_t(100) : percent;
}

const PowerProfile& ProfileAt(const AppContext& ctx, int index)
{
    if (index < 0 || std::size_t(index) >= ctx.Profiles.size())
        throw ProgramError(err::SubscriptOutOfRange);
    return ctx.Profiles[std::size_t(index)];
}

QAction* ProfileItem(FrmMain& frmMain, int index)
{
    if (index < 0 || std::size_t(index) >= frmMain.mnuProfileList.size() || !frmMain.mnuProfileList[std::size_t(index)])
        throw ProgramError(err::ControlArrayElementMissing);
    return frmMain.mnuProfileList[std::size_t(index)];
}

template <typename Value>
Value PerSource(const std::vector<Value>& values, int16_t source)
{
    if (source < 0 || std::size_t(source) >= values.size())
        throw ProgramError(err::SubscriptOutOfRange);
    return values[std::size_t(source)];
}

// 50 per step on two steps, 33 on three, 0 on anything else.
int16_t StepPercentForSpan(int32_t minClock, int32_t maxClock)
{
    const double span = (maxClock - minClock) / 100.0;
    if (span == 2)
        return 50;
    if (span == 3)
        return 33;
    return 0;
}

void ShowUnsupportedSystem(AppContext& ctx)
{
    ctx.platform.messages->msgBox(
        QStringLiteral("このバージョンではサポートされていないシステムです。\r\n\r\n"
                       "お使いのシステムの最小クロック周波数/最大クロック周波数を開発元までご報告いただければ、対応できる可能性があります。"),
        MsgButtons::Ok, MsgIcon::Information, QStringLiteral("'Nembra 2' - PowerProfile設定の変更"));
}

// A checkable item flips its own check when chosen; the commands leave the checks to the tick.
void ConnectModeItem(AppContext& ctx, FrmMain& frmMain, QAction* item, void (*command)(AppContext&, FrmMain&))
{
    QObject::connect(item, &QAction::triggered, &frmMain, [&ctx, &frmMain, item, command](bool checked) {
        if (item->isCheckable())
            item->setChecked(!checked);
        command(ctx, frmMain);
    });
}

} // namespace

void mnuLongRunPerformance_Click(AppContext& ctx, FrmMain& frmMain)
{
    ChangeMode(ctx, frmMain.mnuLongRunPerformance, longrunmode::Performance, QStringLiteral("mnuLongRunPerformance_Click"));
}

void mnuLongRunEconomy_Click(AppContext& ctx, FrmMain& frmMain)
{
    ChangeMode(ctx, frmMain.mnuLongRunEconomy, longrunmode::Economy, QStringLiteral("mnuLongRunEconomy_Click"));
}

void mnuLongRunMax_Click(AppContext& ctx, FrmMain& frmMain)
{
    ChangeMode(ctx, frmMain.mnuLongRunMax, longrunmode::Max, QStringLiteral("mnuLongRunMax_Click"));
}

void mnuLongRunMin_Click(AppContext& ctx, FrmMain& frmMain)
{
    ChangeMode(ctx, frmMain.mnuLongRunMin, longrunmode::Min, QStringLiteral("mnuLongRunMin_Click"));
}

void ChangeProfile(AppContext& ctx, int16_t index)
{
    const QString procedure = QStringLiteral("ChangeProfile");
    try {
        LogScope scope(ctx, kCommonModule, procedure);
        const double steps = RoundHalfEven((ctx.CpuMaxClock - ctx.CpuMinClock) / 100.0);
        int16_t stepPercent = 0;
        if (steps == 2) {
            stepPercent = 50;
        } else if (steps == 3) {
            stepPercent = 33;
        } else {
            ShowUnsupportedSystem(ctx);
            return;
        }
        const PowerProfile& profile = ProfileAt(ctx, index);
        const int16_t low = StepPercent(stepPercent, profile.MinFreq);
        const int16_t high = StepPercent(stepPercent, profile.MaxFreq);
        ctx.platform.longRun->LongRun_ChangeSetting(low, high);
        scope.complete();
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kCommonModule, procedure);
    }
}

void mnuProfileList_Click(AppContext& ctx, int16_t index)
{
    ChangeProfile(ctx, index);
    WriteLog(ctx, logcat::User, logev::Text, kFormModule, QStringLiteral("mnuProfileList_Click"),
             QStringLiteral("Index: ") + QString::number(index));
}

void ApplyPowerSourceDefault(AppContext& ctx, FrmMain& frmMain, int16_t source)
{
    if (ctx.poll.DefaultApplied)
        return;
    const int16_t setting = PerSource(ctx.env.ProfileSetting, source);
    if (PerSource(ctx.env.UseDefault, source)) {
        switch (setting) {
        case longrunmode::Performance: mnuLongRunPerformance_Click(ctx, frmMain); break;
        case longrunmode::Economy: mnuLongRunEconomy_Click(ctx, frmMain); break;
        case longrunmode::Max: mnuLongRunMax_Click(ctx, frmMain); break;
        case longrunmode::Min: mnuLongRunMin_Click(ctx, frmMain); break;
        default: break;
        }
    } else {
        ChangeProfile(ctx, setting);
    }
    ctx.poll.DefaultApplied = true;
}

void OnChangePowerStatus(AppContext& ctx, int16_t, int16_t, int16_t, int16_t)
{
    LogScope scope(ctx, kCommonModule, QStringLiteral("OnChangePowerStatus"));
    ctx.poll.LastGradLevel = -1;
    scope.complete();
}

void GetCurrentRange(AppContext& ctx, int32_t minClock, int32_t maxClock, int32_t& low, int32_t& high)
{
    int32_t lowPosition = 0;
    int32_t highPosition = 0;
    ctx.platform.longRun->LongRun_GetSetting(&lowPosition, &highPosition);
    const double span = (maxClock - minClock) / 100.0;
    const auto toClock = [&](int32_t position) -> int32_t {
        if (position == 0)
            return minClock;
        if (span == 2)
            return position == 50 ? minClock + 100 : maxClock;
        if (position == 33)
            return minClock + 100;
        if (position == 66)
            return minClock + 200;
        return maxClock;
    };
    if (span == 2 || span == 3) {
        low = toClock(lowPosition);
        high = toClock(highPosition);
    } else {
        low = 0;
        high = 0;
    }
}

void CheckProfileMenu(AppContext& ctx, FrmMain& frmMain, int32_t minClock, int32_t maxClock)
{
    if (ctx.Profiles.size() < 2)
        return;
    const int16_t stepPercent = StepPercentForSpan(minClock, maxClock);
    int32_t low = 0;
    int32_t high = 0;
    ctx.platform.longRun->LongRun_GetSetting(&low, &high);
    for (std::size_t i = 1; i < ctx.Profiles.size(); ++i) {
        const PowerProfile& profile = ctx.Profiles[i];
        const bool active = StepPercent(stepPercent, profile.MinFreq) == low && StepPercent(stepPercent, profile.MaxFreq) == high;
        ProfileItem(frmMain, int(i))->setChecked(active);
    }
}

void ConnectPowerCommands(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator)
{
    QObject::connect(frmMain.timMain, &QTimer::timeout, &frmMain,
                     [&ctx, &frmMain, &frmIndicator] { TimMain_Timer(ctx, frmMain, frmIndicator); });
    ConnectModeItem(ctx, frmMain, frmMain.mnuLongRunPerformance, &mnuLongRunPerformance_Click);
    ConnectModeItem(ctx, frmMain, frmMain.mnuLongRunEconomy, &mnuLongRunEconomy_Click);
    ConnectModeItem(ctx, frmMain, frmMain.mnuLongRunMax, &mnuLongRunMax_Click);
    ConnectModeItem(ctx, frmMain, frmMain.mnuLongRunMin, &mnuLongRunMin_Click);
}

} // namespace nembra
