#include "power/LongRunModes.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "platform/LongRunLibrary.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessorConflicts.h"
#include "power/PollLoop.h"
#include "power/TickTrap.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/TrayIcon.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace nembra {

namespace {

const QString kFormModule = QStringLiteral("frmMain");
const QString kCommonModule = QStringLiteral("mdlCommon");

void ChangeMode(AppContext& ctx, QAction* item, int16_t mode, const QString& procedure)
{
    // The command goes on whatever the answer; a refusal is only told.
    const int32_t result = ctx.platform.longRun->LongRun_ChangeMode(mode);
    NoteRefusedChange(ctx, result);
    if (result != 0)
        NoteHeldLimits(ctx);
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

// Steps of 100 MHz between the limits, halves to even, as the editor counts them.
int32_t StepsOf(int32_t minClock, int32_t maxClock)
{
    return int32_t(std::clamp(RoundHalfEven((int64_t(maxClock) - minClock) / 100.0), -1.0, 1e6));
}

// Any other machine of at least one step: position p of n steps is floor(100 p / n) percent, where
// 99 and above is the top, as on two and three steps.
int32_t GeneralPercent(int32_t steps, int32_t position)
{
    const int64_t scaled = int64_t(100) * position;
    int64_t percent = scaled / steps;
    if (scaled % steps != 0 && scaled < 0)
        --percent;
    return percent >= 99 ? 100 : int32_t(percent);
}

// How a machine numbers its profiles' steps: the two- and three-step tables by their fixed
// percent per step, any other span of one step or more by the general rule; none below one step.
struct StepRule {
    int16_t stepPercent = 0; // 50 or 33: the tables
    int32_t steps = 0;       // the general rule when stepPercent is 0 and steps is 1 or more

    int32_t percent(int16_t position) const
    {
        if (stepPercent != 0 || steps < 1)
            return StepPercent(stepPercent, position);
        return GeneralPercent(steps, position);
    }
    // The step whose percent is nearest a reported position, the lower one on a tie.
    int32_t stepAt(int32_t position) const
    {
        // Only the steps around position × steps / 100 can be nearest.
        const int64_t around = int64_t(std::clamp(position, 0, 100)) * steps / 100;
        int32_t best = -1;
        for (int64_t p = std::max<int64_t>(0, around - 1); p <= std::min<int64_t>(steps, around + 2); ++p)
            if (best < 0 || std::abs(GeneralPercent(steps, int32_t(p)) - position)
                                < std::abs(GeneralPercent(steps, best) - position))
                best = int32_t(p);
        return best;
    }
};

// GetCurrentRange and CheckProfileMenu: the tables where the span is exactly two or three steps.
StepRule RuleForSpan(int32_t minClock, int32_t maxClock)
{
    const double span = (maxClock - minClock) / 100.0;
    if (span == 2)
        return {50, 2};
    if (span == 3)
        return {33, 3};
    return {0, StepsOf(minClock, maxClock)};
}

const QString kLongRunModule = QStringLiteral("mdlLongRun");
const QString kNoticeTitle = QStringLiteral("'Nembra 2' - LongRunの制御");

// The library's reasons (Nembra_LastRefusal) with the log entry and what the user is told.
struct RefusalText {
    int32_t kind;
    const char* log;
    const char* notice;
};

// One text per reason, so the user learns what is really missing.
const RefusalText kRefusals[] = {
    {1, "Processor setting refused: not permitted (the privileged helper was not authorised or did not answer)",
     "プロセッサの設定の変更が認証されなかったため、設定は変更されませんでした。\r\n\r\n"
     "変更するには、認証の画面で管理者のパスワードを入力してください。"},
    {2, "Processor setting refused: the processor's driver offers no such setting",
     "お使いのプロセッサのドライバーはこの設定に対応していないため、設定は変更されませんでした。"},
    {3, "Processor setting refused by the system",
     "システムがプロセッサの設定の変更を受け付けなかったため、設定は変更されませんでした。"},
    {4, "Processor setting refused: not permitted, and pkexec, which runs the privileged helper, is not installed",
     "プロセッサの設定を変更する権限がなく、管理者の権限で変更するためのプログラム pkexec がインストールされていないため、"
     "設定は変更されませんでした。\r\n\r\n"
     "管理者の権限なしで変更するには、pkexec をインストールしてください。"},
    {5, "Processor setting refused: not permitted, and the privileged helper is not installed",
     "プロセッサの設定を変更する権限がないため、設定は変更されませんでした。\r\n\r\n"
     "管理者の権限なしで変更するには、補助プログラム nembra-cpufreq-helper と polkit の設定をインストールしてください。"},
};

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
        const int32_t steps = StepsOf(ctx.CpuMinClock, ctx.CpuMaxClock);
        StepRule rule{0, steps};
        if (steps == 2) {
            rule.stepPercent = 50;
        } else if (steps == 3) {
            rule.stepPercent = 33;
        } else if (steps < 1) {
            // Below one step the limits were not read: there is no range to set.
            ShowUnsupportedSystem(ctx);
            return;
        }
        const PowerProfile& profile = ProfileAt(ctx, index);
        const int32_t low = rule.percent(profile.MinFreq);
        const int32_t high = rule.percent(profile.MaxFreq);
        const int32_t result = ctx.platform.longRun->LongRun_ChangeSetting(low, high);
        NoteRefusedChange(ctx, result);
        if (result != 0)
            NoteHeldLimits(ctx);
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
    const StepRule rule = RuleForSpan(minClock, maxClock);
    const auto toClock = [&](int32_t position) -> int32_t {
        if (position == 0)
            return minClock;
        if (rule.stepPercent == 50)
            return position == 50 ? minClock + 100 : maxClock;
        if (rule.stepPercent == 33) {
            if (position == 33)
                return minClock + 100;
            if (position == 66)
                return minClock + 200;
            return maxClock;
        }
        const int32_t step = rule.stepAt(position);
        return step >= rule.steps ? maxClock : std::min(minClock + 100 * step, maxClock);
    };
    if (rule.stepPercent != 0 || rule.steps >= 1) {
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
    const StepRule rule = RuleForSpan(minClock, maxClock);
    int32_t low = 0;
    int32_t high = 0;
    ctx.platform.longRun->LongRun_GetSetting(&low, &high);
    std::vector<bool>& checks = ctx.poll.ProfileChecks;
    const bool known = checks.size() == frmMain.mnuProfileList.size();
    // The same range under the same limits checks the same items: a tick that changed nothing
    // neither works the profiles through again nor touches an item.
    const std::array<int32_t, 4> inputs{low, high, minClock, maxClock};
    if (known && ctx.poll.ProfileChecksFor == inputs)
        return;
    if (!known)
        checks.assign(frmMain.mnuProfileList.size(), false);
    for (std::size_t i = 1; i < ctx.Profiles.size(); ++i) {
        const PowerProfile& profile = ctx.Profiles[i];
        const int32_t profileLow = rule.percent(profile.MinFreq);
        const int32_t profileHigh = rule.percent(profile.MaxFreq);
        // The library applies a profile stored with its ends crossed the right way round.
        const bool active = (profileLow == low && profileHigh == high) || (profileLow == high && profileHigh == low);
        // An item already as wanted is not touched.
        if (known && i < checks.size() && frmMain.mnuProfileList[i] && checks[i] == active)
            continue;
        ProfileItem(frmMain, int(i))->setChecked(active);
        checks[i] = active;
    }
    ctx.poll.ProfileChecksFor = inputs;
}

namespace {

constexpr int32_t kWaitingForHelper = 6;
const char* const kWaitingText = "Processor setting handed to the privileged helper, waiting for its answer";

// A library that does not say why counts as the system's refusal.
int32_t KnownRefusal(int32_t kind)
{
    return kind >= 1 && kind <= int32_t(std::size(kRefusals)) ? kind : 3;
}

void TellRefusal(AppContext& ctx, int32_t kind)
{
    kind = KnownRefusal(kind);
    ctx.notices.lastRefusal = kind;
    std::vector<int32_t>& told = ctx.notices.refusalsTold;
    if (std::find(told.begin(), told.end(), kind) != told.end())
        return;
    told.push_back(kind);
    const RefusalText& text = kRefusals[kind - 1];
    WriteLog(ctx, logcat::System, logev::Error, kLongRunModule, QStringLiteral("NoteRefusedChange"),
             QLatin1String(text.log));
    ShowTrayNotice(ctx, kNoticeTitle, QString::fromUtf8(text.notice));
}

} // namespace

void NoteRefusedChange(AppContext& ctx, int32_t result)
{
    ctx.notices.lastRefusal = 0;
    if (result != 0)
        return;
    const int32_t kind = ctx.platform.longRun->Nembra_LastRefusal();
    if (kind == kWaitingForHelper) {
        // The helper may be asking for a password; the tick takes its answer in. Not done yet is
        // not done: a remote command says so.
        if (!ctx.notices.helperWaiting)
            WriteLog(ctx, logcat::System, logev::Text, kLongRunModule, QStringLiteral("NoteRefusedChange"),
                     QLatin1String(kWaitingText));
        ctx.notices.helperWaiting = true;
        ctx.notices.lastRefusal = kWaitingForHelper;
        return;
    }
    TellRefusal(ctx, kind);
}

void NoteHelperAnswer(AppContext& ctx)
{
    if (!ctx.notices.helperWaiting)
        return;
    // A change replaced while waiting gives no answer of its own; each one answered is told as a
    // direct change would be.
    for (;;) {
        int32_t refusal = 0;
        const int32_t state = ctx.platform.longRun->Nembra_HelperAnswer(&refusal);
        if (state == 1) {
            if (refusal != 0)
                TellRefusal(ctx, refusal);
            else
                NoteHeldLimits(ctx);
            continue;
        }
        if (state != 2)
            ctx.notices.helperWaiting = false;
        return;
    }
}

namespace {

// One policy's limits as the library reports them: asked for by the last change, held by the kernel.
struct PolicyRow {
    QString name;
    int32_t askedMin = 0, askedMax = 0, heldMin = 0, heldMax = 0;
    QString askedGovernor, heldGovernor, askedEpp, heldEpp;
};

std::vector<PolicyRow> ReadPolicyRows(AppContext& ctx)
{
    LongRunLibrary& library = *ctx.platform.longRun;
    std::vector<PolicyRow> rows;
    for (int32_t i = 0; i < 4096; ++i) {
        PolicyRow row;
        if (library.Nembra_PolicyLimits(i, &row.askedMin, &row.askedMax, &row.heldMin, &row.heldMax) != 1)
            break;
        row.name = library.Nembra_PolicyText(i, 0);
        row.askedGovernor = library.Nembra_PolicyText(i, 1);
        row.heldGovernor = library.Nembra_PolicyText(i, 2);
        row.askedEpp = library.Nembra_PolicyText(i, 3);
        row.heldEpp = library.Nembra_PolicyText(i, 4);
        rows.push_back(std::move(row));
    }
    return rows;
}

// What the kernel holds other than asked; empty where it holds what was asked or nothing was.
QString Differences(const PolicyRow& row)
{
    QStringList out;
    const auto clock = [&](const char* field, int32_t asked, int32_t held) {
        if (asked != 0 && asked != held)
            out << QStringLiteral("%1 asked %2 MHz, held %3 MHz").arg(QLatin1String(field)).arg(asked).arg(held);
    };
    const auto word = [&](const char* field, const QString& asked, const QString& held) {
        if (!asked.isEmpty() && asked != held)
            out << QStringLiteral("%1 asked %2, held %3").arg(QLatin1String(field), asked, held);
    };
    clock("min", row.askedMin, row.heldMin);
    clock("max", row.askedMax, row.heldMax);
    word("governor", row.askedGovernor, row.heldGovernor);
    word("energy preference", row.askedEpp, row.heldEpp);
    return out.join(QStringLiteral(", "));
}

QString RangeText(int32_t low, int32_t high, const QString& governor)
{
    if (low == 0 && high == 0)
        return QStringLiteral("—");
    return QStringLiteral("%1 - %2 MHz %3").arg(low).arg(high).arg(governor).trimmed();
}

const QString kRangeCaption = QStringLiteral("現在の設定範囲:");
const QString kRangeDiffersCaption = QStringLiteral("現在の設定範囲(≠):");

// The CPU tab's range row: what was asked beside what is held, policy by policy, in its tip; the
// caption marks a difference.
void ShowLimits(AppContext& ctx, FrmMain& frmMain)
{
    const std::vector<PolicyRow> rows = ReadPolicyRows(ctx);
    QString tip;
    bool differs = false;
    if (!rows.empty()) {
        tip = QStringLiteral("<table><tr><th></th><th>要求</th><th>実際</th><th></th></tr>");
        const auto line = [&](const QString& name, const QString& asked, const QString& held, bool different) {
            tip += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                       .arg(name.toHtmlEscaped(), asked.toHtmlEscaped(), held.toHtmlEscaped(),
                            different ? QStringLiteral("≠") : QString());
            differs = differs || different;
        };
        for (const PolicyRow& row : rows)
            line(row.name, RangeText(row.askedMin, row.askedMax, row.askedGovernor),
                 RangeText(row.heldMin, row.heldMax, row.heldGovernor), !Differences(row).isEmpty());
        const QString turboAsked = ctx.platform.longRun->Nembra_PolicyText(0, 5);
        const QString turboHeld = ctx.platform.longRun->Nembra_PolicyText(0, 6);
        if (!turboHeld.isEmpty())
            line(QStringLiteral("turbo"), turboAsked.isEmpty() ? QStringLiteral("—") : turboAsked, turboHeld,
                 !turboAsked.isEmpty() && turboAsked != turboHeld);
        tip += QStringLiteral("</table>");
    }
    if (frmMain.lblCustomSetting->toolTip() != tip)
        frmMain.lblCustomSetting->setToolTip(tip);
    const QString& caption = differs ? kRangeDiffersCaption : kRangeCaption;
    if (frmMain.lblInfo[6] && frmMain.lblInfo[6]->text() != caption)
        frmMain.lblInfo[6]->setText(caption);
}

} // namespace

void NoteHeldLimits(AppContext& ctx)
{
    for (const PolicyRow& row : ReadPolicyRows(ctx)) {
        const QString differences = Differences(row);
        if (differences.isEmpty())
            continue;
        const QString text = row.name + QStringLiteral(": ") + differences;
        if (ctx.notices.limitsTold.contains(text))
            continue;
        ctx.notices.limitsTold << text;
        WriteLog(ctx, logcat::System, logev::Text, kLongRunModule, QStringLiteral("NoteHeldLimits"),
                 QStringLiteral("Processor limit held other than asked, ") + text);
    }
}

void LookAtLimits(AppContext& ctx, FrmMain& frmMain)
{
    if (ctx.notices.limitsLookIn > 0) {
        --ctx.notices.limitsLookIn;
        return;
    }
    ctx.notices.limitsLookIn = 7;
    // A few per look: a tool that rewrites every policy gives one line each.
    for (int i = 0; i < 8; ++i) {
        const QString what = ctx.platform.longRun->Nembra_ForeignChange();
        if (what.isEmpty())
            break;
        WriteLog(ctx, logcat::System, logev::Text, kLongRunModule, QStringLiteral("LookAtLimits"),
                 QStringLiteral("Processor limit changed by another program or the firmware, ") + what);
        if (ctx.notices.limitsTold.contains(what))
            continue;
        ctx.notices.limitsTold << what;
        ShowTrayNotice(ctx, kNoticeTitle,
                       QStringLiteral("ほかのプログラムまたはファームウェアがプロセッサの設定を変更しました。\r\n\r\n")
                           + what);
    }
    if (frmMain.isVisible() && frmMain.selectedTabKey() == QLatin1String("tabLongRun"))
        ShowLimits(ctx, frmMain);
}

QString RefusalReason(int32_t kind)
{
    if (kind == kWaitingForHelper)
        return QLatin1String(kWaitingText);
    return kind == 0 ? QString() : QLatin1String(kRefusals[KnownRefusal(kind) - 1].log);
}

void NoticeProcessorConflicts(AppContext& ctx)
{
    // Only the cpufreq backend touches what the other tools manage.
    if (ctx.notices.conflictsChecked || !ctx.platform.processorConflicts
        || ctx.platform.longRun->Nembra_BackendName() != QLatin1String("cpufreq"))
        return;
    ctx.notices.conflictsChecked = true;
    const QStringList tools = ctx.platform.processorConflicts->running();
    if (tools.isEmpty())
        return;
    WriteLog(ctx, logcat::System, logev::Error, kLongRunModule, QStringLiteral("NoticeProcessorConflicts"),
             QStringLiteral("Another program manages the processor, its changes and ours will undo each other, ")
                 + tools.join(QStringLiteral(", ")));
    ShowTrayNotice(ctx, kNoticeTitle,
                   QStringLiteral("ほかのプログラム (%1) がプロセッサのクロックを管理しています。\r\n\r\n"
                                  "このプログラムとそのプログラムの設定は互いに打ち消し合います。"
                                  "どちらか一方だけで制御するようにしてください。")
                       .arg(tools.join(QStringLiteral(", "))));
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
