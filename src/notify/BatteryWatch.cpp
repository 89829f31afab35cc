/*
 * Feeds each power reading to a BatteryGuard and turns the steps it returns into log lines,
 * notices and the countdown window; the tray tip is kept up to date beside that. A Critical step
 * may start the countdown, whose signals lead either to runAction() or to a cancel. Both report to
 * the guard through actionEnded(), so the same discharge does not start it again. Settings are
 * read from the context at each update(), so changed options take effect with the next reading.
 */
#include "notify/BatteryWatch.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "notify/FrmCountdown.h"
#include "notify/NotifyStore.h"
#include "platform/Notifications.h"
#include "shell/TrayIcon.h"

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlNotify");
const QString kTitle = QStringLiteral("'Nembra 2' - バッテリー");

// Everything but Standby and PowerOff becomes Hibernate, so "no action" has to be sorted out
// earlier: update() starts a countdown only when ActionPhrase() returns a text.
PowerAction ToPowerAction(int16_t action)
{
    switch (action) {
    case criticalaction::Standby: return PowerAction::Standby;
    case criticalaction::PowerOff: return PowerAction::PowerOff;
    default: return PowerAction::Hibernate;
    }
}

// On the mains the time is the one to a full charge, otherwise the one left: 50 percent on battery
// with 3900 seconds gives "バッテリー残量: 50% (残り 1時間5分)". A negative time drops the bracket.
QString ChargeLine(const PowerReading& r)
{
    if (r.percent < 0 || r.percent > 100)
        return QStringLiteral("バッテリー残量: 不明");
    QString line = QStringLiteral("バッテリー残量: %1%").arg(r.percent);
    const QString left = RemainingText(r.acLine == 1 ? r.fullSeconds : r.remainingSeconds);
    if (!left.isEmpty())
        line += r.acLine == 1 ? QStringLiteral(" (満充電まで %1)").arg(left) : QStringLiteral(" (残り %1)").arg(left);
    return line;
}

QString ActionName(int16_t action)
{
    switch (action) {
    case criticalaction::Standby: return QStringLiteral("スタンバイ");
    case criticalaction::Hibernate: return QStringLiteral("休止状態");
    case criticalaction::PowerOff: return QStringLiteral("電源オフ");
    default: return {};
    }
}

// Each text must end in a single "。", because runAction() chops one character off to make the
// notice title.
QString FailurePhrase(int16_t action)
{
    switch (action) {
    case criticalaction::Standby: return QStringLiteral("スタンバイにできませんでした。");
    case criticalaction::PowerOff: return QStringLiteral("電源を切ることができませんでした。");
    default: return QStringLiteral("休止状態にできませんでした。");
    }
}

} // namespace

QString RemainingText(int seconds)
{
    if (seconds < 0)
        return {};
    // Rounds down to whole minutes: 59 seconds give "0分", and 3900 give 65 minutes, shown as
    // "1時間5分".
    const int minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1分").arg(minutes);
    return QStringLiteral("%1時間%2分").arg(minutes / 60).arg(minutes % 60);
}

// update() takes an empty phrase to mean that no action is set, so an action without a case here
// would never start a countdown.
QString ActionPhrase(int16_t action)
{
    switch (action) {
    case criticalaction::Standby: return QStringLiteral("スタンバイにします。");
    case criticalaction::Hibernate: return QStringLiteral("休止状態にします。");
    case criticalaction::PowerOff: return QStringLiteral("電源を切ります。");
    default: return {};
    }
}

BatteryWatch::BatteryWatch(AppContext& ctx, std::chrono::milliseconds tick, QObject* parent)
    : QObject(parent), ctx_(ctx), tick_(tick)
{
}

BatteryWatch::~BatteryWatch()
{
    // The window is created without being given an owner, so it is deleted here. The QPointer is
    // null if it was never made or is already gone, and deleting null does nothing.
    delete countdown_.data();
}

void BatteryWatch::notice(const char* kind, const QString& title, const QString& body, bool critical)
{
    ShowNotice(ctx_, DesktopNotice{QLatin1String(kind), title, body, critical ? NoticeUrgency::Critical : NoticeUrgency::Normal},
               NoticeFallback::Nothing);
}

void BatteryWatch::update(const PowerReading& r)
{
    const NotifySettings& s = ctx_.env.Notify;
    // New levels from the options dialog start a fresh guard; the countdown goes with the old one.
    if (!guard_ || guardLow_ != s.LowLevel || guardCritical_ != s.CriticalLevel) {
        // The new guard starts out not counting, so it could not stand down a countdown that the
        // old one began.
        if (guard_)
            closeCountdown();
        // All warnings are armed again, so a charge already below a level warns anew. The power
        // source is unknown at first, so the first reading reports no switch.
        guard_.emplace(s.LowLevel, s.CriticalLevel);
        guardLow_ = s.LowLevel;
        guardCritical_ = s.CriticalLevel;
    }
    last_ = r;

    if (s.ShowChargeInTip) {
        // The same reading makes the same tip: it is not formatted again four times a second.
        if (tipFor_ != r || ctx_.poll.ChargeTip.isEmpty()) {
            const QString tip = QStringLiteral("Nembra 2\n") + ChargeLine(r);
            tipFor_ = r;
            // Different readings can give the same text, such as 3900 and 3930 seconds left, and
            // then the tray is left alone.
            if (tip != ctx_.poll.ChargeTip) {
                ctx_.poll.ChargeTip = tip;
                RefreshTrayTip(ctx_);
            }
        }
    } else {
        tipFor_.reset();
        if (!ctx_.poll.ChargeTip.isEmpty()) {
            ctx_.poll.ChargeTip.clear();
            RefreshTrayTip(ctx_);
        }
    }

    // The guard knows nothing of the Notify switches: a Low step with NotifyLow off is still used
    // up, and turning the switch on later does not bring it back in this discharge.
    for (const GuardStep step : guard_->update(r)) {
        switch (step) {
        case GuardStep::ToMains:
            if (s.NotifyPowerSource)
                notice("power-source", QStringLiteral("'Nembra 2' - 電源"), QStringLiteral("AC電源に切り替わりました。\n") + ChargeLine(r));
            break;
        case GuardStep::ToBattery:
            if (s.NotifyPowerSource)
                notice("power-source", QStringLiteral("'Nembra 2' - 電源"), QStringLiteral("バッテリーに切り替わりました。\n") + ChargeLine(r));
            break;
        case GuardStep::Low:
            WriteLog(ctx_, logcat::System, logev::Text, kModule, QStringLiteral("BatteryWatch"),
                     QStringLiteral("Battery low, %1%").arg(r.percent));
            if (s.NotifyLow)
                notice("battery-low", kTitle + QStringLiteral("残量低下"),
                       QStringLiteral("バッテリー残量が少なくなりました。AC電源につないでください。\n") + ChargeLine(r));
            break;
        case GuardStep::Critical: {
            WriteLog(ctx_, logcat::System, logev::Text, kModule, QStringLiteral("BatteryWatch"),
                     QStringLiteral("Battery critical, %1%").arg(r.percent));
            const QString what = ActionPhrase(CriticalActionOf(ctx_));
            // The switch mutes only the notice; the countdown below starts regardless when there
            // is an action.
            if (s.NotifyCritical)
                notice("battery-critical", kTitle + QStringLiteral("残量が危険な状態です"),
                       (what.isEmpty() ? QStringLiteral("すぐにAC電源につないでください。\n")
                                       : QStringLiteral("AC電源につながなければ、%1秒後に%2\n").arg(s.CountdownSeconds).arg(what))
                           + ChargeLine(r),
                       true);
            if (!what.isEmpty())
                startCountdown(r.percent);
            break;
        }
        case GuardStep::StandDown:
            // The guard counts even when no action is set and no window was started, so StandDown
            // can arrive with nothing to stop or log.
            if (countdown())
                WriteLog(ctx_, logcat::System, logev::Text, kModule, QStringLiteral("BatteryWatch"),
                         QStringLiteral("Critical action stood down"));
            closeCountdown();
            break;
        case GuardStep::Full:
            if (s.NotifyFull)
                notice("battery-full", kTitle, QStringLiteral("バッテリーの充電が完了しました。\n") + ChargeLine(r));
            break;
        }
    }
}

void BatteryWatch::startCountdown(int percent)
{
    // Fixed for the whole countdown, so that the action run is the one the window announced even
    // if the option changes meanwhile.
    action_ = CriticalActionOf(ctx_);
    // One window for the whole run: a long discharge-and-charge life makes no new ones.
    if (!countdown_) {
        countdown_ = new FrmCountdown(ctx_, tick_);
        // Connected only when the window is made; connecting at each start would run the action
        // several times for one signal.
        connect(countdown_, &FrmCountdown::runRequested, this, &BatteryWatch::runAction);
        connect(countdown_, &FrmCountdown::cancelRequested, this, [this] {
            WriteLog(ctx_, logcat::User, logev::Text, kModule, QStringLiteral("BatteryWatch"),
                     QStringLiteral("Critical action cancelled"));
            // This disarms the critical step until the charge is clearly up again: with a low
            // level of 20, until a reading of 23 or more.
            if (guard_)
                guard_->actionEnded();
        });
    }
    countdown_->begin(percent, ActionPhrase(action_), ctx_.env.Notify.CountdownSeconds);
}

void BatteryWatch::closeCountdown()
{
    if (countdown_)
        countdown_->halt();
}

void BatteryWatch::runAction()
{
    // Comes before the acting_ check, so the guard stops counting even if an earlier request is
    // still unanswered.
    if (guard_)
        guard_->actionEnded();
    closeCountdown();
    // One request per discharge; a failure is told, never retried.
    if (acting_)
        return;
    // Set before the request, because an answer given within the call would otherwise clear it too
    // early and leave it true, blocking later actions.
    acting_ = true;
    // Copied for the callback, since a new countdown may overwrite action_ before the answer
    // comes.
    const int16_t action = action_;
    WriteLog(ctx_, logcat::System, logev::Text, kModule, QStringLiteral("BatteryWatch"),
             QStringLiteral("Critical action: ") + ActionName(action));
    // Becomes null if this object is destroyed before the answer, and the callback then returns
    // without touching it.
    QPointer<BatteryWatch> self(this);
    ctx_.platform.sleep->request(ToPowerAction(action), [self, action](ActionOutcome outcome) {
        if (!self)
            return;
        self->acting_ = false;
        if (outcome != ActionOutcome::Accepted) {
            // Any failure other than NoAnswer is worded as a refusal.
            const bool silent = outcome == ActionOutcome::NoAnswer;
            WriteLog(self->ctx_, logcat::System, logev::Error, kModule, QStringLiteral("BatteryWatch"),
                     QStringLiteral("Critical action failed: ") + (silent ? QStringLiteral("no answer") : QStringLiteral("refused")));
            ShowNotice(self->ctx_,
                       DesktopNotice{QStringLiteral("action-failed"), QStringLiteral("'Nembra 2' - ") + FailurePhrase(action).chopped(1),
                                     (silent ? QStringLiteral("システムが応答しなかったため、") : QStringLiteral("システムが受け付けなかったため、"))
                                         + FailurePhrase(action)
                                         + QStringLiteral("\n作業中のデータを保存し、AC電源につないでください。"),
                                     NoticeUrgency::Critical},
                       NoticeFallback::Box);
        }
        // Sent for success and failure alike, once acting_ has been cleared.
        Q_EMIT self->actionFinished(outcome);
    });
}

} // namespace nembra
