/*
 * Drives the commands that change the processor's mode or clock range and checks what they send,
 * log and show. A command or ChangeProfile takes its settings from the AppContext, calls the
 * LongRun library in ctx.platform, and leaves entries in the log and boxes in the fake message
 * list; the fake library records each request. Profiles are stored as steps of 100 MHz above the
 * minimum clock and travel to the library as percent, and GetCurrentRange and CheckProfileMenu go
 * the other way. The later fixtures swap in libraries that refuse changes or report limits, to
 * check that users are told once and not at each repeat.
 */
#include "power/LongRunModes.h"

#include "PowerFixture.h"
#include "error/ProgramError.h"
#include "platform/ProcessorConflicts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTimer>

#include <deque>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::LogWithoutTimes;

class LongRunModes : public test::PowerFixture {};

// Pointers to the command and to its menu item let one loop run the four modes. `mode` is the
// number the library must receive.
struct ModeCommand {
    const char* procedure;
    void (*command)(AppContext&, FrmMain&);
    QAction* FrmMain::*item;
    int32_t mode;
};

const ModeCommand kModeCommands[] = {
    {"mnuLongRunPerformance_Click", &mnuLongRunPerformance_Click, &FrmMain::mnuLongRunPerformance, 1},
    {"mnuLongRunEconomy_Click", &mnuLongRunEconomy_Click, &FrmMain::mnuLongRunEconomy, 2},
    {"mnuLongRunMax_Click", &mnuLongRunMax_Click, &FrmMain::mnuLongRunMax, 3},
    {"mnuLongRunMin_Click", &mnuLongRunMin_Click, &FrmMain::mnuLongRunMin, 4},
};

TEST_F(LongRunModes, EachCommandSwitchesTheModeAndLogsTheCheckAsItIs)
{
    for (const ModeCommand& c : kModeCommands) {
        // Both states are tried because the log line carries the check as the command finds it.
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(c.procedure) + (checked ? " checked" : " unchecked"));
            tp.longRun.changedModes.clear();
            QAction* item = (*frmMain).*c.item;
            item->setChecked(checked);
            c.command(ctx, *frmMain);
            EXPECT_EQ(tp.longRun.changedModes, std::vector<int32_t>{c.mode});
            EXPECT_EQ(item->isChecked(), checked); // the tick moves the checks, not the command
            EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("User\tfrmMain: (%1) , -> Checked; %2")
                                                      .arg(QLatin1String(c.procedure), checked ? u"True" : u"False"));
        }
    }
}

// minFreq and maxFreq count steps of 100 MHz above minClock; low and high are the percentages the
// library must get.
struct ProfileCase {
    const char* name;
    int32_t minClock, maxClock;
    int16_t minFreq, maxFreq;
    int32_t low, high;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ChangeProfileCases : public test::PowerFixture, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ChangeProfileCases, SendsTheStepsAsPercent)
{
    const ProfileCase& c = GetParam();
    ctx.CpuMinClock = c.minClock;
    ctx.CpuMaxClock = c.maxClock;
    SetProfiles({{c.minFreq, c.maxFreq}});
    ChangeProfile(ctx, 1);
    // Exactly one pair is expected, so a second request to the library would fail the test as a
    // wrong figure does.
    const std::vector<std::pair<int32_t, int32_t>> expected{{c.low, c.high}};
    EXPECT_EQ(tp.longRun.changedSettings, expected);
    const QStringList log = LogWithoutTimes(ctx);
    // Looks at the last two entries alone, so whatever was logged before the change does not
    // matter.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("Application\tmdlCommon: (ChangeProfile) Operation started."),
                                                    QStringLiteral("Application\tmdlCommon: (ChangeProfile) Operation completed.")}));
    EXPECT_TRUE(tp.messages.shown.empty());
}

// The span is divided by 100 MHz and rounded half to even: 250 MHz gives 2 steps, 350 gives 4. A
// step p becomes floor(100 p / steps): on 400 to 4700 MHz there are 43 steps, so step 10 is
// floor(23.26) = 23 and step 30 is floor(69.77) = 69. Steps past the end become 100, and so does
// step 99 of 100. Reversed profiles are sent reversed, without sorting.
INSTANTIATE_TEST_SUITE_P(Machines, ChangeProfileCases,
                         ::testing::Values(ProfileCase{"ThreeStepsWhole", 300, 600, 0, 3, 0, 100},
                                           ProfileCase{"ThreeStepsMiddle", 300, 600, 1, 2, 33, 66},
                                           ProfileCase{"ThreeStepsTop", 300, 600, 3, 3, 100, 100},
                                           ProfileCase{"TwoStepsUpper", 300, 500, 1, 2, 50, 100},
                                           ProfileCase{"TwoStepsLower", 300, 500, 0, 1, 0, 50},
                                           ProfileCase{"StepsRoundedHalfToEven", 300, 550, 1, 2, 50, 100},
                                           ProfileCase{"StoredAsSetEvenReversed", 300, 600, 2, 1, 66, 33},
                                           // Any other span of one step or more: floor(100 p / steps).
                                           ProfileCase{"FourSteps", 300, 700, 1, 3, 25, 75},
                                           ProfileCase{"FourStepsFromThreeAndAHalf", 300, 650, 1, 2, 25, 50},
                                           ProfileCase{"OneStep", 300, 400, 0, 1, 0, 100},
                                           ProfileCase{"JustOverHalfAStep", 300, 351, 0, 1, 0, 100},
                                           ProfileCase{"NotebookFortyThreeSteps", 400, 4700, 10, 30, 23, 69},
                                           ProfileCase{"NotebookTop", 400, 4700, 42, 43, 97, 100},
                                           ProfileCase{"HundredStepsNinetyNineIsTop", 300, 10300, 1, 99, 1, 100},
                                           ProfileCase{"BeyondTheStepsIsTop", 300, 700, 5, 6, 100, 100},
                                           ProfileCase{"GeneralReversed", 400, 4700, 30, 10, 69, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

// Below one step between the limits (as when they were not read) there is no range to set.
TEST_F(LongRunModes, UnsupportedMachineShowsTheMessageAndChangesNothing)
{
    // 350 is the edge: half a step rounds to even, that is to zero steps, while 351 in
    // JustOverHalfAStep above already makes one. The reversed pair gives a negative span, and -1
    // to -1 gives none.
    for (const auto& [minClock, maxClock] : {std::pair{300, 300}, {300, 349}, {300, 350}, {-1, -1}, {600, 300}}) {
        SCOPED_TRACE(maxClock);
        tp.messages.shown.clear();
        ctx.log.reset();
        ctx.CpuMinClock = minClock;
        ctx.CpuMaxClock = maxClock;
        SetProfiles({{1, 2}});
        ChangeProfile(ctx, 1);
        ASSERT_EQ(tp.messages.shown.size(), 1u);
        EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("'Nembra 2' - PowerProfile設定の変更"));
        EXPECT_EQ(tp.messages.shown[0].text,
                  QStringLiteral("このバージョンではサポートされていないシステムです。\r\n\r\n"
                                 "お使いのシステムの最小クロック周波数/最大クロック周波数を開発元までご報告いただければ、対応できる可能性があります。"));
        EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Information);
        EXPECT_EQ(tp.messages.shown[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(tp.longRun.changedSettings.empty());
        // The closing "completed" entry is absent: on an unsupported span ChangeProfile returns
        // right after the message.
        EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("Application\tmdlCommon: (ChangeProfile) Operation started."));
    }
}

TEST_F(LongRunModes, ProfileOutsideTheListEndsThroughTheErrorHandler)
{
    SetProfiles({{1, 2}});
    // With one profile stored, 2 is the first index past the end and -1 lies below the list. Index
    // 0 is not among them, as it is the placeholder slot and can be sent.
    for (const int16_t index : {int16_t(2), int16_t(-1)}) {
        SCOPED_TRACE(index);
        // Each index gets a platform and context of its own, so that the box of the first ended
        // run cannot satisfy the checks of the second. SetProfiles fills the fixture's context,
        // hence the copy of Profiles below.
        test::TestPlatform local;
        AppContext other{local.platform()};
        other.CpuMaxClock = 600;
        other.CpuMinClock = 300;
        other.Profiles = ctx.Profiles;
        EXPECT_EQ(ExpectProcessEnd([&] { ChangeProfile(other, index); }), 1);
        ASSERT_FALSE(local.messages.shown.empty());
        EXPECT_TRUE(local.messages.shown[0].text.contains(QStringLiteral("発生モジュール: mdlCommon")));
        EXPECT_TRUE(local.messages.shown[0].text.contains(QStringLiteral("発生プロシージャ: ChangeProfile")));
        EXPECT_TRUE(local.messages.shown[0].text.contains(QStringLiteral("エラー9: ")));
    }
}

TEST_F(LongRunModes, ProfileItemCommandChangesThenLogsTheIndex)
{
    SetProfiles({{0, 1}, {1, 3}});
    mnuProfileList_Click(ctx, 2);
    // Index 2 is the second pair given to SetProfiles, since slot 0 is taken by the placeholder.
    // Its steps 1 and 3 on a span of three become 33 and 100.
    EXPECT_EQ(tp.longRun.changedSettings, (std::vector<std::pair<int32_t, int32_t>>{{33, 100}}));
    const QStringList log = LogWithoutTimes(ctx);
    // The click's own entry comes after those of ChangeProfile, so it is written once the change
    // is done.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("Application\tmdlCommon: (ChangeProfile) Operation completed."),
                                                    QStringLiteral("User\tfrmMain: (mnuProfileList_Click) Index: 2")}));
}

// `source` is 0 for battery and 1 for mains and indexes both settings arrays. The meaning of
// `setting` hangs on useDefault: true makes it a mode number from 1 to 4, false makes it an index
// into the profile list.
struct DefaultCase {
    const char* name;
    int16_t source;
    bool useDefault;
    int16_t setting;
    std::vector<int32_t> modes;
    std::vector<std::pair<int32_t, int32_t>> settings;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class PowerSourceDefaults : public test::PowerFixture, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(PowerSourceDefaults, ApplyTheModeOrProfileOfTheSource)
{
    const DefaultCase& c = GetParam();
    SetProfiles({{1, 2}, {0, 3}});
    ctx.env.UseDefault[std::size_t(c.source)] = c.useDefault;
    ctx.env.ProfileSetting[std::size_t(c.source)] = c.setting;
    ctx.env.UseDefault[std::size_t(1 - c.source)] = false; // the other source's default must not be the one run
    ctx.env.ProfileSetting[std::size_t(1 - c.source)] = 1;
    ApplyPowerSourceDefault(ctx, *frmMain, c.source);
    EXPECT_EQ(tp.longRun.changedModes, c.modes);
    EXPECT_EQ(tp.longRun.changedSettings, c.settings);
    // Expected for every row, UnknownModeRunsNothing included: a setting that leads to no change
    // still counts as applied.
    EXPECT_TRUE(ctx.poll.DefaultApplied);
    // Applied once: a second call changes nothing.
    ApplyPowerSourceDefault(ctx, *frmMain, c.source);
    EXPECT_EQ(tp.longRun.changedModes, c.modes);
    EXPECT_EQ(tp.longRun.changedSettings, c.settings);
}

// Mode rows must leave the settings list empty and profile rows the mode list, which shows that
// one branch runs and not both. Profile 2 covers steps 0 to 3, so it sends 0 and 100;
// PlaceholderProfile sends the 0 to 0 of slot 0.
INSTANTIATE_TEST_SUITE_P(Defaults, PowerSourceDefaults,
                         ::testing::Values(DefaultCase{"MainsHighPower", 1, true, 1, {1}, {}},
                                           DefaultCase{"BatteryEconomy", 0, true, 2, {2}, {}},
                                           DefaultCase{"BatteryMaximum", 0, true, 3, {3}, {}},
                                           DefaultCase{"MainsMinimum", 1, true, 4, {4}, {}},
                                           DefaultCase{"UnknownModeRunsNothing", 0, true, 7, {}, {}},
                                           DefaultCase{"BatteryProfile", 0, false, 2, {}, {{0, 100}}},
                                           DefaultCase{"MainsProfile", 1, false, 1, {}, {{33, 66}}},
                                           DefaultCase{"PlaceholderProfile", 1, false, 0, {}, {{0, 0}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongRunModes, ProfileDefaultBeyondTheListEndsInChangeProfile)
{
    SetProfiles({{1, 2}});
    ctx.env.UseDefault[0] = false;
    // Index 5 goes unchecked through ApplyPowerSourceDefault. The error arises in ChangeProfile,
    // and that is the procedure the message names.
    ctx.env.ProfileSetting[0] = 5;
    EXPECT_EQ(ExpectProcessEnd([&] { ApplyPowerSourceDefault(ctx, *frmMain, 0); }), 1);
    ASSERT_FALSE(tp.messages.shown.empty());
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生プロシージャ: ChangeProfile")));
}

TEST_F(LongRunModes, ChangeOfPowerStatusForcesAPaint)
{
    // Starting from 3 makes the -1 below the work of OnChangePowerStatus and not a leftover of the
    // start value.
    ctx.poll.LastGradLevel = 3;
    OnChangePowerStatus(ctx, 0, 1, 50, 51);
    EXPECT_EQ(ctx.poll.LastGradLevel, -1);
    const QStringList log = LogWithoutTimes(ctx);
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{QStringLiteral("Application\tmdlCommon: (OnChangePowerStatus) Operation started."),
                           QStringLiteral("Application\tmdlCommon: (OnChangePowerStatus) Operation completed.")}));
}

// The positions are percentages as the library reports them; low and high are the clocks in MHz
// expected back.
struct RangeCase {
    const char* name;
    int32_t minClock, maxClock;
    int32_t lowPosition, highPosition;
    int32_t low, high;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class CurrentRanges : public test::PowerFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(CurrentRanges, MapThePositionsToMHz)
{
    const RangeCase& c = GetParam();
    tp.longRun.low = c.lowPosition;
    tp.longRun.high = c.highPosition;
    // -7 is no possible result, so the rows that expect 0 and 0 prove that both outputs are
    // written even when the span holds no step.
    int32_t low = -7;
    int32_t high = -7;
    GetCurrentRange(ctx, c.minClock, c.maxClock, low, high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

// The reverse of the profile table: a position goes to a step, and the step to minClock plus 100
// MHz each. With 43 steps, 23 is step 10 and gives 1400 MHz. Position 37 on four steps lies 12
// from 25 and 13 from 50, so it becomes step 1, 400 MHz. The top step gives maxClock itself, 550
// and not 500. On spans of two or three steps there is no nearest step: an unlisted position
// counts as the top, as 10 does on 300 to 600.
INSTANTIATE_TEST_SUITE_P(Ranges, CurrentRanges,
                         ::testing::Values(RangeCase{"ThreeStepsMiddle", 300, 600, 33, 66, 400, 500},
                                           RangeCase{"ThreeStepsWhole", 300, 600, 0, 100, 300, 600},
                                           RangeCase{"ThreeStepsOtherIsTop", 300, 600, 10, 99, 600, 600},
                                           RangeCase{"TwoStepsMiddle", 300, 500, 50, 100, 400, 500},
                                           RangeCase{"TwoStepsThirdIsTop", 300, 500, 0, 33, 300, 500},
                                           // Other spans: back by the same rule, an off-step position to the nearest step.
                                           RangeCase{"FourSteps", 300, 700, 25, 75, 400, 600},
                                           RangeCase{"FourStepsOffStep", 300, 700, 33, 66, 400, 600},
                                           RangeCase{"FourStepsTieGoesLow", 300, 700, 37, 100, 400, 700},
                                           RangeCase{"SpanNotWholeTwoSteps", 300, 550, 0, 50, 300, 400},
                                           RangeCase{"SpanNotWholeTopIsTheMaximum", 300, 550, 50, 100, 400, 550},
                                           RangeCase{"FourStepsOfThreeAndAHalf", 300, 650, 75, 100, 600, 650},
                                           RangeCase{"Notebook", 400, 4700, 23, 69, 1400, 3400},
                                           RangeCase{"NotebookEconomyTop", 400, 4700, 0, 55, 400, 2800},
                                           RangeCase{"OneStep", 300, 400, 0, 100, 300, 400},
                                           RangeCase{"BelowOneStep", 300, 340, 33, 66, 0, 0},
                                           RangeCase{"LimitsNotRead", -1, -1, 0, 100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongRunModes, ProfileMenuMarksEveryProfileOfTheActiveRange)
{
    SetProfiles({{1, 2}, {0, 3}, {1, 2}, {0, 0}});
    tp.longRun.low = 33;
    tp.longRun.high = 66;
    // Checked beforehand to show that CheckProfileMenu also clears marks that no longer fit, here
    // on profile 2, whose steps 0 to 3 are 0 to 100 and not 33 to 66.
    frmMain->mnuProfileList[2]->setChecked(true);
    CheckProfileMenu(ctx, *frmMain, 300, 600);
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[2]->isChecked());
    EXPECT_TRUE(frmMain->mnuProfileList[3]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[4]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[0]->isChecked());
}

TEST_F(LongRunModes, ProfileMenuOnTwoStepsAndOnAnUnsupportedSpan)
{
    SetProfiles({{1, 2}, {0, 0}});
    tp.longRun.low = 50;
    tp.longRun.high = 100;
    // On two steps the profile 1 to 2 is 50 to 100, the range just set, while the same profile on
    // three steps would be 33 to 66.
    CheckProfileMenu(ctx, *frmMain, 300, 500);
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[2]->isChecked());

    // Below one step every profile computes to 0 to 0: none matches a real range, all match a 0 to 0 one.
    CheckProfileMenu(ctx, *frmMain, 300, 340);
    EXPECT_FALSE(frmMain->mnuProfileList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[2]->isChecked());
    tp.longRun.low = 0;
    tp.longRun.high = 0;
    CheckProfileMenu(ctx, *frmMain, 300, 340);
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    EXPECT_TRUE(frmMain->mnuProfileList[2]->isChecked());
}

// Menu matching compares percentages, so the same profile fits different ranges on different
// machines.
TEST_F(LongRunModes, ProfileMenuOnAnyNumberOfSteps)
{
    struct Case {
        int32_t minClock, maxClock;
        int32_t low, high;
        std::vector<bool> checked;
    };
    // Profiles by steps: 1-3, 0-4, 3-1 (stored crossed), 10-30, 0-0.
    SetProfiles({{1, 3}, {0, 4}, {3, 1}, {10, 30}, {0, 0}});
    // On 43 steps the profile 1 to 3 becomes floor(2.33) = 2 and floor(6.98) = 6, which is the
    // fourth row. The crossed profile 3 to 1 is marked along with it, so the order of the two ends
    // does not count when matching. On four steps 10 to 30 lies past the top at both ends, 100 to
    // 100, and fits neither of the first two ranges.
    const Case cases[] = {
        {300, 700, 25, 75, {true, false, true, false, false}},
        {300, 700, 0, 100, {false, true, false, false, false}},
        {400, 4700, 23, 69, {false, false, false, true, false}},
        {400, 4700, 2, 6, {true, false, true, false, false}},
        {400, 4700, 0, 0, {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxClock) + " " + std::to_string(c.low) + "-" + std::to_string(c.high));
        tp.longRun.low = c.low;
        tp.longRun.high = c.high;
        CheckProfileMenu(ctx, *frmMain, c.minClock, c.maxClock);
        std::vector<bool> checked;
        // Starts at 1 because item 0 belongs to no profile; `checked` then lines up with the list
        // given to SetProfiles.
        for (std::size_t i = 1; i < frmMain->mnuProfileList.size(); ++i)
            checked.push_back(frmMain->mnuProfileList[i]->isChecked());
        EXPECT_EQ(checked, c.checked);
    }
}

TEST_F(LongRunModes, ProfileMenuStopsAtAMissingItem)
{
    // The extra argument leaves the menu with one profile item for three profiles, so the walk
    // meets the gap at the second.
    SetProfiles({{1, 2}, {1, 2}, {1, 2}}, 1);
    tp.longRun.low = 33;
    tp.longRun.high = 66;
    try {
        CheckProfileMenu(ctx, *frmMain, 300, 600);
        FAIL() << "no error for the missing item";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.number(), err::ControlArrayElementMissing);
    }
    // Items are marked one by one on the way, so the first keeps its mark although the call ended
    // in an error.
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
}

TEST_F(LongRunModes, ProfileMenuWithoutProfilesTouchesNothing)
{
    // The check set here must survive: with no profiles the call returns before it clears or marks
    // an item.
    frmMain->mnuProfileList[0]->setChecked(true);
    tp.longRun.missing = true; // not even the library is asked
    CheckProfileMenu(ctx, *frmMain, 300, 600);
    EXPECT_TRUE(frmMain->mnuProfileList[0]->isChecked());
}

TEST_F(LongRunModes, ConnectedItemsRunTheirCommandsAndTheTimerTicks)
{
    ConnectPowerCommands(ctx, *frmMain, *frmIndicator);
    frmMain->mnuLongRunEconomy->setChecked(false);
    // trigger() toggles a checkable action before the signal goes out. The check must therefore be
    // put back before the command runs, or the log would say True and the menu would show a mode
    // the tick has not confirmed.
    frmMain->mnuLongRunEconomy->trigger();
    EXPECT_EQ(tp.longRun.changedModes, std::vector<int32_t>{2});
    // The check mark is left to the tick, and the log tells the one the user saw.
    EXPECT_FALSE(frmMain->mnuLongRunEconomy->isChecked());
    EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("User\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; False"));
    frmMain->mnuLongRunPerformance->trigger();
    frmMain->mnuLongRunMax->trigger();
    frmMain->mnuLongRunMin->trigger();
    EXPECT_EQ(tp.longRun.changedModes, (std::vector<int32_t>{2, 1, 3, 4}));

    // The label reads "*" until the first tick fills it in. The loop waits for that change, and
    // the deadline keeps a timer that was never connected from hanging the test; the check after
    // it then fails.
    frmMain->timMain->start(1);
    QDeadlineTimer deadline(10000);
    while (frmMain->lblCurrentClock->text() == QStringLiteral("*") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    frmMain->timMain->stop();
    EXPECT_EQ(frmMain->lblCurrentClock->text(), QStringLiteral("600MHz"));
}


// A library that records the changes as the fake does but answers them as refused, and says why.
class RefusingLongRun : public test::FakeLongRun {
public:
    // What both change calls return: 0 is a refusal, 1 an acceptance. Nembra_LastRefusal gives the
    // reason separately.
    int32_t result = 0;
    int32_t refusal = 1;
    QString backend = QStringLiteral("cpufreq");

    int32_t LongRun_ChangeSetting(int32_t l, int32_t h) override
    {
        // The base call records the request; its own answer is dropped in favour of `result`.
        FakeLongRun::LongRun_ChangeSetting(l, h);
        return result;
    }
    int32_t LongRun_ChangeMode(int32_t m) override
    {
        FakeLongRun::LongRun_ChangeMode(m);
        return result;
    }
    int32_t Nembra_LastRefusal() override { return refusal; }
    QString Nembra_BackendName() override { return backend; }
    // What Nembra_HelperAnswer gives, call by call (state, refusal); idle once they are used up.
    std::deque<std::pair<int32_t, int32_t>> helperAnswers;
    int helperAsks = 0;
    // State 1 means an answer is in, 2 that the helper is still at work, 0 that nothing waits. *r
    // is written for state 1 alone: 0 there means the change was applied, another number is the
    // reason of a refusal.
    int32_t Nembra_HelperAnswer(int32_t* r) override
    {
        ++helperAsks;
        if (helperAnswers.empty())
            return 0;
        const auto [state, answer] = helperAnswers.front();
        helperAnswers.pop_front();
        if (state == 1)
            *r = answer;
        return state;
    }
};

class RefusalNotices : public test::PowerFixture {
protected:
    // Points the context at the member below. The constructor's body runs after the members are
    // built, so the address is that of a finished object.
    RefusalNotices() { ctx.platform.longRun = &library; }

    // Keeps the entries that mention the mdlLongRun module and leaves out those of the commands,
    // which are written whether or not the change is refused.
    QStringList Entries() const
    {
        QStringList out;
        for (const QString& line : LogWithoutTimes(ctx))
            if (line.contains(QStringLiteral("mdlLongRun")))
                out << line;
        return out;
    }

    RefusingLongRun library;
};

TEST_F(RefusalNotices, EachKindIsLoggedAndToldOnceAndTheCommandGoesOn)
{
    struct Step {
        int32_t refusal;
        bool told; // a new kind: one log entry and one notice
        const char* entry;
    };
    // The rows build on each other: what was told in one row stays told for the rest. Reasons 0
    // and 7 come after 3, whose kind they share, and are therefore silent here; placed before it,
    // they would be the ones told.
    const Step steps[] = {
        {1, true, "not authorised"},
        {1, false, nullptr},
        {2, true, "offers no such setting"},
        {3, true, "refused by the system"},
        {4, true, "pkexec"},
        {5, true, "helper is not installed"},
        {2, false, nullptr},
        {0, false, nullptr}, // a library that does not say why counts as the system's refusal
        {7, false, nullptr}, // and so does a reason this program does not know
    };
    int entries = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.refusal);
        library.refusal = s.refusal;
        // Taken before the click, so that the checks below count the boxes of this row alone.
        const std::size_t boxes = tp.messages.shown.size();
        frmMain->mnuLongRunEconomy->setChecked(false);
        mnuLongRunEconomy_Click(ctx, *frmMain);
        // The command itself ends as always: its entry last, its check left to the tick.
        EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("User\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; False"));
        EXPECT_FALSE(frmMain->mnuLongRunEconomy->isChecked());
        if (s.told) {
            ++entries;
            // An assertion, as the next two lines take the last entry, which an empty list does
            // not have.
            ASSERT_EQ(Entries().size(), entries);
            EXPECT_TRUE(Entries().last().startsWith(QStringLiteral("System\tmdlLongRun: (NoteRefusedChange) ")));
            EXPECT_TRUE(Entries().last().contains(QLatin1String(s.entry))) << Entries().last().toStdString();
            ASSERT_EQ(tp.messages.shown.size(), boxes + 1);
            EXPECT_EQ(tp.messages.shown.back().title, QStringLiteral("'Nembra 2' - LongRunの制御"));
            EXPECT_EQ(tp.messages.shown.back().icon, MsgIcon::Information);
        } else {
            EXPECT_EQ(Entries().size(), entries);
            EXPECT_EQ(tp.messages.shown.size(), boxes);
        }
    }
    // Having told a reason once does not stop later requests: the nine clicks all reached the
    // library, each asking for mode 2.
    EXPECT_EQ(library.changedModes, std::vector<int32_t>(std::size(steps), 2));
}

// What is missing is what the notice names, and nothing else is asked of the user.
TEST_F(RefusalNotices, EachReasonNamesWhatIsMissing)
{
    struct Case {
        int32_t refusal;
        const char* names;
        std::vector<const char*> notNamed;
    };
    // Reasons 4 and 5 are easily mixed up: the first is about pkexec, the second about the helper
    // and its polkit setup, and each text must leave the other's item out. Reasons 1 to 3 must not
    // ask for an installation, as nothing the user could install would help.
    const Case cases[] = {
        {1, "認証", {"インストール", "pkexec", "nembra-cpufreq-helper"}},
        {2, "ドライバー", {"インストール", "権限"}},
        {3, "システム", {"インストール", "権限"}},
        {4, "pkexec をインストール", {"nembra-cpufreq-helper", "polkit"}},
        {5, "nembra-cpufreq-helper と polkit の設定をインストール", {"pkexec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // Forgets what has been told, so each row is a first refusal whatever row ran before it.
        ctx.notices.refusalsTold.clear();
        tp.messages.shown.clear();
        library.refusal = c.refusal;
        mnuLongRunMin_Click(ctx, *frmMain);
        ASSERT_EQ(tp.messages.shown.size(), 1u);
        const QString text = tp.messages.shown[0].text;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.names))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u'。')) << text.toStdString();
        for (const char* other : c.notNamed)
            EXPECT_FALSE(text.contains(QString::fromUtf8(other))) << other;
    }
}

// The helper works in the background: waiting is logged, not told; the answer is taken in at the
// ticks and a refusal then told as any other.
TEST_F(RefusalNotices, HelperAnswerIsToldWhenItComes)
{
    // Reason 6 stands for a change handed to the helper and not yet answered. It makes a log entry
    // and no box, since the outcome is still open.
    library.refusal = 6;
    mnuLongRunMax_Click(ctx, *frmMain);
    mnuLongRunMin_Click(ctx, *frmMain); // replaces the one waiting: logged once
    EXPECT_TRUE(tp.messages.shown.empty());
    ASSERT_EQ(Entries().size(), 1);
    EXPECT_TRUE(Entries()[0].contains(QStringLiteral("waiting for its answer")));

    // State 2 alone: the helper is still busy, so the call must leave without a word.
    library.helperAnswers = {{2, 0}};
    NoteHelperAnswer(ctx);
    EXPECT_TRUE(tp.messages.shown.empty());
    // The first change applied, the one that replaced it dismissed at the password prompt.
    library.helperAnswers = {{1, 0}, {2, 0}, {1, 1}, {0, 0}};
    // One call takes answers until it meets one that is not finished. This one consumes {1, 0}, a
    // change applied and so not worth a notice, and stops at {2, 0}. The next call meets {1, 1},
    // the dismissed prompt, and tells it under reason 1. With one answer taken per call, the box
    // would not be there yet after the second.
    NoteHelperAnswer(ctx);
    EXPECT_TRUE(tp.messages.shown.empty());
    NoteHelperAnswer(ctx);
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("認証")));
    EXPECT_TRUE(Entries().last().contains(QStringLiteral("not authorised")));

    // Nothing waits any more: the tick does not ask.
    const int asks = library.helperAsks;
    NoteHelperAnswer(ctx);
    EXPECT_EQ(library.helperAsks, asks);
}

TEST_F(RefusalNotices, ProfileRefusedIsToldAndCompletes)
{
    library.refusal = 5;
    SetProfiles({{1, 2}});
    ChangeProfile(ctx, 1);
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("nembra-cpufreq-helper")));
    // Unlike an unsupported span, a refusal does not cut ChangeProfile short: the closing entry is
    // still written.
    EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("Application\tmdlCommon: (ChangeProfile) Operation completed."));
}

TEST_F(RefusalNotices, AcceptedChangesTellNothing)
{
    // With 1 as the answer the change calls count as accepted. `refusal` keeps its start value of
    // 1, so the test also shows that the reason is not looked at after a success.
    library.result = 1;
    mnuLongRunMax_Click(ctx, *frmMain);
    SetProfiles({{0, 3}});
    ChangeProfile(ctx, 1);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_TRUE(tp.messages.shown.empty());
}

// A library that reports limits: what the last change asked for beside what the kernel holds, and
// changes made by others, one per call.
class LimitsLongRun : public test::FakeLongRun {
public:
    // One processor policy: the limits and governor last asked for, beside those the kernel holds.
    struct Row {
        const char* name;
        int32_t askedMin, askedMax, heldMin, heldMax;
        const char* askedGovernor;
        const char* heldGovernor;
    };
    std::vector<Row> rows;
    std::deque<QString> foreign;
    int looks = 0;

    // Returning 0 for an index past the rows tells the caller that the list has ended, and the
    // outputs are then left as they were.
    int32_t Nembra_PolicyLimits(int32_t i, int32_t* am, int32_t* aM, int32_t* hm, int32_t* hM) override
    {
        if (i < 0 || std::size_t(i) >= rows.size())
            return 0;
        const Row& r = rows[std::size_t(i)];
        *am = r.askedMin, *aM = r.askedMax, *hm = r.heldMin, *hM = r.heldMax;
        return 1;
    }
    QString Nembra_PolicyText(int32_t i, int32_t which) override
    {
        // Texts 5 and 6 do not belong to a row, so they are answered before the index is checked.
        if (which == 5 || which == 6)
            return QStringLiteral("on");
        if (i < 0 || std::size_t(i) >= rows.size())
            return {};
        const Row& r = rows[std::size_t(i)];
        // The position in this array is the meaning of `which`: 0 the name, 1 the governor asked
        // for, 2 the one held. 3 and 4 are empty for every row.
        const char* words[] = {r.name, r.askedGovernor, r.heldGovernor, "", ""};
        return which >= 0 && which <= 4 ? QString::fromLatin1(words[which]) : QString();
    }
    // Hands out one change per call; an empty string tells the caller that there are no more.
    // `looks` counts the calls, the empty ones too.
    QString Nembra_ForeignChange() override
    {
        ++looks;
        if (foreign.empty())
            return {};
        QString what = foreign.front();
        foreign.pop_front();
        return what;
    }
};

class LimitNotices : public test::PowerFixture {
protected:
    LimitNotices() { ctx.platform.longRun = &library; }

    QStringList Entries() const
    {
        QStringList out;
        // "Processor limit" occurs in the entries of NoteHeldLimits and of LookAtLimits alike, so
        // one filter serves both tests.
        for (const QString& line : LogWithoutTimes(ctx))
            if (line.contains(QStringLiteral("Processor limit")))
                out << line;
        return out;
    }

    LimitsLongRun library;
};

// The firmware caps the top: a written max of 4700 MHz reads back 3900.
TEST_F(LimitNotices, LimitHeldOtherThanAskedIsLoggedOnceAfterAChange)
{
    // policy0 differs in its top limit alone, so its entry speaks of the max and not of the min or
    // the governor. policy1 is held as asked and must not appear.
    library.rows = {{"policy0", 400, 4700, 400, 3900, "powersave", "powersave"},
                    {"policy1", 400, 4700, 400, 4700, "powersave", "powersave"}};
    mnuLongRunPerformance_Click(ctx, *frmMain);
    mnuLongRunPerformance_Click(ctx, *frmMain);
    ASSERT_EQ(Entries().size(), 1);
    EXPECT_EQ(Entries()[0], QStringLiteral("System\tmdlLongRun: (NoteHeldLimits) Processor limit held other than "
                                           "asked, policy0: max asked 4700 MHz, held 3900 MHz"));
    EXPECT_TRUE(tp.messages.shown.empty());

    // The CPU tab shows both side by side and marks the difference.
    frmMain->OpenOnTab(QStringLiteral("tabLongRun"));
    LookAtLimits(ctx, *frmMain);
    const QString tip = frmMain->lblCustomSetting->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("<td>policy0</td><td>400 - 4700 MHz powersave</td><td>400 - 3900 MHz "
                                            "powersave</td><td>≠</td>"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("<td>policy1</td><td>400 - 4700 MHz powersave</td><td>400 - 4700 MHz "
                                            "powersave</td><td></td>"))) << tip.toStdString();
    EXPECT_EQ(frmMain->lblInfo[6]->text(), QStringLiteral("現在の設定範囲(≠):"));

    // Held as asked again: the mark goes.
    library.rows[0].heldMax = 4700;
    // The look is taken at every eighth call, so eight calls in a row are sure to contain one,
    // wherever the count stands.
    for (int i = 0; i < 8; ++i)
        LookAtLimits(ctx, *frmMain);
    EXPECT_EQ(frmMain->lblInfo[6]->text(), QStringLiteral("現在の設定範囲:"));
}

TEST_F(LimitNotices, ChangeBehindTheProgramsBackIsToldOnce)
{
    const QString change = QStringLiteral("policy1: max 4700 -> 2000 MHz");
    // Two changes wait for one look. Both must be logged and told by the single call below, so the
    // queue is emptied and not served one change per look.
    library.foreign = {change, QStringLiteral("turbo on -> off")};
    LookAtLimits(ctx, *frmMain);
    ASSERT_EQ(Entries().size(), 2);
    EXPECT_EQ(Entries()[0], QStringLiteral("System\tmdlLongRun: (LookAtLimits) Processor limit changed by another "
                                           "program or the firmware, policy1: max 4700 -> 2000 MHz"));
    ASSERT_EQ(tp.messages.shown.size(), 2u);
    EXPECT_TRUE(tp.messages.shown[0].text.endsWith(change));

    // The look comes every eighth tick; the same change again is logged, not told again.
    const int looks = library.looks;
    // The same text as before, so that the notice is recognised as a repeat while the log still
    // gains an entry.
    library.foreign = {change};
    for (int i = 0; i < 7; ++i)
        LookAtLimits(ctx, *frmMain);
    EXPECT_EQ(library.looks, looks);
    LookAtLimits(ctx, *frmMain);
    EXPECT_EQ(Entries().size(), 3);
    EXPECT_EQ(tp.messages.shown.size(), 2u);
    // The window is not showing the CPU tab: no limits were read for it.
    EXPECT_TRUE(frmMain->lblCustomSetting->toolTip().isEmpty());
}

class FakeConflicts : public ProcessorConflicts {
public:
    QStringList tools;
    // Lets a test tell "asked and found nothing" from "not asked at all"; the log and the boxes
    // look the same in both.
    int looks = 0;
    QStringList running() override
    {
        ++looks;
        return tools;
    }
};

TEST_F(RefusalNotices, ConflictingToolIsLoggedAndToldOnce)
{
    struct Case {
        const char* name;
        QString backend;
        QStringList tools;
        bool withConflicts;
        int looks;
        bool told;
    };
    // The look-up takes place when the backend is cpufreq and an object to ask is given.
    // NoneRunning still expects one look for two calls, so an empty answer is remembered as well
    // and the second call does not ask again.
    const Case cases[] = {
        {"TwoTools", QStringLiteral("cpufreq"), {QStringLiteral("power-profiles-daemon"), QStringLiteral("TLP")}, true, 1, true},
        {"NoneRunning", QStringLiteral("cpufreq"), {}, true, 1, false},
        {"ModelFightsNobody", QStringLiteral("LongRun model"), {QStringLiteral("tuned")}, true, 0, false},
        {"NotLookedFor", QStringLiteral("cpufreq"), {QStringLiteral("tuned")}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPlatform local;
        RefusingLongRun lib;
        lib.backend = c.backend;
        FakeConflicts conflicts;
        conflicts.tools = c.tools;
        Platform p = local.platform();
        p.longRun = &lib;
        // A null pointer is allowed and means that no look-up is available; the call must then
        // pass without a log entry or a box.
        p.processorConflicts = c.withConflicts ? &conflicts : nullptr;
        // A fresh context for each row, since the memory of having looked belongs to a run and
        // would silence the rows after the first.
        AppContext other{p};
        NoticeProcessorConflicts(other);
        NoticeProcessorConflicts(other); // told once a run
        EXPECT_EQ(conflicts.looks, c.looks);
        EXPECT_EQ(local.messages.shown.size(), c.told ? 1u : 0u);
        const QStringList log = LogWithoutTimes(other);
        EXPECT_EQ(log.filter(QStringLiteral("NoticeProcessorConflicts")).size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_TRUE(log.last().endsWith(QStringLiteral(", power-profiles-daemon, TLP"))) << log.last().toStdString();
            EXPECT_TRUE(local.messages.shown[0].text.contains(QStringLiteral("power-profiles-daemon, TLP")));
        }
    }
}

} // namespace
} // namespace nembra
