/*
 * Runs BatteryWatch against test doubles and checks what it shows, which power action it asks for
 * and when its countdown window opens and closes. Readings go in through update(); notices,
 * message boxes and sleep requests are collected by the TestPlatform, and the tray text lands in
 * the context. Countdown seconds are shortened to milliseconds where a test waits for the end, and
 * stretched to five real seconds where the window must stay open. Tests that wait have to run the
 * event loop, since the countdown advances there.
 */
#include "notify/BatteryWatch.h"

#include "TestPlatform.h"
#include "core/AppContext.h"
#include "notify/FrmCountdown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using namespace std::chrono_literals;
using test::TestPlatform;

// Allows 60 seconds per percent, so 50 percent shows up as 50 minutes left.
PowerReading OnBattery(int percent)
{
    return PowerReading{0, percent, 0, percent * 60, -1};
}

PowerReading OnMains(int percent)
{
    return PowerReading{1, percent, 8, -1, -1};
}

// Reduces the notices to their kinds, in the order they were shown.
QStringList Kinds(const std::vector<DesktopNotice>& shown)
{
    QStringList kinds;
    for (const DesktopNotice& n : shown)
        kinds << n.kind;
    return kinds;
}

// The watch over the doubles, one countdown second lasting 5 ms.
class Watch : public ::testing::Test {
protected:
    // This body runs after the watch member has been built, so the tests rely on the watch reading
    // its settings from the context when it needs them.
    Watch()
    {
        tp.notifications.present = true;
        ctx.env.Notify.CountdownSeconds = 10;
    }

    // The order of these members matters: the context is built from the platform and the watch
    // from the context, and they are destroyed in reverse.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    BatteryWatch watch{ctx, 5ms};
};

// 12 is silent, the first 9 warns, the second 9 adds nothing, and 4 gives the critical notice and
// opens the countdown.
TEST_F(Watch, DischargeWarnsOnceAtEachLevelThenActsAfterTheCountdown)
{
    for (int percent : {12, 9, 9, 4})
        watch.update(OnBattery(percent));
    EXPECT_EQ(Kinds(tp.notifications.shown), (QStringList{QStringLiteral("battery-low"), QStringLiteral("battery-critical")}));
    EXPECT_EQ(tp.notifications.shown.back().urgency, NoticeUrgency::Critical);
    EXPECT_TRUE(tp.notifications.shown.back().body.contains(QStringLiteral("10秒後に休止状態にします。")));
    ASSERT_NE(watch.countdown(), nullptr);
    EXPECT_TRUE(watch.countdown()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Ten countdown seconds of 5 ms take about 50 ms.
    ASSERT_TRUE(test::WaitWithEvents([&] { return !tp.sleep.requests.empty(); }));
    EXPECT_EQ(tp.sleep.requests, std::vector<PowerAction>{PowerAction::Hibernate});
    EXPECT_EQ(watch.countdown(), nullptr);
    // The discharge goes on: nothing comes back, nothing is asked again.
    for (int percent : {4, 3, 2, 3, 2})
        watch.update(OnBattery(percent));
    // Twice the length of a countdown, so a second one would have ended and asked again by now.
    QTest::qWait(100);
    EXPECT_EQ(tp.sleep.requests.size(), 1u);
    EXPECT_EQ(tp.notifications.shown.size(), 2u);
}

TEST_F(Watch, MainsBackDuringTheCountdownClosesItAndAsksNothing)
{
    // Makes the countdown about 300 ms long, so that mains can return well before its end.
    ctx.env.Notify.CountdownSeconds = 60;
    watch.update(OnBattery(12));
    watch.update(OnBattery(4));
    ASSERT_NE(watch.countdown(), nullptr);
    // The update comes from inside the window's own signal, so the watch must be able to close the
    // window while it is still emitting.
    QObject::connect(watch.countdown(), &FrmCountdown::secondsLeftChanged, [&](int left) {
        if (left == 40)
            watch.update(OnMains(4));
    });
    ASSERT_TRUE(test::WaitWithEvents([&] { return watch.countdown() == nullptr; }));
    QTest::qWait(400); // past the countdown's end
    EXPECT_TRUE(tp.sleep.requests.empty());
    EXPECT_EQ(Kinds(tp.notifications.shown).last(), QStringLiteral("power-source"));
}

TEST_F(Watch, ChoicesInTheWindow)
{
    struct {
        const char* name;
        bool runNow;
        std::size_t requests;
    } cases[] = {{"cancel", false, 0}, {"run now", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A platform and context for each case, so requests and notices from one do not count in
        // the next.
        TestPlatform tp2;
        AppContext ctx2{tp2.platform()};
        ctx2.env.Notify.CountdownSeconds = 600;
        // The first countdown second lasts five real ones, so the text still says 600 and only the
        // click can end the countdown.
        BatteryWatch w(ctx2, 5s);
        w.update(OnBattery(4));
        ASSERT_NE(w.countdown(), nullptr);
        EXPECT_EQ(w.countdown()->lblCountdown->text(), QStringLiteral("600 秒後に休止状態にします。"));
        QTest::mouseClick(c.runNow ? w.countdown()->cmdRunNow : w.countdown()->cmdCancel, Qt::LeftButton);
        // Checked without running the event loop: the click itself must end the countdown, and
        // running now must already have made the request.
        EXPECT_EQ(w.countdown(), nullptr);
        EXPECT_EQ(tp2.sleep.requests.size(), c.requests);
        // Either way the same discharge does not bring it back.
        w.update(OnBattery(3));
        EXPECT_EQ(w.countdown(), nullptr);
    }
}

// Return behaves like Escape here, so neither key starts the power action.
TEST_F(Watch, EscapeAndEnterBothCancel)
{
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        TestPlatform tp2;
        AppContext ctx2{tp2.platform()};
        BatteryWatch w(ctx2, 5s);
        w.update(OnBattery(4));
        ASSERT_NE(w.countdown(), nullptr);
        QTest::keyClick(w.countdown(), Qt::Key(key));
        EXPECT_EQ(w.countdown(), nullptr);
        EXPECT_TRUE(tp2.sleep.requests.empty());
    }
}

TEST_F(Watch, AFailedActionIsToldAndNotRetried)
{
    for (const ActionOutcome outcome : {ActionOutcome::Refused, ActionOutcome::NoAnswer}) {
        SCOPED_TRACE(int(outcome));
        // The outcomes share the fixture's platform, so the records of the previous round are
        // cleared first.
        tp.notifications.shown.clear();
        tp.sleep.requests.clear();
        tp.sleep.outcome = outcome;
        BatteryWatch w(ctx, 1ms);
        w.update(OnBattery(4));
        ASSERT_TRUE(test::WaitWithEvents([&] { return !tp.sleep.requests.empty(); }));
        // The charge keeps falling after the failure, which must not start another attempt.
        for (int percent : {4, 3, 3, 2})
            w.update(OnBattery(percent));
        // Five times the 10 ms countdown, long enough for a repeated request to show up.
        QTest::qWait(50);
        EXPECT_EQ(tp.sleep.requests.size(), 1u);
        ASSERT_EQ(Kinds(tp.notifications.shown).last(), QStringLiteral("action-failed"));
        EXPECT_EQ(tp.notifications.shown.back().urgency, NoticeUrgency::Critical);
        EXPECT_TRUE(tp.notifications.shown.back().title.contains(QStringLiteral("休止状態にできませんでした")));
    }
}

TEST_F(Watch, SettingsChooseWhatIsToldAndDone)
{
    // The window field says whether a countdown opens, and requests lists what must have been
    // asked in the end. The last field has a default, so rows name it just when the offered
    // actions differ. With nothing offered, the unasked case ends like the one with nothing to do:
    // a warning and no window.
    struct {
        const char* name;
        int16_t action;
        bool notifyCritical;
        bool window;
        std::size_t notices;
        std::vector<PowerAction> requests;
        std::vector<PowerAction> offered = {PowerAction::Standby, PowerAction::Hibernate, PowerAction::PowerOff};
    } cases[] = {
        {"nothing to do: the warning only", criticalaction::Nothing, true, false, 1, {}},
        {"standby, told", criticalaction::Standby, true, true, 1, {PowerAction::Standby}},
        {"power off, not told", criticalaction::PowerOff, false, true, 0, {PowerAction::PowerOff}},
        // The store named none: logind is asked now, and offers no hibernation here.
        {"unasked: what logind offers", criticalaction::Unasked, true, true, 1, {PowerAction::Standby}, {PowerAction::Standby}},
        {"unasked, nothing offered", criticalaction::Unasked, true, false, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlatform tp2;
        tp2.sleep.offered = c.offered;
        tp2.notifications.present = true;
        AppContext ctx2{tp2.platform()};
        ctx2.env.Notify.CriticalAction = c.action;
        ctx2.env.Notify.NotifyCritical = c.notifyCritical;
        ctx2.env.Notify.CountdownSeconds = 10;
        BatteryWatch w(ctx2, 1ms);
        w.update(OnBattery(4));
        // Checked before events run, as the countdown lasts about 10 ms and would soon be gone.
        EXPECT_EQ(w.countdown() != nullptr, c.window);
        // Returns at once for rows without a window, so the result is not checked.
        test::WaitWithEvents([&] { return w.countdown() == nullptr; });
        EXPECT_EQ(tp2.notifications.shown.size(), c.notices);
        EXPECT_EQ(tp2.sleep.requests, c.requests);
    }
}

TEST_F(Watch, PowerSourceAndFullNoticesCarryTheChargeAndTime)
{
    // The first reading tells the watch the current source and gives no notice, as there is no
    // earlier one to differ from.
    watch.update(OnMains(99));
    watch.update(PowerReading{1, 100, 8, -1, -1});
    // 3 * 3600 + 5 * 60 seconds appear in the text as 3 hours and 5 minutes.
    watch.update(PowerReading{0, 100, 1, 3 * 3600 + 5 * 60, -1});
    ASSERT_EQ(Kinds(tp.notifications.shown), (QStringList{QStringLiteral("battery-full"), QStringLiteral("power-source")}));
    EXPECT_EQ(tp.notifications.shown[1].body, QStringLiteral("バッテリーに切り替わりました。\nバッテリー残量: 100% (残り 3時間5分)"));
    ctx.env.Notify.NotifyPowerSource = false;
    // A real change of source, silenced by the setting. The charge is 99 and not 100 so that no
    // new full notice can add to the count.
    watch.update(OnMains(99));
    EXPECT_EQ(tp.notifications.shown.size(), 2u);
}

// The text follows the setting at the next update, both when it is switched on and when it is
// switched off.
TEST_F(Watch, TheTrayTipShowsTheChargeOnlyWhenAsked)
{
    watch.update(OnBattery(50));
    EXPECT_TRUE(ctx.poll.ChargeTip.isEmpty());
    ctx.env.Notify.ShowChargeInTip = true;
    watch.update(OnBattery(50));
    EXPECT_EQ(ctx.poll.ChargeTip, QStringLiteral("Nembra 2\nバッテリー残量: 50% (残り 50分)"));
    ctx.env.Notify.ShowChargeInTip = false;
    watch.update(OnBattery(50));
    EXPECT_TRUE(ctx.poll.ChargeTip.isEmpty());
    // The same reading again, once the tip is back on or was cleared by a new start of the loop.
    const QString tip50 = QStringLiteral("Nembra 2\nバッテリー残量: 50% (残り 50分)");
    ctx.env.Notify.ShowChargeInTip = true;
    watch.update(OnBattery(50));
    EXPECT_EQ(ctx.poll.ChargeTip, tip50);
    // Clears the tip behind the watch's back. The unchanged reading that follows must fill it in
    // again, so the watch may not skip a reading just because it equals the last one.
    ctx.poll = PollState{};
    watch.update(OnBattery(50));
    EXPECT_EQ(ctx.poll.ChargeTip, tip50);
    watch.update(OnBattery(49));
    EXPECT_TRUE(ctx.poll.ChargeTip.startsWith(QStringLiteral("Nembra 2\nバッテリー残量: 49%")));
}

// With no notification service, the low and critical warnings are dropped, while the failed action
// appears in a message box.
TEST_F(Watch, WithoutServiceOrTrayInformationGetsNoBoxButAFailureDoes)
{
    tp.notifications.present = false;
    tp.sleep.outcome = ActionOutcome::Refused;
    BatteryWatch w(ctx, 1ms);
    for (int percent : {12, 9, 4})
        w.update(OnBattery(percent));
    ASSERT_TRUE(test::WaitWithEvents([&] { return !tp.sleep.requests.empty(); }));
    // Waited for separately, because the box may appear some time after the request.
    ASSERT_TRUE(test::WaitWithEvents([&] { return !tp.messages.shown.empty(); }));
    // Exactly one box: the readings 9 and 4 added none of their own.
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("休止状態にできませんでした")));
}

} // namespace
} // namespace nembra
