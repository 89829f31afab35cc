/*
 * Follows the notification settings from the stored text into ctx.env.Notify and back. Most tests
 * call LoadNotifySettings() alone; the store tests run a whole load and save through
 * LoadAndSave(). The critical action is the special one: when none is stored, loading leaves it
 * open and CriticalActionOf() settles it at its first use from what the sleep service offers. The
 * asked counter of the test platform shows when that question was put.
 */
#include "notify/NotifyStore.h"

#include "TestPlatform.h"
#include "app/EnvStore.h"
#include "core/AppContext.h"
#include "core/BuildInfo.h"

#include <gtest/gtest.h>

#include <functional>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

// The values after section are what must be in effect after the load, whether they were read or
// fell back.
struct StoredCase {
    const char* name;
    const char* section; // the [Nembra_2\Notify] lines
    int16_t low;
    int16_t critical;
    int16_t action;
    int16_t countdown;
    bool notifyLow;
    const char* logged; // a fallback's log entry names this key, or none when empty
};

class StoredNotify : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredNotify, ValuesOrTheirDefaults)
{
    const StoredCase& c = GetParam();
    TestPlatform tp;
    tp.setStoreText(QStringLiteral("[Nembra_2\\Notify]\n") + QString::fromUtf8(c.section));
    AppContext ctx{tp.platform()};
    LoadNotifySettings(ctx);
    const NotifySettings& n = ctx.env.Notify;
    EXPECT_EQ(n.LowLevel, c.low);
    EXPECT_EQ(n.CriticalLevel, c.critical);
    // Read through the function and not the field, because an absent action is not settled by
    // loading.
    EXPECT_EQ(CriticalActionOf(ctx), c.action);
    EXPECT_EQ(n.CountdownSeconds, c.countdown);
    EXPECT_EQ(n.NotifyLow, c.notifyLow);
    const QString log = LogWithoutTimes(ctx).join(u'\n');
    // An empty name means that nothing fell back, so the log must hold no range entry at all.
    if (*c.logged)
        EXPECT_TRUE(log.contains(QStringLiteral("[Nembra_2\\Notify] %1=").arg(QLatin1String(c.logged)))) << log.toStdString();
    else
        EXPECT_FALSE(log.contains(QStringLiteral("out of range"))) << log.toStdString();
}

// The levels are checked as a pair: 8 and 8 puts both back to 10 and 5, though the log entry
// looked for is the one for CriticalLevel. CriticalAction=0 is a choice of its own and must not be
// taken for an absent key.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredNotify,
    ::testing::Values(
        StoredCase{"Absent", "", 10, 5, criticalaction::Hibernate, 60, true, ""},
        StoredCase{"Stored", "LowLevel=20\nCriticalLevel=7\nCriticalAction=3\nCountdownSeconds=30\nNotifyLow=False\n", 20, 7,
                   criticalaction::PowerOff, 30, false, ""},
        StoredCase{"ActionNothingIsAValue", "CriticalAction=0\n", 10, 5, criticalaction::Nothing, 60, true, ""},
        StoredCase{"NotANumber", "LowLevel=abc\n", 10, 5, criticalaction::Hibernate, 60, true, "LowLevel"},
        StoredCase{"LowTooHigh", "LowLevel=90\n", 10, 5, criticalaction::Hibernate, 60, true, "LowLevel"},
        StoredCase{"CriticalNotBelowLow", "LowLevel=8\nCriticalLevel=8\n", 10, 5, criticalaction::Hibernate, 60, true, "CriticalLevel"},
        StoredCase{"UnknownAction", "CriticalAction=7\n", 10, 5, criticalaction::Hibernate, 60, true, "CriticalAction"},
        StoredCase{"CountdownTooShort", "CountdownSeconds=3\n", 10, 5, criticalaction::Hibernate, 120 / 2, true, "CountdownSeconds"},
        StoredCase{"NotAFlag", "NotifyLow=maybe\n", 10, 5, criticalaction::Hibernate, 60, true, "NotifyLow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotifyDefaults, TheActionFollowsWhatLogindOffers)
{
    struct {
        const char* name;
        std::vector<PowerAction> offered;
        // Hibernate wins over Standby although it is listed second; with neither on offer the
        // action is Nothing.
        int16_t action;
    } cases[] = {
        {"hibernate offered", {PowerAction::Standby, PowerAction::Hibernate}, criticalaction::Hibernate},
        {"standby only", {PowerAction::Standby}, criticalaction::Standby},
        {"nothing offered", {}, criticalaction::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlatform tp;
        tp.sleep.offered = c.offered;
        AppContext ctx{tp.platform()};
        LoadNotifySettings(ctx);
        // Not at start: asking loads the D-Bus libraries and may wait for its bound.
        EXPECT_EQ(tp.sleep.asked, 0);
        EXPECT_EQ(CriticalActionOf(ctx), c.action);
        // Settling the action may take more than one question, so the count is noted here and only
        // has to stay the same on the second call.
        const int asked = tp.sleep.asked;
        EXPECT_GE(asked, 1);
        EXPECT_EQ(CriticalActionOf(ctx), c.action);
        EXPECT_EQ(tp.sleep.asked, asked); // once a run
    }
}

TEST(NotifyDefaults, AStoredActionIsNeverAskedAndABadOneIsAskedAtOnce)
{
    for (const char* stored : {"0", "1", "2", "3"}) {
        TestPlatform tp;
        // With nothing offered a default would be 0, so the stored 1, 2 and 3 show that the text
        // was used.
        tp.sleep.offered = {};
        tp.setStoreText(QStringLiteral("[Nembra_2\\Notify]\nCriticalAction=") + QLatin1String(stored) + u'\n');
        AppContext ctx{tp.platform()};
        LoadNotifySettings(ctx);
        EXPECT_EQ(CriticalActionOf(ctx), QByteArray(stored).toShort()) << stored;
        EXPECT_EQ(tp.sleep.asked, 0) << stored;
    }
    // A stored text that is no action is replaced at once, and the log names what replaced it.
    TestPlatform tp;
    // Only Standby is offered, so the bad 9 becomes 1. The field is checked directly: the log line
    // needs the replacement by name, so it cannot wait for the first use.
    tp.sleep.offered = {PowerAction::Standby};
    tp.setStoreText(QStringLiteral("[Nembra_2\\Notify]\nCriticalAction=9\n"));
    AppContext ctx{tp.platform()};
    LoadNotifySettings(ctx);
    EXPECT_EQ(ctx.env.Notify.CriticalAction, criticalaction::Standby);
    EXPECT_TRUE(LogWithoutTimes(ctx).join(u'\n').contains(QStringLiteral("CriticalAction=9 is out of range, 1 is used")));
}

// One run over the store: loaded as at start, `between` done, saved as at the exit.
void LoadAndSave(TestPlatform& tp, const std::function<void(AppContext&)>& between = {})
{
    // The context ends with this function, so a later run knows nothing but the stored text.
    AppContext ctx{tp.platform()};
    InitBuildInfo(ctx);
    LoadEnv(ctx);
    // Calling an empty std::function throws, so a run without changes passes over it.
    if (between)
        between(ctx);
    SaveEnv(ctx);
}

TEST(NotifyStore, AnActionNeverAskedForIsNotWritten)
{
    TestPlatform tp;
    tp.setStoreText(QStringLiteral("[Nembra_2\\Notify]\nLowLevel=15\n"));
    // Saving must not put the question either. A default written here would count as stored at the
    // next start and no longer follow what logind offers then.
    LoadAndSave(tp);
    EXPECT_FALSE(tp.storeText().contains(QStringLiteral("CriticalAction"))) << tp.storeText().toStdString();
    EXPECT_EQ(tp.sleep.asked, 0);
}

TEST(NotifyStore, SavedWithTheOthersAndReadBack)
{
    TestPlatform tp;
    // A comment and a key the program does not know: both must come through the save.
    tp.setStoreText(QStringLiteral("[Nembra_2\\Notify]\n; mine\nLowLevel=15\nExtra=kept\n"));
    LoadAndSave(tp, [](AppContext& ctx) {
        EXPECT_EQ(ctx.env.Notify.LowLevel, 15);
        ctx.env.Notify.CriticalLevel = 6;
        ctx.env.Notify.ShowChargeInTip = true;
        EXPECT_EQ(CriticalActionOf(ctx), criticalaction::Hibernate); // asked, so written
    });
    const QString text = tp.storeText();
    // CountdownSeconds was neither stored nor changed, yet its default is written.
    // CriticalAction=2 is the Hibernate that was settled during the run.
    for (const char* expected : {"; mine\n", "Extra=kept\n", "LowLevel=15\n", "CriticalLevel=6\n", "ShowChargeInTip=True\n",
                                 "CriticalAction=2\n", "CountdownSeconds=60\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // A new context, so the values can come only from the saved text.
    AppContext again{tp.platform()};
    LoadNotifySettings(again);
    EXPECT_EQ(again.env.Notify.CriticalLevel, 6);
    EXPECT_TRUE(again.env.Notify.ShowChargeInTip);
}

} // namespace
} // namespace nembra
