/*
 * Drives the power poll one Tick at a time against scripted processor, battery, system and clock
 * values, then compares what the main window, the indicator strip, the tray record, the log and
 * the history hold afterwards. A test writes its inputs into tp or ctx, ticks, and reads the
 * results back from the labels, the menu checks and ctx.poll. Because ctx.poll carries the load
 * level, the last source, the last charge and the last gradation level from one tick to the next,
 * many tests tick once for a baseline and judge the following tick against it. Failures are
 * covered in two kinds: those that cost a single statement while the tick goes on, and those that
 * end the process through the error handler.
 */
#include "power/PollLoop.h"

#include "PowerFixture.h"
#include "error/ProgramError.h"
#include "profiles/ProfileMenu.h"
#include "shell/ImageControl.h"
#include "shell/TrayIcon.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::LogWithoutTimes;

// Common start for the suites below: a machine on battery with a visible tray icon and no tick run
// yet, so the first Tick of a test is also the first one for ctx.poll.
class PollLoop : public test::PowerFixture {
protected:
    // The power status is written in the order line, battery flag, percent, an unused field,
    // seconds left, seconds when full. 5400 seconds left are 90 minutes, and -1 stands for an
    // unknown time.
    PollLoop()
    {
        // On battery at 90 %, with the icon shown so that its changes can be seen.
        tp.power.status = {0, 1, 90, 0, 5400, -1};
        ctx.env.ShowTrayIcon = true;
        // The icon starts on picture 14, the one that belongs to level 100 (10 + 100 / 25), so the
        // 12 and 13 expected in the load 66 test are real changes.
        UpdateTrayIcon(ctx, *frmMain, 14, QStringLiteral("Nembra 2"), traymode::Add, false);
    }

    QString Text(ValueLabel* label) const { return label->text(); }
    QString Text(FigureLabel* label) const { return label->text(); }
    // Counts the start lines a procedure has written to the log so far. The count covers the whole
    // test, so callers compare it with an earlier count or expect a running total.
    int CountStarted(const char* procedure) const
    {
        return CountLog(QStringLiteral("Application\tmdlCommon: (%1) Operation started.").arg(QLatin1String(procedure)));
    }
};

// Every cell of the load-level table, the two loads that count as quarters, and loads that count as none.
struct LoadCase {
    // Level before the tick, on the scale 0, 25, 50, 75, 100; it is also the row of the table.
    int16_t before;
    int32_t load;
    int16_t after;
};

// GoogleTest finds this by argument lookup and prints it when a case fails; without it the message
// would show the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.before << " with load " << c.load; }

// Builds 60 cases: for each of the 5 levels, 5 table loads, 2 loads that stand in for a quarter,
// and 5 loads that must be ignored.
std::vector<LoadCase> LoadCases()
{
    const int16_t levels[] = {0, 25, 50, 75, 100};
    const int32_t loads[] = {0, 25, 50, 75, 100};
    // Rows are the level before, columns the load. The level approaches the load gradually: from 0
    // a load of 100 gives 50, the next tick gives 75 and the one after that 100, and from 100 a
    // load of 0 first gives 50.
    const int16_t table[5][5] = {
        {0, 25, 25, 50, 50}, {0, 25, 50, 50, 50}, {25, 25, 50, 75, 75}, {50, 50, 50, 75, 100}, {50, 50, 75, 75, 100}};
    std::vector<LoadCase> cases;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column)
            cases.push_back({levels[row], loads[column], table[row][column]});
        // 33 is read as the 25 column and 66 as the 75 column, so from level 50 they lead to 25
        // and 75.
        cases.push_back({levels[row], 33, table[row][1]});
        cases.push_back({levels[row], 66, table[row][3]});
        // Loads that match no column leave the level as it was, including near misses such as 67
        // beside 66 and 99 beside 100, and values outside 0 to 100.
        for (const int32_t other : {10, 99, 101, -1, 67})
            cases.push_back({levels[row], other, levels[row]});
    }
    return cases;
}

class LoadLevels : public PollLoop, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadLevels, FollowTheLoadByTheTable)
{
    // Setting the level directly lets a single tick test one cell, without first walking the level
    // there through other cells.
    ctx.poll.LoadLevel = GetParam().before;
    tp.longRun.load = GetParam().load;
    Tick();
    EXPECT_EQ(ctx.poll.LoadLevel, GetParam().after);
    // Tray and strip use the same level with different picture bases: level 75 is tray picture 13
    // and strip picture 18.
    EXPECT_EQ(ctx.poll.LastTrayIcon, 10 + GetParam().after / 25);
    EXPECT_EQ(frmIndicator->imgCommon[1]->pictureIndex(), 15 + GetParam().after / 25);
}

// Test names may hold only letters, digits and underscores, so a negative load is spelled out:
// level 0 with load -1 becomes From0LoadMinus1. Level and load together keep the names unique.
INSTANTIATE_TEST_SUITE_P(Table, LoadLevels, ::testing::ValuesIn(LoadCases()), [](const auto& info) {
    const int32_t load = info.param.load;
    return "From" + std::to_string(info.param.before) + "Load" + (load < 0 ? "Minus" + std::to_string(-load) : std::to_string(load));
});

// Load 66 counts as 75, which the table reaches through 50: the first tick gives 10 + 50 / 25 = 12
// and the second 13. On the strip the same steps are 17 and 18.
TEST_F(PollLoop, IconFollowsLoad66InTwoStepsThenStays)
{
    tp.longRun.load = 66;
    std::vector<int> trayPictures;
    std::vector<int> buttonPictures;
    for (int i = 0; i < 2; ++i) {
        Tick();
        trayPictures.push_back(frmMain->trayState.pictureIndex);
        buttonPictures.push_back(frmIndicator->imgCommon[1]->pictureIndex());
    }
    EXPECT_EQ(trayPictures, (std::vector<int>{12, 13}));
    EXPECT_EQ(buttonPictures, (std::vector<int>{17, 18}));
    EXPECT_EQ(ctx.poll.LoadLevel, 75);

    // Unchanged, the icon is not touched again: a mark left on its record survives the ticks.
    frmMain->trayState.pictureIndex = -5;
    Tick();
    Tick();
    EXPECT_EQ(frmMain->trayState.pictureIndex, -5);
    EXPECT_EQ(frmIndicator->imgCommon[1]->pictureIndex(), 18);
}

// Raw readings and limits in, exact label texts out. The voltage is in thousandths of a volt and
// the clocks are in MHz.
struct FigureCase {
    const char* name;
    int32_t clock, voltage, load, minClock, maxClock;
    // The last text is the strip's combined figure, made of the clock and the voltage joined by a
    // slash.
    const char16_t *clockText, *voltageText, *loadText, *minText, *maxText, *cpuInfo;
};

void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class LongRunFigures : public PollLoop, public ::testing::WithParamInterface<FigureCase> {};

// Clocks are padded with zeros to three digits and longer ones are not cut: 50 gives 050MHz, 1000
// gives 1000MHz, and -1 gives -001MHz with the sign outside the padding. Volts are rounded to one
// decimal with halves going up, so 1225 gives 1.2V, 1250 gives 1.3V and 950 gives 1.0V.
TEST_P(LongRunFigures, AreWrittenInTheirFormats)
{
    const FigureCase& c = GetParam();
    tp.longRun.clock = c.clock;
    tp.longRun.voltage = c.voltage;
    tp.longRun.load = c.load;
    // The limits come from ctx rather than from the scripted processor status, so they are set
    // separately from the readings.
    ctx.CpuMinClock = c.minClock;
    ctx.CpuMaxClock = c.maxClock;
    Tick();
    EXPECT_EQ(Text(frmMain->lblCurrentClock), QString::fromUtf16(c.clockText));
    EXPECT_EQ(Text(frmMain->lblVoltage), QString::fromUtf16(c.voltageText));
    EXPECT_EQ(Text(frmMain->lblPercentage), QString::fromUtf16(c.loadText));
    EXPECT_EQ(Text(frmMain->lblMinClock), QString::fromUtf16(c.minText));
    EXPECT_EQ(Text(frmMain->lblMaxClock), QString::fromUtf16(c.maxText));
    EXPECT_EQ(Text(frmIndicator->lblCPUInfo), QString::fromUtf16(c.cpuInfo));
    EXPECT_EQ(frmIndicator->lblCPUInfo->font().family(), QStringLiteral("Tahoma"));
}

INSTANTIATE_TEST_SUITE_P(
    Figures, LongRunFigures,
    ::testing::Values(
        FigureCase{"Clock533Voltage1225", 533, 1225, 33, 300, 600, u"533MHz", u"1.2V", u"33%", u"300MHz", u"600MHz", u"533MHz/1.2V"},
        FigureCase{"VoltageHalfRoundsUp", 600, 1250, 100, 300, 600, u"600MHz", u"1.3V", u"100%", u"300MHz", u"600MHz", u"600MHz/1.3V"},
        FigureCase{"ShortAndLongClocks", 50, 950, 0, 5, 1000, u"050MHz", u"1.0V", u"0%", u"005MHz", u"1000MHz", u"050MHz/1.0V"},
        FigureCase{"NegativeKeepsTheSign", -1, 0, 7, -1, 600, u"-001MHz", u"0.0V", u"7%", u"-001MHz", u"600MHz", u"-001MHz/0.0V"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed status call turns the five main window figures to unknown, while the strip text, the
// range text, the load level and the tray picture stay as the last good tick left them.
TEST_F(PollLoop, FailingStatusShowsUnknownAndKeepsTheRest)
{
    tp.longRun.load = 50;
    Tick();
    // These copies must be taken after a good tick and before the failure, since they are what the
    // failed tick has to preserve.
    const QString cpuInfo = Text(frmIndicator->lblCPUInfo);
    const QString range = Text(frmMain->lblCustomSetting);
    const int16_t level = ctx.poll.LoadLevel;
    tp.longRun.currentStatusResult = 0;
    // New values are placed behind the failing call on purpose: if the tick used them anyway, the
    // load level would move and the strip text would change.
    tp.longRun.load = 100;
    tp.longRun.clock = 300;
    Tick();
    for (ValueLabel* label : {frmMain->lblCurrentClock, frmMain->lblVoltage, frmMain->lblPercentage, frmMain->lblMaxClock,
                          frmMain->lblMinClock})
        EXPECT_EQ(Text(label), QStringLiteral("不明")) << label->objectName().toStdString();
    EXPECT_EQ(Text(frmIndicator->lblCPUInfo), cpuInfo);
    EXPECT_EQ(Text(frmMain->lblCustomSetting), range);
    EXPECT_EQ(ctx.poll.LoadLevel, level);
    EXPECT_EQ(ctx.poll.LastTrayIcon, 10 + level / 25);
    // The battery half runs all the same.
    EXPECT_EQ(Text(frmMain->lblBatteryRemainPercentage), QStringLiteral("90%"));
}

// A figure is only formatted again when its number moves; a label that said "不明" in between must
// still get its number back when the same number returns.
TEST_F(PollLoop, SameFiguresAfterAnUnknownTickAreShownAgain)
{
    // The first tick supplies the texts to get back later. The two asserts after it make sure they
    // are real figures, as otherwise the final comparison would prove nothing.
    Tick();
    const QString clock = Text(frmMain->lblCurrentClock);
    const QString percent = Text(frmIndicator->lblBatteryPercentage);
    const QString life = Text(frmIndicator->lblBatteryLife);
    ASSERT_NE(clock, QStringLiteral("不明"));
    ASSERT_NE(percent, QStringLiteral("不明"));

    tp.longRun.currentStatusResult = 0;
    // 255 marks the line, the flag and the percent as unknown, and -1 does so for both times.
    tp.power.status = {255, 255, 255, 0, -1, -1};
    Tick();
    EXPECT_EQ(Text(frmMain->lblCurrentClock), QStringLiteral("不明"));
    EXPECT_EQ(Text(frmIndicator->lblBatteryPercentage), QStringLiteral("不明"));
    EXPECT_EQ(Text(frmIndicator->lblBatteryLife), QStringLiteral("不明"));

    // The readings return to exactly the values of the first tick. If the remembered numbers
    // survived the unknown tick, they would look unchanged and the labels would keep the unknown
    // text.
    tp.longRun.currentStatusResult = 1;
    tp.power.status = {0, 1, 90, 0, 5400, -1};
    Tick();
    EXPECT_EQ(Text(frmMain->lblCurrentClock), clock);
    EXPECT_EQ(Text(frmIndicator->lblBatteryPercentage), percent);
    EXPECT_EQ(Text(frmMain->lblBatteryRemainPercentage), percent + u'%');
    EXPECT_EQ(Text(frmIndicator->lblBatteryLife), life);
    EXPECT_EQ(Text(frmMain->lblBatteryRemainTime), life + QStringLiteral("分"));
    EXPECT_FALSE(frmIndicator->imgCommon[4]->isHidden());
    EXPECT_FALSE(frmIndicator->imgCommon[6]->isHidden());
}

// Scripts the return value of the mode call together with the mode it reports, because a result of
// 0 means the mode must not be believed.
struct ModeCase {
    const char* name;
    int32_t result;
    int16_t mode;
    std::array<bool, 4> checks; // performance, economy, max, min
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeChecks : public PollLoop, public ::testing::WithParamInterface<ModeCase> {};

// Modes 1 to 4 each check one item and clear the others, and mode 5, a user range, clears all
// four. Mode 6 and a failed call must change nothing, so the artificial pair performance and
// minimum stays checked.
TEST_P(ModeChecks, FollowTheModeOfTheLibrary)
{
    // Start from a state no mode gives, so that a mode that leaves the checks alone shows as such.
    frmMain->mnuLongRunPerformance->setChecked(true);
    frmMain->mnuLongRunMin->setChecked(true);
    tp.longRun.getModeResult = GetParam().result;
    tp.longRun.mode = GetParam().mode;
    Tick();
    const std::array<bool, 4> checks{frmMain->mnuLongRunPerformance->isChecked(), frmMain->mnuLongRunEconomy->isChecked(),
                                     frmMain->mnuLongRunMax->isChecked(), frmMain->mnuLongRunMin->isChecked()};
    EXPECT_EQ(checks, GetParam().checks);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeChecks,
                         ::testing::Values(ModeCase{"HighPower", 1, 1, {true, false, false, false}},
                                           ModeCase{"Economy", 1, 2, {false, true, false, false}},
                                           ModeCase{"Maximum", 1, 3, {false, false, true, false}},
                                           ModeCase{"Minimum", 1, 4, {false, false, false, true}},
                                           ModeCase{"UserRangeChecksNone", 1, 5, {false, false, false, false}},
                                           ModeCase{"OtherModeLeavesThem", 1, 6, {true, false, false, true}},
                                           ModeCase{"FailedCallLeavesThem", 0, 2, {true, false, false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A system version and mode result, with the expected state of the controls and the expected range
// text.
struct PlatformCase {
    const char* name;
    OsVersionInfo os;
    int32_t getModeResult;
    bool enabled;
    const char16_t* range;
};

void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.name; }

class LongRunControl : public PollLoop, public ::testing::WithParamInterface<PlatformCase> {};

// On version 5.1 the mode items, the profile items and the range label are disabled, and the range
// text says the system is in control. The menu itself stays enabled, and the matching profile is
// still checked even though its item is disabled.
TEST_P(LongRunControl, IsTheProgramsExceptOnXP)
{
    tp.os.info = GetParam().os;
    tp.longRun.getModeResult = GetParam().getModeResult;
    // 33 and 66 are percentages of the span between the limits: from 300 to 600 MHz they give the
    // settings 400 and 500. Profile {1, 2} names the same two settings by step number, which is
    // why item 1 is checked and {0, 3} is not.
    tp.longRun.low = 33;
    tp.longRun.high = 66;
    SetProfiles({{1, 2}, {0, 3}});
    // Disabled beforehand, so the check after the tick shows that the tick itself enables the
    // menu.
    frmMain->mnuLongRun->menuAction()->setEnabled(false);
    Tick();
    const bool enabled = GetParam().enabled;
    EXPECT_TRUE(frmMain->mnuLongRun->menuAction()->isEnabled());
    for (QAction* item : {frmMain->mnuLongRunPerformance, frmMain->mnuLongRunEconomy, frmMain->mnuLongRunMax,
                          frmMain->mnuLongRunMin})
        EXPECT_EQ(item->isEnabled(), enabled) << item->objectName().toStdString();
    for (QAction* item : frmMain->mnuProfileList)
        EXPECT_EQ(item->isEnabled(), enabled) << item->objectName().toStdString();
    EXPECT_EQ(frmMain->lblCustomSetting->isEnabled(), enabled);
    EXPECT_EQ(Text(frmMain->lblCustomSetting), QString::fromUtf16(GetParam().range));
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuProfileList[2]->isChecked());
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, LongRunControl,
    ::testing::Values(PlatformCase{"WindowsXP", {5, 1, 2600, 2, {}}, 1, false, u"(OSによる自動制御)"},
                      PlatformCase{"Linux", {5, 2, 601, 2, {}}, 1, true, u"400MHz - 500MHz"},
                      PlatformCase{"Windows2000ModeFailing", {5, 0, 2195, 2, {}}, 0, true, u"400MHz - 500MHz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollLoop, XPGreysTheRangeOnceAndRecovers)
{
    SetProfiles({{1, 2}, {0, 3}});
    // Profile n sits at index n of the list, so the loop starts at 1. The size check demands two
    // profiles plus entry 0; without it, an empty list would pass for either state.
    const auto profileItemsEnabled = [&](bool enabled) {
        for (std::size_t i = 1; i < frmMain->mnuProfileList.size(); ++i)
            if (frmMain->mnuProfileList[i]->isEnabled() != enabled)
                return false;
        return frmMain->mnuProfileList.size() == 3;
    };
    tp.os.info = {5, 1, 2600, 2, {}};
    Tick();
    EXPECT_FALSE(frmMain->lblCustomSetting->isEnabled());
    EXPECT_TRUE(profileItemsEnabled(false));
    EXPECT_EQ(ctx.PlatformTag, QStringLiteral("WinNT51"));
    // A rebuild makes its items enabled; the next tick greys them again, though nothing else changed.
    SetProfileMenu(ctx, *frmMain);
    ASSERT_TRUE(profileItemsEnabled(true));
    Tick();
    EXPECT_TRUE(profileItemsEnabled(false));
    // Leaving 5.1 must undo everything in one tick: the tag changes, the label and items are
    // enabled, and the range text shows the clocks again.
    tp.os.info = {5, 2, 0, 2, {}};
    Tick();
    EXPECT_EQ(ctx.PlatformTag, QStringLiteral("WinNT5"));
    EXPECT_TRUE(frmMain->lblCustomSetting->isEnabled());
    EXPECT_EQ(Text(frmMain->lblCustomSetting), QStringLiteral("300MHz - 600MHz"));
    EXPECT_TRUE(profileItemsEnabled(true));
}

// A tick reading what the last whole one read leaves the screen alone; anything it shows that
// changed, or a reset of what it keeps, makes the next tick whole again.
struct SteadyParts {
    // References to what a case may change. The lambdas in the table are written outside the
    // fixture, so its state has to be handed to them.
    test::TestPlatform& tp;
    AppContext& ctx;
    FrmMain& frmMain;
    FrmIndicator& frmIndicator;
};

// One change made between two ticks, and whether it must make the next tick rewrite the screen.
struct SteadyCase {
    const char* name;
    std::function<void(SteadyParts&)> between; // done after the marks are set
    bool whole;
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyTicks : public PollLoop, public ::testing::WithParamInterface<SteadyCase> {};

// Label texts and a menu check are overwritten by hand. If they survive the next tick, that tick
// left the screen alone; if they are gone, it wrote everything again.
TEST_P(SteadyTicks, TouchNothingUntilSomethingChanges)
{
    SetProfiles({{1, 2}, {0, 3}});
    // Mode 2 checks economy, so the performance check set by hand further down is wrong for this
    // mode and a whole tick has to clear it.
    tp.longRun.mode = 2;
    // The load level steps twice to the full load.
    for (int i = 0; i < 3; ++i)
        Tick();
    // Marks no tick would make: a whole tick puts back every one of them.
    frmMain->lblCurrentClock->setText(u"mark");
    frmMain->lblBatteryRemainPercentage->setText(u"mark");
    frmIndicator->lblBatteryPercentage->setText(u"mark");
    frmMain->mnuLongRunPerformance->setChecked(true);
    SteadyParts parts{tp, ctx, *frmMain, *frmIndicator};
    GetParam().between(parts);
    Tick();
    const bool whole = GetParam().whole;
    EXPECT_EQ(Text(frmMain->lblCurrentClock) != u"mark", whole);
    EXPECT_EQ(Text(frmMain->lblBatteryRemainPercentage) != u"mark", whole);
    EXPECT_EQ(Text(frmIndicator->lblBatteryPercentage) != u"mark", whole);
    // The sense is reversed here: this mark is a set check, so it is still there exactly when the
    // tick was not whole.
    EXPECT_EQ(frmMain->mnuLongRunPerformance->isChecked(), !whole);
    // Whatever the tick did, the ticks after it settle again (a new source applies its mode first).
    Tick();
    // A second mark, set after a further tick, shows that rewriting stops again and does not go on
    // with each tick once something has changed.
    frmMain->lblCurrentClock->setText(u"again");
    Tick();
    EXPECT_EQ(Text(frmMain->lblCurrentClock), u"again");
}

// The cases change one input at a time, some by the smallest visible amount: charge from 90 to 89,
// or time from 5400 to 5460 seconds, which is 90 to 91 minutes. The last three change no reading
// at all; they rebuild the strip or the menu, or reset the gradation level to -1, and the tick
// must still be whole.
INSTANTIATE_TEST_SUITE_P(
    Changes, SteadyTicks,
    ::testing::Values(
        SteadyCase{"NothingChanged", [](SteadyParts&) {}, false},
        SteadyCase{"Clock", [](SteadyParts& f) { f.tp.longRun.clock = 533; }, true},
        SteadyCase{"Load", [](SteadyParts& f) { f.tp.longRun.load = 75; }, true},
        SteadyCase{"StatusFails", [](SteadyParts& f) { f.tp.longRun.currentStatusResult = 0; }, true},
        SteadyCase{"Mode", [](SteadyParts& f) { f.tp.longRun.mode = 3; }, true},
        SteadyCase{"Range", [](SteadyParts& f) { f.tp.longRun.high = 33; }, true},
        SteadyCase{"Limits", [](SteadyParts& f) { f.ctx.CpuMaxClock = 700; }, true},
        SteadyCase{"Platform", [](SteadyParts& f) { f.tp.os.info = {5, 1, 2600, 2, {}}; }, true},
        SteadyCase{"Charge", [](SteadyParts& f) { f.tp.power.status.BatteryLifePercent = 89; }, true},
        SteadyCase{"Time", [](SteadyParts& f) { f.tp.power.status.BatteryLifeTime = 5460; }, true},
        SteadyCase{"Mains", [](SteadyParts& f) { f.tp.power.status.ACLineStatus = 1; }, true},
        SteadyCase{"StatusUnreadable", [](SteadyParts& f) { f.tp.power.ok = false; }, true},
        SteadyCase{"NewLayoutOfTheStrip", [](SteadyParts& f) { f.frmIndicator.IndicatorInit(); }, true},
        SteadyCase{"RebuiltProfileMenu", [](SteadyParts& f) { SetProfileMenu(f.ctx, f.frmMain); }, true},
        SteadyCase{"GradationAskedFor", [](SteadyParts& f) { f.ctx.poll.LastGradLevel = -1; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With both limits at -1 the span is zero, so there is no step to count from, and both ends of the
// range are written as zero with the usual three digits.
TEST_F(PollLoop, UnsupportedSpanShowsAZeroRange)
{
    // Below one step: the limits were not read.
    ctx.CpuMaxClock = -1;
    ctx.CpuMinClock = -1;
    Tick();
    EXPECT_EQ(Text(frmMain->lblCustomSetting), QStringLiteral("000MHz - 000MHz"));
}

TEST_F(PollLoop, FirstTickAppliesTheDefaultOfTheSourceAndPaints)
{
    // The strip has to be visible, because a hidden one is not painted and the pixel check below
    // would have nothing to look at.
    frmIndicator->show();
    Tick();
    EXPECT_EQ(tp.longRun.changedModes, std::vector<int32_t>{2}); // economy on battery
    EXPECT_TRUE(ctx.poll.DefaultApplied);
    EXPECT_EQ(ctx.poll.LastPowerSource, 0);
    EXPECT_EQ(ctx.poll.LastBatteryPercent, 90);
    EXPECT_EQ(ctx.poll.LastGradLevel, 1);
    EXPECT_EQ(CountStarted("OnChangePowerStatus"), 2); // source and charge both changed from "none yet"
    EXPECT_EQ(frmIndicator->background().pixelColor(5, 0), QColor(212, 216, 255));
    EXPECT_TRUE(LogWithoutTimes(ctx).contains(QStringLiteral("User\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; False")));

    // Nothing changed: nothing applied, nothing painted.
    const int paints = CountStarted("DrawGradation");
    Tick();
    EXPECT_EQ(tp.longRun.changedModes, std::vector<int32_t>{2});
    EXPECT_EQ(CountStarted("OnChangePowerStatus"), 2);
    EXPECT_EQ(CountStarted("DrawGradation"), paints);
    // The mode read back moves the check.
    EXPECT_TRUE(frmMain->mnuLongRunEconomy->isChecked());
}

// Follows one machine through three changes. The report count starts at 2 after the first tick and
// grows by one for each of source and charge that changed.
TEST_F(PollLoop, EachChangeIsReportedAndRepaintsInTheSameTick)
{
    frmIndicator->show();
    Tick();
    const int paints = CountStarted("DrawGradation");

    // Charge only, same band: reported once and painted again.
    tp.power.status = {0, 1, 85, 0, 5000, -1};
    Tick();
    EXPECT_EQ(CountStarted("OnChangePowerStatus"), 3);
    EXPECT_EQ(CountStarted("DrawGradation"), paints + 1);
    EXPECT_EQ(ctx.poll.LastBatteryPercent, 85);

    // Plugged in at the same charge: the mains default, once.
    tp.power.status = {1, 9, 85, 0, -1, -1};
    Tick();
    EXPECT_EQ(tp.longRun.changedModes, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(CountStarted("OnChangePowerStatus"), 4);
    EXPECT_EQ(ctx.poll.LastGradLevel, 0);
    EXPECT_EQ(frmIndicator->background().pixelColor(5, 0), QColor(232, 232, 232));

    // Unplugged and lower at once: two reports, the battery default again.
    tp.power.status = {0, 1, 30, 0, 3000, -1};
    Tick();
    EXPECT_EQ(tp.longRun.changedModes, (std::vector<int32_t>{2, 1, 2}));
    // Source and charge changed in the same tick, which makes two reports: 4 + 2 = 6.
    EXPECT_EQ(CountStarted("OnChangePowerStatus"), 6);
    EXPECT_EQ(ctx.poll.LastGradLevel, 5);
}

// The status holds the flag before the percent and the reading holds the percent before the flag,
// so the cases use different numbers for the two and a swap would show. Unknown values of 255 must
// arrive as -1.
TEST_F(PollLoop, EachTickHandsItsPowerFiguresToTheBatteryWatch)
{
    struct {
        const char* name;
        SystemPowerStatus status;
        PowerReading expected;
    } cases[] = {
        {"on battery", {0, 2, 9, 0, 1500, 7200}, {0, 9, 2, 1500, 7200}},
        {"charging on mains", {1, 8, 60, 0, -1, -1}, {1, 60, 8, -1, -1}},
        {"unreadable", {255, 255, 255, 0, -1, -1}, {-1, -1, -1, -1, -1}},
    };
    std::vector<PowerReading> got;
    ctx.commands.powerReading = [&](const PowerReading& r) { got.push_back(r); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each case, so that the size of 1 checked below means one reading for that
        // tick.
        got.clear();
        tp.power.status = c.status;
        Tick();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].acLine, c.expected.acLine);
        EXPECT_EQ(got[0].percent, c.expected.percent);
        EXPECT_EQ(got[0].flag, c.expected.flag);
        EXPECT_EQ(got[0].remainingSeconds, c.expected.remainingSeconds);
        EXPECT_EQ(got[0].fullSeconds, c.expected.fullSeconds);
    }
}

// The level for the charge is worked out even when no painting follows, so ctx.poll is already
// right when the strip is shown later.
TEST_F(PollLoop, HiddenIndicatorIsNotPaintedButTheLevelIsKept)
{
    Tick();
    EXPECT_EQ(ctx.poll.LastGradLevel, 1);
    EXPECT_EQ(CountLog(QStringLiteral("Application\tmdlCommon: (DrawGradation) Operation completed.")), 0);
}

// Three profiles all match 33 and 66, but the list has an item for the first one alone. The lookup
// for the second fails, and the tick carries on with the strip text, the battery labels and the
// gradation.
TEST_F(PollLoop, MissingProfileItemCostsOnlyTheMenuCheck)
{
    // Three profiles but one item: checking the menu stops at the second.
    SetProfiles({{1, 2}, {1, 2}, {1, 2}}, 1);
    tp.longRun.low = 33;
    tp.longRun.high = 66;
    Tick();
    EXPECT_TRUE(tp.process.ends.empty());
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    // Everything after the failed statement ran.
    EXPECT_EQ(Text(frmIndicator->lblCPUInfo), QStringLiteral("600MHz/1.4V"));
    EXPECT_EQ(Text(frmMain->lblBatteryRemainPercentage), QStringLiteral("90%"));
    EXPECT_EQ(ctx.poll.LastPowerSource, 0);
    EXPECT_EQ(ctx.poll.LastGradLevel, 1);
}

// Two overflows in one tick, neither of which may end the process. In three steps of span, step
// 1000 is about 33333 percent, above the 16-bit limit of 32767.
TEST_F(PollLoop, OverflowsCostOnlyTheirStatement)
{
    // The second profile's percent does not fit 16 bits: the menu check ends there, before the third.
    SetProfiles({{1, 2}, {1000, 1000}, {1, 2}});
    tp.longRun.low = 33;
    tp.longRun.high = 66;
    // Both times are above 32767 seconds, so no minutes reach the strip label, and the main window
    // shows the bare unit.
    tp.power.status = {0, 1, 90, 0, 40000, 50000};
    Tick();
    EXPECT_TRUE(tp.process.ends.empty());
    EXPECT_TRUE(frmMain->mnuProfileList[1]->isChecked());
    // The third profile equals the first and would be checked too if the loop went on after the
    // overflow, so its unchecked item shows where the loop ended.
    EXPECT_FALSE(frmMain->mnuProfileList[3]->isChecked());
    EXPECT_EQ(Text(frmIndicator->lblBatteryLife), QString());
    EXPECT_EQ(Text(frmMain->lblBatteryRemainTime), QStringLiteral("分"));
    EXPECT_EQ(ctx.poll.LastGradLevel, 1);
}

// Unlike a failing status call, a library that is absent ends the program, and the message must
// name the module, the procedure and the error number.
TEST_F(PollLoop, MissingLibraryEndsThroughTheErrorHandler)
{
    tp.longRun.missing = true;
    EXPECT_EQ(ExpectProcessEnd([&] { Tick(); }), 1);
    ASSERT_FALSE(tp.messages.shown.empty());
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生モジュール: frmMain")));
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生プロシージャ: TimMain_Timer")));
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("エラー53: ")));
    // The timer's signal is free again for whatever runs after.
    EXPECT_FALSE(frmMain->timMain->signalsBlocked());
}

// The strip is not shown here, so the colours are looked up even when nothing would be painted,
// and an empty list ends the program with error 9.
TEST_F(PollLoop, BandWithoutColoursIsASubscriptError)
{
    ctx.GradStartColor.clear();
    EXPECT_EQ(ExpectProcessEnd([&] { Tick(); }), 1);
    ASSERT_FALSE(tp.messages.shown.empty());
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("エラー9: ")));
}

// With an error being reported the tick returns before touching anything: the labels keep their
// starting text and no mode is applied.
TEST_F(PollLoop, NoTickWhileAnErrorIsReported)
{
    ctx.error.active = true;
    Tick();
    EXPECT_EQ(Text(frmMain->lblCurrentClock), QStringLiteral("*"));
    EXPECT_EQ(Text(frmMain->lblCurrentPowerSource), QStringLiteral("*"));
    EXPECT_TRUE(tp.longRun.changedModes.empty());
}

// An open message box still runs the event loop, so the timer can fire inside the tick that opened
// the box. That inner tick must return at once, or it would open a second box.
TEST_F(PollLoop, NoSecondTickWhileOneWaitsInAMessageBox)
{
    // A PowerProfile default on a machine the profiles do not support (no step between the limits):
    // the first tick shows the message.
    ctx.CpuMaxClock = 340;
    SetProfiles({{1, 2}});
    // Index 0 holds the battery settings and index 1 the mains settings, matching the values of
    // the line status.
    ctx.env.UseDefault[0] = false;
    ctx.env.ProfileSetting[0] = 1;
    int nestedTicks = 0;
    tp.messages.onShow = [&](const auto&) {
        // What the timer would run while the box is open; bounded so a missing guard fails, not recurses.
        if (++nestedTicks < 3)
            Tick();
    };
    Tick();
    // One call means one box: the inner tick did nothing, so it did not bring up another message
    // and come back here.
    EXPECT_EQ(nestedTicks, 1);
    EXPECT_EQ(tp.messages.shown.size(), 1u);
    // The default counts as applied even though it could not be carried out, so later ticks on the
    // same source do not bring the message back.
    EXPECT_TRUE(ctx.poll.DefaultApplied);
    EXPECT_FALSE(frmMain->timMain->signalsBlocked());
    // Ticks run again once the box is closed.
    tp.power.status = {1, 1, 90, 0, -1, -1};
    ctx.env.UseDefault[1] = true;
    Tick();
    // This list holds the mains mode alone, which also shows that the failed battery profile never
    // reached the processor.
    EXPECT_EQ(tp.longRun.changedModes, std::vector<int32_t>{1});
}

// Ticks come every 15 seconds but samples at least 30 seconds apart, so the seven ticks of the
// loop leave four samples.
TEST_F(PollLoop, EveryThirtySecondsAReadingGoesToTheHistoryFile)
{
    tp.power.milliwatts = 12500;
    tp.longRun.clock = 550;
    const QString file = tp.program.fallback + QStringLiteral("/history.bin");
    for (int second = 0; second <= 90; second += 15) {
        Tick();
        tp.clock.now = tp.clock.now.addSecs(15);
    }
    ASSERT_TRUE(ctx.history);
    ASSERT_EQ(ctx.history->samples().size(), 4u); // at 0, 30, 60 and 90 s
    // The clock is moved on after each tick, so it now stands 15 seconds past the last sample, at
    // 105 against 90.
    EXPECT_EQ(ctx.history->samples().back(), (HistorySample{tp.clock.now.toSecsSinceEpoch() - 15, 90, 0, 12500, 550}));
    ASSERT_TRUE(tp.files.files.count(file));
    // The file on disk has to keep up with the samples in memory: one header and four records of
    // fixed size.
    EXPECT_EQ(tp.files.files.at(file).size(), History::kHeaderSize + 4 * History::kRecordSize);

    // Unknown figures stay unknown rather than becoming zeros.
    tp.power.status = {1, 255, 255, 0, -1, -1};
    tp.power.milliwatts = -1;
    tp.longRun.currentStatusResult = 0;
    // Now 45 seconds after the last sample, which is enough for a new one. The source is still
    // known to be mains, while charge, power and clock are not.
    tp.clock.now = tp.clock.now.addSecs(30);
    Tick();
    const HistorySample last = ctx.history->samples().back();
    EXPECT_EQ(last.percent, -1);
    EXPECT_EQ(last.source, 1);
    EXPECT_EQ(last.milliwatts, -1);
    EXPECT_EQ(last.mhz, -1);
}

} // namespace
} // namespace nembra
