#include "power/PollLoop.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "platform/Clock.h"
#include "platform/LongRunLibrary.h"
#include "platform/OsVersion.h"
#include "platform/PowerStatusSource.h"
#include "platform/ProgramFile.h"
#include "power/LongRunModes.h"
#include "power/PowerDisplay.h"
#include "power/TickText.h"
#include "power/TickTrap.h"
#include "shell/FigureLabel.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"
#include "shell/ImageControl.h"
#include "shell/TrayIcon.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

#include <stdexcept>

namespace nembra {

namespace {

constexpr QStringView kUnknown = u"不明";
constexpr QStringView kMHz = u"MHz";

// Rows: the level before; columns: the load 0, 25, 50, 75, 100. The level follows the load in steps.
constexpr int16_t kLoadLevelAfter[5][5] = {
    {0, 25, 25, 50, 50},
    {0, 25, 50, 50, 50},
    {25, 25, 50, 75, 75},
    {50, 50, 50, 75, 100},
    {50, 50, 75, 75, 100},
};

// The column of a load; 33 and 66 count as the quarters next to them, other values as none.
int LoadColumn(int32_t load)
{
    switch (load) {
    case 0: return 0;
    case 25:
    case 33: return 1;
    case 50: return 2;
    case 66:
    case 75: return 3;
    case 100: return 4;
    default: return -1;
    }
}

int16_t NextLoadLevel(int16_t before, int32_t load)
{
    const int column = LoadColumn(load);
    if (column < 0 || before < 0 || before > 100 || before % 25 != 0)
        return before;
    return kLoadLevelAfter[before / 25][column];
}

void ShowMode(FrmMain& frmMain, int16_t mode)
{
    if (mode < longrunmode::Performance || mode > longrunmode::UserRange)
        return;
    frmMain.mnuLongRunPerformance->setChecked(mode == longrunmode::Performance);
    frmMain.mnuLongRunEconomy->setChecked(mode == longrunmode::Economy);
    frmMain.mnuLongRunMax->setChecked(mode == longrunmode::Max);
    frmMain.mnuLongRunMin->setChecked(mode == longrunmode::Min);
}

void EnableLongRunItems(FrmMain& frmMain, AppContext& ctx, bool enabled)
{
    PollState& poll = ctx.poll;
    if (poll.LongRunItemsEnabled == int8_t(enabled) && poll.LongRunItemsCount == frmMain.mnuProfileList.size())
        return;
    poll.LongRunItemsEnabled = int8_t(enabled);
    poll.LongRunItemsCount = frmMain.mnuProfileList.size();
    frmMain.mnuLongRun->menuAction()->setEnabled(true);
    frmMain.mnuLongRunPerformance->setEnabled(enabled);
    frmMain.mnuLongRunEconomy->setEnabled(enabled);
    frmMain.mnuLongRunMax->setEnabled(enabled);
    frmMain.mnuLongRunMin->setEnabled(enabled);
    if (ctx.Profiles.size() < 2)
        return;
    for (QAction* item : frmMain.mnuProfileList) {
        if (item) // a slot of the family not filled is no item to enable
            item->setEnabled(enabled);
    }
}

// Keys for figures made of two numbers.
int64_t Pair(int32_t a, int32_t b)
{
    return int64_t(uint64_t(uint32_t(a)) << 32 | uint32_t(b));
}

TickText ClockText(int32_t mhz)
{
    TickText text;
    text.appendPadded3(mhz).append(kMHz);
    return text;
}

TickText VoltageText(int32_t millivolts)
{
    TickText text;
    text.appendThousandthsOneDecimal(millivolts).append(u'V');
    return text;
}

void SetClockText(ValueLabel* label, int32_t mhz)
{
    label->setFigure(mhz, [mhz] { return ClockText(mhz); });
}

// Everything a tick shows is worked out from this, taken at the tick's start.
struct TickReading {
    int16_t mode = 0;
    bool modeRead = false;
    bool osControlsLongRun = false;
    bool statusRead = false;
    int32_t clock = 0;
    int32_t voltage = 0;
    int32_t load = 0;
    int32_t low = 0; // the range set, where the status was read
    int32_t high = 0;
    PowerInputs power;

    std::array<int32_t, 16> key(const AppContext& ctx) const
    {
        return {mode, modeRead, osControlsLongRun, statusRead, clock, voltage, load, low, high, ctx.CpuMinClock,
                ctx.CpuMaxClock, power.lifeTime, power.fullLifeTime, power.flag, power.percent, power.acLine};
    }
};

// The platform's tag is worked out again only when the system reports another version.
bool OsControlsLongRunNow(AppContext& ctx)
{
    OsVersionInfo info;
    const bool read = ctx.platform.os->getVersionEx(info);
    PollState& poll = ctx.poll;
    const std::array<uint32_t, 4> seen{uint32_t(read), info.platformId, info.majorVersion, info.minorVersion};
    // An unread or unknown version leaves the tag as it was: asked each time, as before.
    if (!poll.OsSeenValid || poll.OsSeen != seen || !read || (info.platformId != 1 && info.platformId != 2)) {
        // Case-blind in place: lower-casing would copy the tag.
        poll.OsControlsLongRun = GetPlatformName(ctx).contains(u"winnt51", Qt::CaseInsensitive);
        poll.OsSeen = seen;
        poll.OsSeenValid = true;
    }
    return poll.OsControlsLongRun;
}

TickReading ReadTick(AppContext& ctx)
{
    TickReading r;
    r.modeRead = ctx.platform.longRun->LongRun_GetMode(&r.mode) == 1;
    r.osControlsLongRun = OsControlsLongRunNow(ctx);
    r.statusRead = ctx.platform.longRun->LongRun_GetCurrentStatus(&r.clock, &r.voltage, &r.load) == 1;
    if (r.statusRead)
        RunStatement([&] { GetCurrentRange(ctx, ctx.CpuMinClock, ctx.CpuMaxClock, r.low, r.high); });
    r.power = ReadPowerInputs(ctx);
    return r;
}

// The figures the rest of the tick works with, kept with the reading they came from.
std::array<int32_t, 8> PackFigures(const PowerFigures& f, int32_t mhz)
{
    return {f.powerSource, f.percent, f.gradLevel, f.acLine, f.flag, f.remaining, f.fullTime, mhz};
}

PowerFigures UnpackFigures(const std::array<int32_t, 8>& a, int32_t& mhz)
{
    mhz = a[7];
    return {int16_t(a[0]), int16_t(a[1]), int16_t(a[2]), int16_t(a[3]), int16_t(a[4]), int16_t(a[5]), int16_t(a[6])};
}

// The clock shown, -1 where none could be read.
int32_t ShowLongRunFigures(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator, const TickReading& r)
{
    const int32_t clock = r.clock;
    const int32_t voltage = r.voltage;
    const int32_t load = r.load;
    const bool osControlsLongRun = r.osControlsLongRun;
    if (!r.statusRead) {
        // The indicator keeps its last processor text and the icon its picture.
        for (ValueLabel* label : {frmMain.lblCurrentClock, frmMain.lblVoltage, frmMain.lblPercentage, frmMain.lblMaxClock,
                              frmMain.lblMinClock})
            label->setText(kUnknown);
        return -1;
    }

    // Figures the tick already showed are not formatted again.
    SetClockText(frmMain.lblCurrentClock, clock);
    frmMain.lblVoltage->setFigure(voltage, [voltage] { return VoltageText(voltage); });
    frmMain.lblPercentage->setFigure(load, [load] {
        TickText text;
        text.appendDecimal(load).append(u'%');
        return text;
    });
    SetClockText(frmMain.lblMaxClock, ctx.CpuMaxClock);
    SetClockText(frmMain.lblMinClock, ctx.CpuMinClock);

    const int32_t low = r.low;
    const int32_t high = r.high;
    if (osControlsLongRun) {
        if (frmMain.lblCustomSetting->isEnabled())
            frmMain.lblCustomSetting->setEnabled(false);
        frmMain.lblCustomSetting->setText(u"(OSによる自動制御)");
    } else {
        if (!frmMain.lblCustomSetting->isEnabled())
            frmMain.lblCustomSetting->setEnabled(true);
        frmMain.lblCustomSetting->setFigure(Pair(low, high), [low, high] {
            TickText text;
            text.appendPadded3(low).append(u"MHz - ").appendPadded3(high).append(kMHz);
            return text;
        });
    }

    RunStatement([&] {
        // The numbers the two labels were just given.
        CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
    });

    frmIndicator.lblCPUInfo->setFigure(Pair(clock, voltage), [clock, voltage] {
        TickText text = ClockText(clock);
        text.append(u'/').append(VoltageText(voltage).view());
        return text;
    });
    SetFontName(frmIndicator.lblCPUInfo, u"Tahoma");

    ctx.poll.LoadLevel = NextLoadLevel(ctx.poll.LoadLevel, load);
    const int16_t icon = int16_t(10 + ctx.poll.LoadLevel / 25);
    if (icon != ctx.poll.LastTrayIcon) {
        UpdateTrayIcon(ctx, frmMain, icon, kTrayTip, traymode::Modify, false);
        frmIndicator.imgCommon[1]->setPicture(frmMain.imgIndicator[std::size_t(icon + 5)], QSize(16, 16), icon + 5);
        ctx.poll.LastTrayIcon = icon;
    }
    return clock;
}

// Every 30 s a reading for the history; the window hears of it while it shows the history tab.
void RecordHistory(AppContext& ctx, FrmMain& frmMain, const PowerFigures& power, int32_t mhz)
{
    if (!ctx.platform.files || !ctx.platform.program || !ctx.platform.clock)
        return;
    if (!ctx.history) {
        ctx.history = std::make_unique<History>(*ctx.platform.files, ctx.platform.program->stateFolder(), [&ctx](const QString& line) {
            WriteLog(ctx, logcat::Application, logev::Error, QStringLiteral("frmMain"), QStringLiteral("History"), line);
        });
    }
    HistorySample s;
    s.time = ctx.platform.clock->secondsSinceEpoch();
    if (!ctx.history->due(s.time))
        return;
    s.percent = power.percent >= 0 && power.percent <= 100 ? power.percent : -1;
    s.source = power.powerSource == 0 || power.powerSource == 1 ? power.powerSource : 255;
    s.milliwatts = ctx.platform.power ? ctx.platform.power->powerMilliwatts() : -1;
    s.mhz = mhz;
    if (!ctx.history->offer(s))
        return;
    SystemPowerStatus status;
    const bool own = power.powerSource == 0 && ctx.platform.power && ctx.platform.power->getSystemPowerStatus(status);
    frmMain.historyChanged(own ? status.BatteryLifeTime : -1);
}

void RunTick(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator)
{
    NoteHelperAnswer(ctx);
    LookAtLimits(ctx, frmMain);
    const TickReading r = ReadTick(ctx);
    PollState& poll = ctx.poll;

    // The same reading as the last whole tick shows the same: every figure, mark, font and picture
    // is where that tick left it. A reset of the gradation or of the processor items (a new layout,
    // a rebuilt menu, a changed power status) asks for a whole tick, as does a load level still
    // stepping towards the load.
    const std::array<int32_t, 16> key = r.key(ctx);
    const bool same = poll.TickReadValid && poll.TickRead == key && poll.LastGradLevel != -1 &&
                      poll.LongRunItemsEnabled != -1 && (!r.statusRead || NextLoadLevel(poll.LoadLevel, r.load) == poll.LoadLevel);
    int32_t mhz = -1;
    PowerFigures power;
    if (same) {
        power = UnpackFigures(poll.TickFigures, mhz);
    } else {
        // Left unset if the tick stops half way, so the next one is whole again.
        poll.TickReadValid = false;
        if (r.modeRead)
            ShowMode(frmMain, r.mode);
        EnableLongRunItems(frmMain, ctx, !r.osControlsLongRun);
        mhz = ShowLongRunFigures(ctx, frmMain, frmIndicator, r);
        power = UpdatePowerDisplay(frmMain, frmIndicator, r.power);
    }
    RecordHistory(ctx, frmMain, power, mhz);

    if (power.powerSource != poll.LastPowerSource) {
        poll.DefaultApplied = false;
        RunStatement([&] { ApplyPowerSourceDefault(ctx, frmMain, power.powerSource); });
        RunStatement([&] {
            OnChangePowerStatus(ctx, power.powerSource, poll.LastPowerSource, power.percent, poll.LastBatteryPercent);
        });
        poll.LastPowerSource = power.powerSource;
    }

    if (power.percent != poll.LastBatteryPercent) {
        RunStatement([&] {
            OnChangePowerStatus(ctx, power.powerSource, poll.LastPowerSource, power.percent, poll.LastBatteryPercent);
        });
        poll.LastBatteryPercent = power.percent;
    }

    if (ctx.commands.powerReading)
        RunStatement([&] {
            ctx.commands.powerReading(PowerReading{power.acLine, power.percent, power.flag, power.remaining, power.fullTime});
        });

    if (power.gradLevel != poll.LastGradLevel) {
        RunStatement([&] {
            DrawGradation(ctx, frmIndicator, ctx.GradStartColor.at(std::size_t(power.gradLevel)),
                          ctx.GradEndColor.at(std::size_t(power.gradLevel)));
        });
        poll.LastGradLevel = power.gradLevel;
    }
    if (!same) {
        poll.TickRead = key;
        poll.TickFigures = PackFigures(power, mhz);
        poll.TickReadValid = true;
    }
}

} // namespace

void TimMain_Timer(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator)
{
    // A tick waiting in a message box holds the timer's signal, so no second tick starts under it.
    if (ctx.error.active || frmMain.timMain->signalsBlocked())
        return;
    const QSignalBlocker holdTicks(frmMain.timMain);
    try {
        const FrmIndicator::PaintBatch together(frmIndicator);
        RunTick(ctx, frmMain, frmIndicator);
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), QStringLiteral("frmMain"), QStringLiteral("TimMain_Timer"));
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), QStringLiteral("frmMain"),
                    QStringLiteral("TimMain_Timer"));
    }
}

} // namespace nembra
