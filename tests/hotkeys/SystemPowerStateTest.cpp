/*
 * Checks the path from EnterStandby and EnterHibernate down to logind, and from the menu items
 * down to the log. LogindPath runs the real LogindSleep against a mocked logind and compares
 * result, waiting time and calls. SleepSteps puts a double in its place to see which steps are
 * taken for a given system version and answer. The outcome is -1 for success and 0 for failure
 * throughout, and the menu commands log it as True or False.
 */
#include "hotkeys/SystemPowerState.h"

#include "MockLogind.h"
#include "TestPlatform.h"
#include "app/Startup.h"
#include "platform/linux/LogindSleep.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using namespace std::chrono_literals;
using test::LogWithoutTimes;
using test::MockLogind;
using test::TestPlatform;

// One scripted logind: its answer to the Can question, what it does with the request, and what
// must come back.
struct LogindCase {
    const char* name;
    SleepState state;
    const char* canAnswer;   // CanSuspend / CanHibernate
    const char* behaviour;   // "resume", "refuse", "silent"
    int16_t result;
    int requests;            // Suspend / Hibernate calls that reach logind
};

class LogindPath : public ::testing::TestWithParam<LogindCase> {};

TEST_P(LogindPath, EnterSleepAnswersAsLogindDoes)
{
    const LogindCase& c = GetParam();
    const char* ask = c.state == SleepState::Standby ? "CanSuspend" : "CanHibernate";
    const QString request = c.state == SleepState::Standby ? QStringLiteral("Suspend") : QStringLiteral("Hibernate");
    // Only the question belonging to this state gets a scripted answer.
    MockLogind logind({{QLatin1String(ask), QLatin1String(c.canAnswer)}});
    ASSERT_FALSE(logind.address().isEmpty()) << logind.failure().toStdString();
    // The std::string makes this a comparison of text; two const char* would be compared by
    // address.
    if (c.behaviour == std::string("resume")) {
        ASSERT_TRUE(logind.resumeAtOnce());
    }
    if (c.behaviour == std::string("refuse")) {
        ASSERT_TRUE(logind.refuse());
    }

    // A silent logind is waited for only as long as the bound; the others must not wait at all.
    const auto bound = c.behaviour == std::string("silent") ? 300ms : 120s;
    // Both bounds arrive as milliseconds, because 120s converts to them without loss: 300 or
    // 120000.
    LogindSleep sleep(logind.address(), bound);
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    ctx.platform.sleep = &sleep;

    QElapsedTimer elapsed;
    elapsed.start();
    const int16_t result = c.state == SleepState::Standby ? EnterStandby(ctx) : EnterHibernate(ctx);
    EXPECT_EQ(result, c.result);
    if (c.behaviour != std::string("silent")) {
        // Half of the 120 s bound: a call that sat out its wait for a resume would take twice as
        // long and fail here.
        EXPECT_LT(elapsed.elapsed(), 60000) << "waited for a resume that could not come";
    }

    const QList<QVariantList> calls = logind.calls(request);
    // Zero requests are expected after "no" and "na", where the answer alone ends the attempt;
    // "challenge" counts as permission, as "yes" does.
    ASSERT_EQ(calls.size(), c.requests);
    for (const QVariantList& args : calls)
        EXPECT_EQ(args, QVariantList{false}); // never interactive
    EXPECT_EQ(logind.calls(QLatin1String(ask)).size(), 1);
}

// The two denied cases still use "resume": the mock would complete a sleep at once, so a request
// sent in spite of the denial would show up as a call and a wrong result.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogindPath,
    ::testing::Values(LogindCase{"StandbyResumes", SleepState::Standby, "yes", "resume", -1, 1},
                      LogindCase{"HibernateAfterChallengeResumes", SleepState::Hibernate, "challenge", "resume", -1, 1},
                      LogindCase{"StandbyNotAllowed", SleepState::Standby, "no", "resume", 0, 0},
                      LogindCase{"HibernateNotAvailable", SleepState::Hibernate, "na", "resume", 0, 0},
                      LogindCase{"StandbyRefused", SleepState::Standby, "yes", "refuse", 0, 1},
                      LogindCase{"StandbyNeverSleeps", SleepState::Standby, "yes", "silent", 0, 1},
                      LogindCase{"HibernateNeverSleeps", SleepState::Hibernate, "yes", "silent", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogindPath, NoBusGivesNoPrivilegeAndNoSleep)
{
    // Nothing listens at this address, so both steps have to report 0 without a bus to ask.
    LogindSleep sleep(QStringLiteral("unix:path=/nonexistent/bus"), 100ms);
    EXPECT_EQ(sleep.AdjustShutdownPrivilege(SleepState::Standby), 0);
    EXPECT_EQ(sleep.SetSystemPowerState(true, false), 0);
}

// What the doubles answer and which of the two steps must then be taken. The privilege comes
// first, and a refusal keeps the sleep request from being made.
struct TagCase {
    const char* name;
    OsVersionInfo os;
    int32_t privilege;
    int32_t powerState;
    int16_t result;
    bool asksPrivilege;
    bool asksSleep;
};

class SleepSteps : public ::testing::TestWithParam<TagCase> {};

TEST_P(SleepSteps, PrivilegeOnlyOnTheNtFamilyAndOnlyExactlyOneCounts)
{
    const TagCase& c = GetParam();
    TestPlatform tp;
    tp.os.info = c.os;
    tp.sleep.privilege = c.privilege;
    tp.sleep.sleepResult = c.powerState;
    AppContext ctx{tp.platform()};
    for (const SleepState state : {SleepState::Standby, SleepState::Hibernate}) {
        // Both states share one set of doubles; without clearing, the second round would also see
        // the calls of the first.
        tp.sleep.privilegeCalls.clear();
        tp.sleep.sleepCalls.clear();
        EXPECT_EQ(state == SleepState::Standby ? EnterStandby(ctx) : EnterHibernate(ctx), c.result);
        EXPECT_EQ(tp.sleep.privilegeCalls, c.asksPrivilege ? std::vector<SleepState>{state} : std::vector<SleepState>{});
        using Calls = std::vector<std::pair<bool, bool>>;
        // The first value is true for standby and false for hibernation; the second, the force
        // flag, is false for both.
        const Calls sleeps = c.asksSleep ? Calls{{state == SleepState::Standby, false}} : Calls{};
        EXPECT_EQ(tp.sleep.sleepCalls, sleeps);
    }
}

// The major version alone cannot decide about the privilege: the Nt4 and Win98 rows both have 4,
// yet only Nt4 asks. They differ in the fourth number, 2 against 1. In the last row the sleep call
// answers 2, which is not zero but still counts as failure, since only 1 is success.
INSTANTIATE_TEST_SUITE_P(
    Cases, SleepSteps,
    ::testing::Values(TagCase{"Nt5Granted", {5, 2, 0, 2, {}}, 1, 1, -1, true, true},
                      TagCase{"Nt4Granted", {4, 0, 1381, 2, {}}, 1, 1, -1, true, true},
                      TagCase{"NtPrivilegeRefused", {5, 1, 2600, 2, {}}, 0, 1, 0, true, false},
                      TagCase{"Win98NeverAsksThePrivilege", {4, 10, 1998, 1, {}}, 0, 1, -1, false, true},
                      TagCase{"SleepFailed", {5, 2, 0, 2, {}}, 1, 0, 0, true, true},
                      TagCase{"ResultTwoIsAFailure", {5, 2, 0, 2, {}}, 1, 2, 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu items and the indicator's buttons run these and log the outcome.
TEST(SleepCommands, MenuLogsTheOutcomeAsTrueOrFalse)
{
    struct {
        const char* item;
        int32_t powerState;
        const char* logged;
    } cases[] = {
        {"mnuStandby", 1, "User\tfrmMain: (mnuStandby_Click) True"},
        {"mnuStandby", 0, "User\tfrmMain: (mnuStandby_Click) False"},
        {"mnuHibernate", 1, "User\tfrmMain: (mnuHibernate_Click) True"},
        {"mnuHibernate", 0, "User\tfrmMain: (mnuHibernate_Click) False"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TestPlatform tp;
        AppContext ctx{tp.platform()};
        // Has to be in place before Main, which reads the store at start-up.
        tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
        Main(ctx);
        auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
        ASSERT_NE(frmMain, nullptr);
        // Set before the trigger, as the sleep command runs inside it and its result is logged
        // straight away.
        tp.sleep.sleepResult = c.powerState;
        auto* item = frmMain->findChild<QAction*>(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        // One call even when the sleep fails: the command does not try again.
        EXPECT_EQ(tp.sleep.sleepCalls.size(), 1u);
        EXPECT_TRUE(LogWithoutTimes(ctx).contains(QLatin1String(c.logged)));
        // A failed sleep is only logged; no message box appears.
        EXPECT_TRUE(tp.messages.shown.empty());
        // The forms made by Main go while ctx and the doubles still exist, as both leave scope at
        // the end of this round.
        test::DeleteForms(ctx);
    }
}

} // namespace
} // namespace nembra
