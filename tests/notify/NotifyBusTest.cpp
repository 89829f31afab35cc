/*
 * Runs the battery watch against the real adapters: a test writes charge and mains into a copied
 * power-supply folder, the sysfs reader turns them into a reading, and the watch is judged by the
 * D-Bus calls that mock services recorded. step() takes the place of the periodic tick, so the
 * order of the steps is the discharge the watch sees. Settings in ctx.env.Notify are set before
 * the step that should use them. Calls reach the mocks through the event loop, so a test waits
 * with events before it counts them. The last test uses the notification adapter alone.
 */
#include "notify/BatteryWatch.h"

#include "MockLogind.h"
#include "TestPlatform.h"
#include "core/AppContext.h"
#include "notify/FrmCountdown.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/LogindSleep.h"
#include "platform/linux/SysfsPowerStatus.h"
#include "power/SystemPower.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace nembra {
namespace {

using namespace std::chrono_literals;
using test::MockLogind;
using test::MockNotifications;
using test::TestPlatform;

// True when the file opened and took the whole text. The old text is dropped, so 9 written over 12
// reads 9 and not 92, and f closes on return, which puts the bytes on disk before the reader
// looks.
bool Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A notebook's power-supply folder (the on-battery fixture) whose charge and mains the test sets,
// read by the real reader; the notification service and logind each on a private bus.
class LowBatteryOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so a bus that did not start
        // is reported with its reason and not as a missing call.
        ASSERT_FALSE(notifyd.address().isEmpty()) << notifyd.failure().toStdString();
        ASSERT_FALSE(logind.address().isEmpty()) << logind.failure().toStdString();
        supply = dir.path() + QStringLiteral("/power_supply");
        std::filesystem::copy(NEMBRA_FIXTURES "/power_supply/on_battery", supply.toStdString(),
                              std::filesystem::copy_options::recursive);
        reader = std::make_unique<SysfsPowerStatus>(supply.toStdString());
        notifications = std::make_unique<DBusNotifications>(notifyd.address());
        sleep = std::make_unique<LogindSleep>(logind.address(), 2min, 500ms);
        // The platform takes plain pointers; the fixture's unique_ptr members own the adapters.
        // They must be in place before the watch is built on ctx.
        ctx.platform.power = reader.get();
        ctx.platform.notifications = notifications.get();
        ctx.platform.sleep = sleep.get();
        ctx.env.Notify.CountdownSeconds = 60;
        // 5 ms stands for one countdown second, so a countdown of 60 is over in about 300 ms.
        watch = std::make_unique<BatteryWatch>(ctx, 5ms);
    }

    // Sets the fixture, then hands the watch what the tick would read from it.
    void step(int percent, bool mains = false)
    {
        // A failed ASSERT leaves step() only, not the test that called it; the watch then gets no
        // reading for that step.
        ASSERT_TRUE(Write(supply + QStringLiteral("/BAT0/capacity"), QByteArray::number(percent)));
        // Moves in step with capacity, 500000 for a percent: 12 gives 6000000. The two files would
        // otherwise tell different charges.
        ASSERT_TRUE(Write(supply + QStringLiteral("/BAT0/energy_now"), QByteArray::number(percent * 500000)));
        ASSERT_TRUE(Write(supply + QStringLiteral("/BAT0/status"), mains ? "Charging" : "Discharging"));
        ASSERT_TRUE(Write(supply + QStringLiteral("/AC/online"), mains ? "1" : "0"));
        // The reading is taken through ctx, so the files pass through the same reader and helpers
        // the program uses.
        watch->update(PowerReading{GetACLineStatus(ctx), GetBatteryPercent(ctx), GetBatteryFlag(ctx),
                                   GetBatteryLifeTime(ctx), GetBatteryFullLifeTime(ctx)});
    }

    // The summaries of the notifications the service took, in order.
    QStringList summaries()
    {
        QStringList out;
        // Argument 3 of Notify is the summary. value() gives an empty string for a call that is
        // too short, where an index would run past the end.
        for (const QVariantList& args : notifyd.calls(QStringLiteral("Notify")))
            out << args.value(3).toString();
        return out;
    }

    // The mocks come first so that they outlive the clients on their buses; members are destroyed
    // in reverse order.
    MockNotifications notifyd;
    // "yes" is logind's answer for an action allowed without asking the user. It lets the tests
    // that set no action expect Hibernate.
    MockLogind logind{{{QStringLiteral("CanHibernate"), QStringLiteral("yes")}}};
    QTemporaryDir dir;
    QString supply;
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    std::unique_ptr<SysfsPowerStatus> reader;
    std::unique_ptr<DBusNotifications> notifications;
    std::unique_ptr<LogindSleep> sleep;
    // Declared last, so it goes first, while the adapters and the context it works on still exist.
    std::unique_ptr<BatteryWatch> watch;
};

// Compared whole with what the service took, so a change of the program's wording has to be made
// here too.
const QString kLow = QStringLiteral("'Nembra 2' - バッテリー残量低下");
const QString kCritical = QStringLiteral("'Nembra 2' - バッテリー残量が危険な状態です");

TEST_F(LowBatteryOnTheBus, DischargeWarnsTwiceThenHibernatesOnceAfterTheCountdown)
{
    ASSERT_TRUE(logind.resumeAtOnce());
    // 12 is above the low level, the first 9 is below it and warns, the second 9 must add nothing,
    // and 4 is critical.
    step(12);
    step(9);
    step(9);
    step(4);
    // The window is there as soon as the step returns; only its seconds need the event loop.
    ASSERT_NE(watch->countdown(), nullptr);
    EXPECT_TRUE(watch->countdown()->isVisible());
    ASSERT_TRUE(test::WaitWithEvents([&] { return logind.calls(QStringLiteral("Hibernate")).size() == 1; }));
    // The one argument is logind's interactive flag. False means that no authentication dialog may
    // be raised.
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).constFirst(), QVariantList{false});
    EXPECT_EQ(watch->countdown(), nullptr);
    // Still the same discharge: neither an equal nor a lower charge may start a second countdown.
    step(4);
    step(3);
    // A repeated call would come in through the event loop, so counting without this wait would
    // prove nothing.
    QTest::qWait(300);
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).size(), 1);

    ASSERT_TRUE(test::WaitWithEvents([&] { return summaries().size() >= 2; }));
    // The whole list is compared, which also shows that the second 9 and the steps after the
    // action gave no notice.
    EXPECT_EQ(summaries(), (QStringList{kLow, kCritical}));
    const QList<QVariantList> calls = notifyd.calls(QStringLiteral("Notify"));
    for (const QVariantList& args : calls) {
        EXPECT_EQ(args.value(0).toString(), QStringLiteral("Nembra 2"));
        EXPECT_EQ(args.value(2).toString(), QStringLiteral("nembra")); // the program's icon
    }
    // Argument 6 holds the hints. In the notification specification urgency 1 is normal and 2 is
    // critical.
    EXPECT_EQ(calls[0].value(6).toMap().value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(calls[1].value(6).toMap().value(QStringLiteral("urgency")).toInt(), 2);
}

TEST_F(LowBatteryOnTheBus, EachActionIsItsLogindCallNeverInteractive)
{
    struct {
        int16_t action;
        const char* method;
    } cases[] = {{criticalaction::Standby, "Suspend"}, {criticalaction::PowerOff, "PowerOff"}, {criticalaction::Hibernate, "Hibernate"}};
    ctx.env.Notify.CountdownSeconds = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ctx.env.Notify.CriticalAction = c.action;
        // Mains at 60 percent ends the discharge before. Without it the next 4 would belong to a
        // discharge already acted on and no call would follow.
        step(60, true); // a new discharge for each
        step(4);
        // Each method stands once in the table, so its count is 1 although the mock keeps the
        // calls of the earlier rounds.
        ASSERT_TRUE(test::WaitWithEvents([&] { return logind.calls(QLatin1String(c.method)).size() == 1; }));
        EXPECT_EQ(logind.calls(QLatin1String(c.method)).constFirst(), QVariantList{false});
    }
}

TEST_F(LowBatteryOnTheBus, MainsBackAtSecondTwentyClosesTheWindowAndCallsNothing)
{
    step(12);
    step(4);
    ASSERT_NE(watch->countdown(), nullptr);
    bool plugged = false;
    // 40 left of 60 is second twenty. The step runs inside the window's own signal, so the watch
    // has to close a window that is still emitting.
    QObject::connect(watch->countdown(), &FrmCountdown::secondsLeftChanged, [&](int left) {
        if (left == 40 && !plugged) {
            plugged = true;
            step(4, true);
        }
    });
    ASSERT_TRUE(test::WaitWithEvents([&] { return watch->countdown() == nullptr; }));
    EXPECT_TRUE(plugged);
    QTest::qWait(500); // past where the countdown would have ended
    // Looks at the other two methods as well, so that a call of the wrong kind does not pass
    // unseen.
    for (const char* method : {"Hibernate", "Suspend", "PowerOff"})
        EXPECT_TRUE(logind.calls(QLatin1String(method)).isEmpty()) << method;
}

TEST_F(LowBatteryOnTheBus, ChargeWobblingAtTheLevelWarnsOnce)
{
    ctx.env.Notify.CriticalAction = criticalaction::Nothing;
    // From 12 to 5 the charge skips the low range: 5 already counts as critical, so the low notice
    // is not expected at all. Going back to 5 and down to 4 again is the same warning.
    for (int percent : {12, 5, 4, 5, 4})
        step(percent);
    QTest::qWait(300);
    EXPECT_EQ(summaries(), QStringList{kCritical});
}

TEST_F(LowBatteryOnTheBus, NoticesOfAKindReplaceTheirOwn)
{
    ctx.env.Notify.CriticalAction = criticalaction::Nothing;
    // Sets where things stand. The two notices come from the changes after it: mains gone, then
    // mains back.
    step(50, true);
    step(50);
    // The first notice has to reach the service before the next step, because the second one names
    // the first one's id.
    ASSERT_TRUE(test::WaitWithEvents([&] { return notifyd.calls(QStringLiteral("Notify")).size() == 1; }));
    step(50, true);
    ASSERT_TRUE(test::WaitWithEvents([&] { return notifyd.calls(QStringLiteral("Notify")).size() == 2; }));
    const QList<QVariantList> calls = notifyd.calls(QStringLiteral("Notify"));
    // Argument 1 is the id to replace; 0 asks for a new notification.
    EXPECT_EQ(calls[0].value(1).toUInt(), 0u);
    EXPECT_NE(calls[1].value(1).toUInt(), 0u); // the id the service gave the first
}

// silent picks a late answer over a refusal, and told is a piece of the body text that must name
// that cause.
struct FailureCase {
    const char* name;
    bool silent;
    const char* told;
};

// The fixture is a plain Test, so the parameter comes in through WithParamInterface.
class FailingLogind : public LowBatteryOnTheBus, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingLogind, EndsInANotificationAndNoRetry)
{
    const FailureCase& c = GetParam();
    if (c.silent)
        ASSERT_TRUE(logind.answerLate({QStringLiteral("Hibernate")}, 3));
    else
        ASSERT_TRUE(logind.refuse());
    ctx.env.Notify.CountdownSeconds = 10;
    // Starts as the outcome neither case expects, so a signal that carried the wrong value cannot
    // pass by chance.
    ActionOutcome outcome = ActionOutcome::Accepted;
    bool finished = false;
    QObject::connect(watch.get(), &BatteryWatch::actionFinished, [&](ActionOutcome o) {
        outcome = o;
        finished = true;
    });
    step(4);
    ASSERT_TRUE(test::WaitWithEvents([&] { return finished; }));
    EXPECT_EQ(outcome, c.silent ? ActionOutcome::NoAnswer : ActionOutcome::Refused);
    // Still critical after the failure: these readings must not lead to a second try.
    for (int percent : {4, 3, 3})
        step(percent);
    // Two in all: the critical warning and the failure. The low one is missing because the first
    // reading was already critical.
    ASSERT_TRUE(test::WaitWithEvents([&] { return summaries().size() == 2; }, 15000));
    EXPECT_EQ(summaries().last(), QStringLiteral("'Nembra 2' - 休止状態にできませんでした"));
    EXPECT_TRUE(notifyd.calls(QStringLiteral("Notify")).last().value(4).toString().contains(QString::fromUtf8(c.told)));
    // A silent mock answers the late call after its sleep; count once it is awake again.
    ASSERT_TRUE(test::WaitWithEvents([&] { return !logind.calls(QStringLiteral("Hibernate")).isEmpty(); }, 15000));
    QTest::qWait(300);
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingLogind,
                         ::testing::Values(FailureCase{"Refuses", false, "受け付けなかった"},
                                           FailureCase{"NeverAnswers", true, "応答しなかった"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopNotifications, NoServiceOnTheBusIsNoNotification)
{
    MockLogind otherBus; // a bus where nobody owns org.freedesktop.Notifications
    ASSERT_FALSE(otherBus.address().isEmpty()) << otherBus.failure().toStdString();
    DBusNotifications notifications(otherBus.address());
    EXPECT_FALSE(notifications.notify(DesktopNotice{QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("b")}));
    // Here there is no socket to connect to, while above the bus answers but the service has no
    // owner. Both must come back as false.
    DBusNotifications noBus(QStringLiteral("unix:path=/nonexistent/bus"));
    EXPECT_FALSE(noBus.notify(DesktopNotice{QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("b")}));
}

} // namespace
} // namespace nembra
