#pragma once

#include "core/PowerReading.h"
#include "notify/BatteryGuard.h"
#include "notify/FrmCountdown.h"
#include "platform/SystemSleep.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

namespace nembra {

class AppContext;

// Turns each tick's power figures into the notifications and, at the critical level, the
// countdown window and the critical action, by the settings of [Nembra_2\Notify].
class BatteryWatch : public QObject {
    Q_OBJECT
public:
    // `tick` is how long one second of the countdown lasts.
    explicit BatteryWatch(AppContext& ctx, std::chrono::milliseconds tick = std::chrono::seconds(1), QObject* parent = nullptr);
    ~BatteryWatch() override;

    void update(const PowerReading& reading);

    // The countdown window while it counts.
    FrmCountdown* countdown() const { return countdown_ && countdown_->counting() ? countdown_.data() : nullptr; }

Q_SIGNALS:
    // The critical action has been asked for, and how it ended.
    void actionFinished(ActionOutcome outcome);

private:
    void notice(const char* kind, const QString& title, const QString& body, bool critical = false);
    void startCountdown(int percent);
    void closeCountdown();
    void runAction();

    AppContext& ctx_;
    std::chrono::milliseconds tick_;
    std::optional<BatteryGuard> guard_;
    int guardLow_ = -1;
    int guardCritical_ = -1;
    PowerReading last_;
    std::optional<PowerReading> tipFor_; // the reading the charge tip was last made from
    int16_t action_ = 0; // the action the countdown runs
    bool acting_ = false;
    QPointer<FrmCountdown> countdown_;
};

// "あと 1時間5分" style remaining-time text; empty when unknown.
QString RemainingText(int seconds);
// What the action does, to complete "… 秒後に": "休止状態にします", ...; empty for none.
QString ActionPhrase(int16_t action);

} // namespace nembra
