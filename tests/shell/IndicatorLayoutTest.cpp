/*
 * Checks where the indicator strip puts its parts, what it paints and how its size follows
 * settings, text and fonts. Layout comes from Form_Load, IndicatorInit, show or a menu command,
 * and the tests then compare pixel geometry with fixed numbers. Painting has two stages:
 * DrawGradation fills the persistent background, and the frame and labels appear over it when the
 * widget is grabbed. The last two fixtures cover lblCPUInfo, whose width feeds into the strip's
 * width and from there into the tool buttons and the docked position.
 */
#include "ShellFixture.h"
#include "shell/ImageControl.h"
#include "power/TickText.h"
#include "shell/MenuCommands.h"
#include "shell/Placement.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace nembra {
namespace {

using test::ShellFixture;

class IndicatorLayoutTest : public ShellFixture {};

struct Placed {
    int left;
    int top;
};

TEST_F(IndicatorLayoutTest, PlacesEveryElementByTheGapTable)
{
    struct Case {
        bool longRun;
        int width;
        Placed common[9]; // element 7 only counts with the LongRun information
        Placed cpuInfo;
        Placed tools[3];
    };
    // Without the LongRun information element 8 and the tools move left by 76 pixels, the same
    // amount by which the strip shrinks from 333 to 257. A left of -1 marks what that layout hides
    // and the test skips.
    const Case cases[] = {
        {true, 333,
         {{4, 3}, {9, 3}, {28, 7}, {90, 3}, {131, 6}, {141, 3}, {186, 6}, {198, 3}, {274, 3}},
         {202, 4},
         {{277, 3}, {294, 3}, {311, 3}}},
        {false, 257,
         {{4, 3}, {9, 3}, {28, 7}, {90, 3}, {131, 6}, {141, 3}, {186, 6}, {-1, -1}, {198, 3}},
         {-1, -1},
         {{201, 3}, {218, 3}, {235, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longRun ? "with LongRun information" : "without");
        ctx.env.ShowLongRunInfo = c.longRun;
        indicator->Form_Load();
        indicator->IndicatorInit();
        EXPECT_EQ(indicator->size(), QSize(c.width, 22));
        for (int i = 0; i < 9; ++i) {
            if (c.common[i].left < 0)
                continue;
            EXPECT_EQ(indicator->imgCommon[std::size_t(i)]->pos(), QPoint(c.common[i].left, c.common[i].top)) << i;
            EXPECT_EQ(indicator->homeLeftCommon[std::size_t(i)], c.common[i].left) << i;
        }
        EXPECT_EQ(indicator->lblBatteryPercentage->pos(), QPoint(108, 4));
        EXPECT_EQ(indicator->lblBatteryLife->pos(), QPoint(159, 4));
        EXPECT_EQ(indicator->imgCommon[7]->isVisibleTo(indicator.get()), c.longRun);
        EXPECT_EQ(indicator->lblCPUInfo->isVisibleTo(indicator.get()), c.longRun);
        if (c.longRun) {
            EXPECT_EQ(indicator->lblCPUInfo->pos(), QPoint(c.cpuInfo.left, c.cpuInfo.top));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(indicator->imgToolBar[std::size_t(i)]->pos(), QPoint(c.tools[i].left, c.tools[i].top)) << i;
            EXPECT_EQ(indicator->homeLeftToolBar[std::size_t(i)], c.tools[i].left) << i;
        }
        // The frame follows the window's size.
        EXPECT_EQ(indicator->shpBorder[0], QRect(0, 0, c.width, 22));
        // The inner rectangle is one pixel in on each side, so 333 by 22 leaves 331 by 20. QLine
        // takes end points, hence 332 as the last column.
        EXPECT_EQ(indicator->shpBorder[1], QRect(1, 1, c.width - 2, 20));
        EXPECT_EQ(indicator->linBorder[0], QLine(0, 0, c.width - 1, 0));
        EXPECT_EQ(indicator->linBorder[1], QLine(0, 0, 0, 21));
        EXPECT_EQ(indicator->linBorder[2], QLine(1, 1, c.width - 2, 1));
        EXPECT_EQ(indicator->linBorder[3], QLine(1, 1, 1, 20));
    }
}

TEST_F(IndicatorLayoutTest, LoadLogsAndAddsTheIconOnce)
{
    ctx.poll.LastGradLevel = 3;
    indicator->show();
    // Showing again must not load again: the log below holds a single Load and FormInit.
    indicator->show();
    EXPECT_TRUE(indicator->isLoaded());
    EXPECT_EQ(ctx.poll.LastGradLevel, -1);
    EXPECT_EQ(newLog(), (QStringList{
                            QStringLiteral("Application\tfrmIndicator: (Load) Operation started."),
                            QStringLiteral("Application\tfrmIndicator: (FormInit) Operation started."),
                            QStringLiteral("Application\tfrmIndicator: (FormInit) Operation completed."),
                            QStringLiteral("Application\tfrmIndicator: (Load) Operation completed."),
                        }));
    // The layout runs before the window is visible, so the icon comes up whatever ShowTrayIcon says.
    EXPECT_TRUE(frmMain->trayState.exists);
    EXPECT_EQ(frmMain->trayState.pictureIndex, 14);
    EXPECT_EQ(frmMain->trayState.tip, QStringLiteral("Nembra 2"));
}

TEST_F(IndicatorLayoutTest, HiddenLayoutGoesToTheOriginAndAVisibleOneStays)
{
    indicator->move(300, 200);
    indicator->Form_Load();
    // A layout done while hidden discards the earlier move to (300, 200).
    EXPECT_EQ(indicator->pos(), QPoint(0, 0));

    indicator->show();
    indicator->move(691, 548);
    ctx.env.ShowLongRunInfo = true;
    indicator->IndicatorInit();
    // IndicatorInit on a visible window changes the width and keeps the place it was moved to.
    EXPECT_EQ(indicator->pos(), QPoint(691, 548));
    EXPECT_EQ(indicator->width(), 333);
}

TEST_F(IndicatorLayoutTest, TogglingTheLongRunInformationKeepsLeftAndTop)
{
    ctx.env.ShowLongRunInfo = false;
    frmMain->mnuShowLongRunInfo->setChecked(false);
    indicator->show();
    indicator->move(767, 548);
    newLog();
    mnuShowLongRunInfo_Click(ctx, *frmMain);
    EXPECT_TRUE(ctx.env.ShowLongRunInfo);
    EXPECT_TRUE(frmMain->mnuShowLongRunInfo->isChecked());
    // Growth goes to the right: the left edge stays at 767 while the right one moves from 1024 to
    // 1100.
    EXPECT_EQ(indicator->geometry(), QRect(767, 548, 333, 22));
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuShowLongRunInfo_Click) , -> Checked; True"));

    mnuShowLongRunInfo_Click(ctx, *frmMain);
    EXPECT_EQ(indicator->geometry(), QRect(767, 548, 257, 22));
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuShowLongRunInfo_Click) , -> Checked; False"));
}

// The battery figures keep their size; the processor figure grows for a four-digit clock (below).
TEST_F(IndicatorLayoutTest, LabelsKeepTheirSizeWhateverTheText)
{
    indicator->show();
    const QSize before[] = {indicator->lblBatteryPercentage->size(), indicator->lblBatteryLife->size(),
                            indicator->lblCPUInfo->size()};
    indicator->lblBatteryPercentage->setText(QStringLiteral("100"));
    indicator->lblBatteryLife->setText(QStringLiteral("1234:56"));
    // Delivers posted layout and resize events first, so a late size change would show up in the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(indicator->lblBatteryPercentage->size(), before[0]);
    EXPECT_EQ(indicator->lblBatteryLife->size(), before[1]);
    EXPECT_EQ(before[0], QSize(21, 13));
    EXPECT_EQ(before[2], QSize(69, 13));
}

TEST_F(IndicatorLayoutTest, MissingLabelFontsGetAStandInThatFits)
{
    // The substitution can be observed only where Tahoma is absent, and the expected family must
    // be installed for the check to mean something.
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")) || !QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Condensed")))
        GTEST_SKIP() << "needs a system without Tahoma and with DejaVu Sans Condensed";
    QWidget* label = indicator->lblCPUInfo;
    QFont f = label->font();
    f.setFamily(QStringLiteral("Tahoma")); // as the poll loop does
    label->setFont(f);
    // The name the program asked for stays, so asking again changes nothing.
    EXPECT_EQ(label->font().family(), QStringLiteral("Tahoma"));
    // QFont keeps the requested name, while QFontInfo reports the font matched for drawing; the
    // two must differ here.
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("600MHz/1.1V")), label->width());
}

// Reads back the rows DrawGradation put on the persistent background.
TEST_F(IndicatorLayoutTest, GradationRowsForEachLevel)
{
    struct Case {
        int level;
        QRgb top;
        QRgb bottomVisible; // row 21
    };
    // Each row down subtracts a whole-number step per channel from the start colour. For level 1
    // the steps are 5, 3 and 3, so row 21 is (212 - 105, 216 - 63, 255 - 63) = (107, 153, 192).
    const Case cases[] = {
        {0, qRgb(232, 232, 232), qRgb(232 - 21 * 5, 232 - 21 * 5, 232 - 21 * 4)},
        {1, qRgb(212, 216, 255), qRgb(107, 216 - 21 * 3, 255 - 21 * 3)},
        {5, qRgb(255, 240, 180), qRgb(255 - 21 * 3, 240 - 21 * 4, 180 - 21 * 2)},
    };
    indicator->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        DrawGradation(ctx, *indicator, ctx.GradStartColor[std::size_t(c.level)], ctx.GradEndColor[std::size_t(c.level)]);
        const QImage& bg = indicator->background();
        // Away from the frame, which is painted over the gradation on screen only.
        EXPECT_EQ(bg.pixel(100, 0), c.top);
        EXPECT_EQ(bg.pixel(100, 21), c.bottomVisible);
        EXPECT_EQ(bg.pixel(0, 10), bg.pixel(indicator->width() - 1, 10));
    }
}

TEST_F(IndicatorLayoutTest, FrameIsPaintedOverTheGradation)
{
    indicator->show();
    // Level 1 again, so the table above applies: row 2 inside the frame is (202, 210, 249).
    DrawGradation(ctx, *indicator, ctx.GradStartColor[1], ctx.GradEndColor[1]);
    const QImage shot = indicator->grab().toImage();
    const QPalette& pal = indicator->palette();
    const int w = indicator->width();
    EXPECT_EQ(shot.pixel(5, 0), pal.color(QPalette::Midlight).rgb());
    EXPECT_EQ(shot.pixel(0, 5), pal.color(QPalette::Midlight).rgb());
    // The top right corner pixel belongs to both the top and the right line; the Shadow side has
    // to win there.
    EXPECT_EQ(shot.pixel(w - 1, 0), pal.color(QPalette::Shadow).rgb());
    EXPECT_EQ(shot.pixel(5, 21), pal.color(QPalette::Shadow).rgb());
    EXPECT_EQ(shot.pixel(5, 1), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(shot.pixel(w - 2, 5), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(shot.pixel(5, 20), pal.color(QPalette::Dark).rgb());
    // Inside the frame the gradation shows, also around the transparent pictures.
    EXPECT_EQ(shot.pixel(2, 2), qRgb(212 - 2 * 5, 216 - 2 * 3, 255 - 2 * 3));
}

// The figures paint their own piece of the gradation; a new band must show under them too.
TEST_F(IndicatorLayoutTest, LabelsShowTheBandUnderThem)
{
    indicator->show();
    // Short text leaves the label's left edge free of glyphs, so the pixels compared there are
    // pure background.
    indicator->lblBatteryLife->setText(QStringLiteral("90"));
    // Two bands in turn: a label that kept its first piece of background would fail in the second
    // round.
    for (const int level : {1, 4}) {
        DrawGradation(ctx, *indicator, ctx.GradStartColor[std::size_t(level)], ctx.GradEndColor[std::size_t(level)]);
        const QImage shot = indicator->grab().toImage();
        const QPoint corner = indicator->lblBatteryLife->geometry().topLeft(); // left of the right-aligned text
        EXPECT_EQ(shot.pixel(corner), indicator->background().pixel(corner)) << level;
        // Twelve rows further down the colour differs, which catches a label that paints its slice
        // from the wrong offset.
        EXPECT_EQ(shot.pixel(corner + QPoint(0, 12)), indicator->background().pixel(corner + QPoint(0, 12))) << level;
    }
}

TEST_F(IndicatorLayoutTest, CrispAtTwiceThePixelRatio)
{
    indicator->show();
    DrawGradation(ctx, *indicator, ctx.GradStartColor[1], ctx.GradEndColor[1]);
    const QPixmap pixmap = indicator->imgToolBar[2]->grab();
    // A widget grab carries the screen's ratio; the picture store has double-size artwork for 2.
    QPixmap big(QSize(32, 32));
    // 32 device pixels at ratio 2 are 16 logical ones, so the 16 by 16 rectangle below fills the
    // pixmap and asks the icon for its double-size render.
    big.setDevicePixelRatio(2);
    big.fill(Qt::transparent);
    QPainter p(&big);
    indicator->imgToolBar[2]->picture().paint(&p, QRect(0, 0, 16, 16));
    p.end();
    const QImage sharp = big.toImage();
    const QImage reference = QImage(QStringLiteral(":/close@2x.png")).convertToFormat(sharp.format());
    EXPECT_EQ(sharp.size(), reference.size());
    // Counting gives one failure with a total in place of up to 1024 separate ones.
    int differing = 0;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x)
            differing += sharp.pixel(x, y) != reference.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(pixmap.size(), QSize(16, 16) * pixmap.devicePixelRatio());
}

} // namespace
} // namespace nembra

namespace nembra {
namespace {

class FourDigitClockTest : public test::ShellFixture {};

// Real cpufreq machines run at four-digit clocks: the figure must not lose its first digit.
TEST_F(FourDigitClockTest, LabelAndStripGrowToFitAndStayDocked)
{
    ctx.env.ShowLongRunInfo = true;
    // The lower right corner; the strip must keep its right edge there while its width changes.
    ctx.env.Position = 3;
    indicator->show();
    SetFontName(indicator->lblCPUInfo, u"Tahoma");
    mnuIndicatorPosList_Click(ctx, *frmMain, 3);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char16_t* text;
        bool grows;
    };
    // Neighbouring rows need different widths for the lastWidth check to hold. Ending on a short
    // clock after a long one shows that the label shrinks back to 69.
    const Case cases[] = {{u"600MHz/1.4V", false}, {u"3400MHz/0.0V", true}, {u"12345MHz/1.2V", true}, {u"800MHz/0.9V", false}};
    int lastWidth = 0;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        indicator->lblCPUInfo->setText(text);
        const int needed = QFontMetrics(indicator->lblCPUInfo->font()).horizontalAdvance(text);
        const int label = indicator->lblCPUInfo->width();
        EXPECT_GE(label, needed);
        EXPECT_EQ(label > 69, c.grows);
        // Three digits keep the designed 333 pixels; the tool buttons move with the right edge.
        EXPECT_EQ(indicator->width(), 333 + label - 69);
        // The last button is 16 wide with 6 pixels after it: 311 + 16 + 6 = 333 in the designed
        // layout.
        EXPECT_EQ(indicator->imgToolBar[2]->x() + 16 + 6, indicator->width());
        // QRect::right() is the last column inside the rectangle, so the edge just past it needs
        // the + 1.
        EXPECT_EQ(indicator->x() + indicator->width(), screen.right() + 1);
        EXPECT_NE(indicator->width(), lastWidth);
        lastWidth = indicator->width();
    }
}

TEST_F(FourDigitClockTest, HiddenStripGrowsInItsCornerToo)
{
    ctx.env.ShowLongRunInfo = true;
    ctx.env.Position = 1;
    indicator->show();
    mnuIndicatorPosList_Click(ctx, *frmMain, 1);
    indicator->hide();
    // Changing the text while hidden still resizes the strip, and it must stay in its upper right
    // corner instead of going to the origin like a hidden layout run from Form_Load.
    indicator->lblCPUInfo->setText(u"3400MHz/0.0V");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_GT(indicator->width(), 333);
    // At a width of 344 on a screen 800 wide starting at 0, the left edge comes to 456.
    EXPECT_EQ(indicator->pos(), QPoint(screen.right() + 1 - indicator->width(), screen.top()));
}

} // namespace
} // namespace nembra

namespace nembra {
namespace {

class FourDigitFontTest : public test::ShellFixture {};

// The tick writes the text in the designed font and switches to Tahoma after: a width grown for
// the first font goes back when the second one fits.
TEST_F(FourDigitFontTest, WidthFollowsTheFontSetAfterTheText)
{
    ctx.env.ShowLongRunInfo = true;
    indicator->show();
    QFont wide = indicator->lblCPUInfo->font();
    wide.setPixelSize(30);
    indicator->lblCPUInfo->setFont(wide);
    indicator->lblCPUInfo->setText(u"600MHz/1.4V");
    // Fatal, because the return to 333 proves nothing unless the strip grew first.
    ASSERT_GT(indicator->width(), 333);
    QFont narrow = wide;
    narrow.setPixelSize(6);
    // Only the font changes here, so setFont itself has to trigger the new measurement. The
    // 6-pixel text needs less than 69, and the label stops at that designed width.
    indicator->lblCPUInfo->setFont(narrow);
    EXPECT_EQ(indicator->lblCPUInfo->width(), 69);
    EXPECT_EQ(indicator->width(), 333);
}

} // namespace
} // namespace nembra
