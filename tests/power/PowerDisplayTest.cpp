/*
 * Feeds power status records through UpdatePowerDisplay and checks what the indicator, the
 * properties window and the returned figures then show. A test first sets the record in tp.power,
 * then runs the update, then reads the widgets, since the update is what carries the record to
 * them. One table covers whole states, a second the edges of the charge bands. The remaining tests
 * cover a failing status call, recovery from unknown figures, and where the pictures come from.
 */
#include "power/PowerDisplay.h"

#include "PowerFixture.h"
#include "shell/ImageControl.h"

#include <QLabel>

namespace nembra {
namespace {

struct DisplayCase {
    const char* name;
    // In order: line (0 battery, 1 mains, 255 not reported), battery flag bits, percent (255
    // unknown), a field left at 0 here, seconds remaining, and seconds at full charge. Times use
    // -1 for unknown.
    SystemPowerStatus record;
    // Indicator.
    const char16_t* percentText;
    // Minutes rounded to nearest, halves up: 150 s is 2.5 and shows 3, while 29 s rounds to 0 and
    // shows as empty text. Battery rows take the remaining time, mains rows the full time, and AC
    // stands in when that is unknown. With the line not reported, even a known 1200 s shows as
    // unknown.
    const char16_t* lifeText;
    // 0 on mains, 1 to 5 by charge on battery, 6 when empty or when the line is not reported, and
    // 20 whenever the percentage is unknown, even on mains.
    int powerPicture;
    int timePicture;
    // Each glyph shows only beside a figure, so it is hidden next to the unknown or AC text but
    // stays when a zero leaves the label empty.
    bool percentGlyph;
    bool minutesGlyph;
    const char* percentFont;
    const char* lifeFont;
    // Properties window.
    const char16_t* remainPercentage;
    const char16_t* remainTime;
    const char16_t* source; // "*" is the label's text before any tick
    // On mains only bits 8 and 128 matter: 10 is 8 + 2 and reads as charging, while 136 is 128 + 8
    // and does not. Off mains, 1, 2 and 4 choose high, low and critical; 0, 16 and 255 all read as
    // discharging.
    const char16_t* charge;
    // Handed back to the tick.
    int16_t powerSource;
    // -1 when the record holds 255, so an unknown charge stays distinct from an empty battery's 0.
    int16_t percent;
    // The charge band on battery power; 0 on mains, with the line not reported, with the charge
    // unknown or with an empty battery.
    int16_t gradLevel;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

const DisplayCase kDisplayCases[] = {
    {"FullBatteryNotCharging", {0, 1, 100, 0, 5400, -1}, u"100", u"90", 1, 7, true, true, "Tahoma", "Tahoma",
     u"100%", u"90分", u"バッテリー", u"高い", 0, 100, 1},
    {"EmptyBattery", {0, 4, 0, 0, 600, -1}, u"", u"10", 6, 7, true, true, "Tahoma", "Tahoma",
     u"%", u"10分", u"バッテリー", u"クリティカル", 0, 0, 0},
    {"TwentyNineSecondsLeft", {0, 2, 10, 0, 29, -1}, u"10", u"", 5, 7, true, true, "Tahoma", "Tahoma",
     u"10%", u"分", u"バッテリー", u"低い", 0, 10, 4},
    {"ThirtySecondsLeft", {0, 2, 10, 0, 30, -1}, u"10", u"1", 5, 7, true, true, "Tahoma", "Tahoma",
     u"10%", u"1分", u"バッテリー", u"低い", 0, 10, 4},
    {"HalfMinutesRoundUp", {0, 0, 50, 0, 150, -1}, u"50", u"3", 3, 7, true, true, "Tahoma", "Tahoma",
     u"50%", u"3分", u"バッテリー", u"放電中", 0, 50, 3},
    {"RemainingTimeUnknown", {0, 0, 50, 0, -1, -1}, u"50", u"不明", 3, 20, true, false, "Tahoma", "MS UI Gothic",
     u"50%", u"不明", u"バッテリー", u"放電中", 0, 50, 3},
    {"FortyThousandSecondsIsZero", {0, 1, 90, 0, 40000, -1}, u"90", u"", 1, 7, true, true, "Tahoma", "Tahoma",
     u"90%", u"分", u"バッテリー", u"高い", 0, 90, 1},
    {"MainsFullTimeUnknown", {1, 1, 100, 0, -1, -1}, u"100", u"AC", 0, 7, true, false, "Tahoma", "Tahoma",
     u"100%", u"N/A", u"AC電源", u"AC電源オンライン", 1, 100, 0},
    {"MainsCharging", {1, 10, 30, 0, -1, -1}, u"30", u"AC", 0, 8, true, false, "Tahoma", "Tahoma",
     u"30%", u"N/A", u"AC電源", u"充電中", 1, 30, 0},
    {"MainsFullTime7200", {1, 1, 100, 0, -1, 7200}, u"100", u"120", 0, 7, true, true, "Tahoma", "Tahoma",
     u"100%", u"120分", u"AC電源", u"AC電源オンライン", 1, 100, 0},
    {"MainsFullTimeBeyond16Bits", {1, 1, 100, 0, -1, 40000}, u"100", u"", 0, 7, true, true, "Tahoma", "Tahoma",
     u"100%", u"分", u"AC電源", u"AC電源オンライン", 1, 100, 0},
    // No battery (128) is never charging, whatever other bits come with it: the mains text shows.
    {"Desktop", {1, 128, 255, 0, -1, -1}, u"不明", u"AC", 20, 7, false, false, "MS UI Gothic", "Tahoma",
     u"不明", u"N/A", u"AC電源", u"AC電源オンライン", 1, -1, 0},
    {"DesktopWithChargingBit", {1, 136, 255, 0, -1, -1}, u"不明", u"AC", 20, 7, false, false, "MS UI Gothic",
     "Tahoma", u"不明", u"N/A", u"AC電源", u"AC電源オンライン", 1, -1, 0},
    {"MainsChargingHigh", {1, 9, 70, 0, -1, -1}, u"70", u"AC", 0, 8, true, false, "Tahoma", "Tahoma",
     u"70%", u"N/A", u"AC電源", u"充電中", 1, 70, 0},
    // A bit above 8 that is not the charging bit says nothing about charging.
    {"UnknownBitOnBattery", {0, 16, 50, 0, 600, -1}, u"50", u"10", 3, 7, true, true, "Tahoma", "Tahoma",
     u"50%", u"10分", u"バッテリー", u"放電中", 0, 50, 3},
    {"LineNotReported", {255, 2, 40, 0, 1200, -1}, u"40", u"不明", 6, 20, true, false, "Tahoma", "MS UI Gothic",
     u"40%", u"不明", u"*", u"低い", 0, 40, 0},
    {"LineAndPercentNotReported", {255, 255, 255, 0, -1, -1}, u"不明", u"不明", 20, 20, false, false, "MS UI Gothic",
     "MS UI Gothic", u"不明", u"不明", u"*", u"放電中", 0, -1, 0},
    // What the reader gives for a battery gone while the adapter is unplugged, or one whose figures
    // are out of range: unknown on battery power, never AC.
    {"BatteryVanishedOnBattery", {0, 255, 255, 0, -1, -1}, u"不明", u"不明", 20, 20, false, false, "MS UI Gothic",
     "MS UI Gothic", u"不明", u"不明", u"バッテリー", u"放電中", 0, -1, 0},
};

// GoogleTest builds a new fixture for each row, so the source label starts with its initial text;
// the rows expecting "*" depend on that.
class PowerDisplayCases : public test::PowerFixture, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(PowerDisplayCases, ShowTheStateOnBothWindows)
{
    const DisplayCase& c = GetParam();
    tp.power.status = c.record;
    const PowerFigures figures = UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);

    EXPECT_EQ(frmIndicator->lblBatteryPercentage->text(), QString::fromUtf16(c.percentText));
    EXPECT_EQ(frmIndicator->lblBatteryLife->text(), QString::fromUtf16(c.lifeText));
    EXPECT_EQ(frmIndicator->imgCommon[3]->pictureIndex(), c.powerPicture);
    EXPECT_EQ(frmIndicator->imgCommon[5]->pictureIndex(), c.timePicture);
    // isHidden() reports the widget's own state; isVisible() would also be false whenever the
    // parent window is not shown.
    EXPECT_EQ(!frmIndicator->imgCommon[4]->isHidden(), c.percentGlyph);
    EXPECT_EQ(!frmIndicator->imgCommon[6]->isHidden(), c.minutesGlyph);
    EXPECT_EQ(frmIndicator->lblBatteryPercentage->font().family(), QLatin1String(c.percentFont));
    EXPECT_EQ(frmIndicator->lblBatteryLife->font().family(), QLatin1String(c.lifeFont));

    EXPECT_EQ(frmMain->lblBatteryRemainPercentage->text(), QString::fromUtf16(c.remainPercentage));
    EXPECT_EQ(frmMain->lblBatteryRemainTime->text(), QString::fromUtf16(c.remainTime));
    EXPECT_EQ(frmMain->lblCurrentPowerSource->text(), QString::fromUtf16(c.source));
    EXPECT_EQ(frmMain->lblCurrentPowerStatus->text(), QString::fromUtf16(c.charge));

    EXPECT_EQ(figures.powerSource, c.powerSource);
    EXPECT_EQ(figures.percent, c.percent);
    EXPECT_EQ(figures.gradLevel, c.gradLevel);
    // A time too large for the tick is skipped, not reported.
    EXPECT_TRUE(tp.process.ends.empty());
}

// The row name becomes part of the test name, so it must be unique and hold only ASCII letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(States, PowerDisplayCases, ::testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BandCase {
    int percent;
    // Not in step with the picture at the low end: 21 to 40 % gives level 5 with picture 4, and 1
    // to 20 % gives level 4 with picture 5.
    int16_t gradLevel;
    int picture;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.percent << " %"; }

class BatteryBands : public test::PowerFixture, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BatteryBands, ChooseTheLevelAndPictureByCharge)
{
    tp.power.status = {0, 0, uint8_t(GetParam().percent), 0, 3600, -1};
    const PowerFigures figures = UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);
    EXPECT_EQ(figures.gradLevel, GetParam().gradLevel);
    EXPECT_EQ(frmIndicator->imgCommon[3]->pictureIndex(), GetParam().picture);
}

// Both sides of each edge are listed, because a band excludes its lower bound: 81 is still level
// 1, 80 already level 2. Only exactly 0 counts as empty.
INSTANTIATE_TEST_SUITE_P(Charge, BatteryBands,
                         ::testing::Values(BandCase{100, 1, 1}, BandCase{81, 1, 1}, BandCase{80, 2, 2}, BandCase{61, 2, 2},
                                           BandCase{60, 3, 3}, BandCase{41, 3, 3}, BandCase{40, 5, 4}, BandCase{21, 5, 4},
                                           BandCase{20, 4, 5}, BandCase{1, 4, 5}, BandCase{0, 0, 6}),
                         [](const auto& info) { return "Percent" + std::to_string(info.param.percent); });

class PowerDisplay : public test::PowerFixture {};

TEST_F(PowerDisplay, FailingSystemCallShowsEverythingAsUnknown)
{
    // A failed call must end like a record with line and charge not reported: source 0, percent
    // -1, picture 20.
    tp.power.ok = false;
    const PowerFigures figures = UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);
    EXPECT_EQ(figures.percent, -1);
    EXPECT_EQ(figures.powerSource, 0);
    EXPECT_EQ(frmIndicator->lblBatteryPercentage->text(), QStringLiteral("不明"));
    EXPECT_EQ(frmIndicator->lblBatteryLife->text(), QStringLiteral("不明"));
    EXPECT_EQ(frmIndicator->imgCommon[3]->pictureIndex(), 20);
    EXPECT_EQ(frmMain->lblCurrentPowerStatus->text(), QStringLiteral("放電中"));
}

TEST_F(PowerDisplay, FontsAndGlyphsComeBackWhenTheFiguresDo)
{
    // This first update leaves the other font, hidden glyphs and picture 20 on the widgets. The
    // second must set each of them back, as nothing else resets them between ticks.
    tp.power.status = {255, 255, 255, 0, -1, -1};
    UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);
    tp.power.status = {0, 1, 90, 0, 5400, -1};
    UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);
    EXPECT_EQ(frmIndicator->lblBatteryPercentage->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(frmIndicator->lblBatteryLife->font().family(), QStringLiteral("Tahoma"));
    EXPECT_FALSE(frmIndicator->imgCommon[4]->isHidden());
    EXPECT_FALSE(frmIndicator->imgCommon[6]->isHidden());
    EXPECT_EQ(frmIndicator->imgCommon[3]->pictureIndex(), 1);
    EXPECT_EQ(frmIndicator->imgCommon[5]->pictureIndex(), 7);
    // The source label had kept its text while the line was unknown; now it says battery.
    EXPECT_EQ(frmMain->lblCurrentPowerSource->text(), QStringLiteral("バッテリー"));
}

TEST_F(PowerDisplay, PicturesComeFromTheStore)
{
    tp.power.status = {1, 9, 95, 0, -1, -1};
    UpdatePowerDisplay(ctx, *frmMain, *frmIndicator);
    // Equal cache keys mean the control shares the stored picture's data rather than holding a
    // redrawn or scaled one. Mains selects entry 0, and the charging bit in 9 (8 + 1) selects
    // entry 8.
    EXPECT_EQ(frmIndicator->imgCommon[3]->picture().cacheKey(), frmMain->imgIndicator[0].cacheKey());
    EXPECT_EQ(frmIndicator->imgCommon[5]->picture().cacheKey(), frmMain->imgIndicator[8].cacheKey());
    EXPECT_EQ(frmIndicator->imgCommon[3]->size(), QSize(16, 16));
}

} // namespace
} // namespace nembra
