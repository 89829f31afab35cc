/*
 * Checks the history tab against a history made up from the fixture's clock. The constructor feeds
 * samples into ctx.history before a test opens the tab; the graph then reads them, and the tests
 * probe it by pixel colour or by sampleAt. Opening tabHistory has to come first, since a hidden
 * graph is not fed. column turns hours into the x position that both kinds of probe use.
 */
#include "ShellFixture.h"
#include "shell/HistoryGraph.h"

#include <QImage>
#include <QPushButton>

namespace nembra::test {
namespace {

// Eight hours in view: two on battery, an hour with the program not running, five on mains.
class HistoryTabTest : public ShellFixture {
protected:
    HistoryTabTest()
    {
        ctx.history = std::make_unique<History>(tp.files, QStringLiteral("/home/user/.local/state/nembra"), [](const QString&) {});
        // One sample every 30 seconds; leaving out hour 2 makes the gap that the graph must treat
        // as absence. Hour 1 reads 90 - 20 = 70 percent on battery.
        for (int64_t t = start(); t <= now(); t += 30) {
            const int64_t hour = (t - start()) / 3600;
            if (hour == 2)
                continue;
            const bool mains = hour >= 3;
            ctx.history->offer(HistorySample{t, mains ? 40 + int(hour) * 10 : 90 - int(hour) * 20, mains ? 1 : 0,
                                             mains ? -1 : 11000, mains ? 800 : 1600});
        }
    }
    int64_t now() const { return tp.clock.now.toSecsSinceEpoch(); }
    // Follows the clock, so a test that advances it also moves the eight-hour window.
    int64_t start() const { return now() - 8 * 3600; }
    // The column of the graph at `hours` into the view.
    int column(double hours) const
    {
        const int w = frmMain->picHistory->width() - 2;
        // Skips one border pixel on the left: at a width of 402, 1.5 hours gives 1 + 75 = 76.
        return 1 + int(hours / 8 * w);
    }
    int countColour(const QImage& image, int x, const QColor& colour) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y) == colour;
        return n;
    }
};

TEST_F(HistoryTabTest, DrawsMainsShadedAndTheAbsenceHatched)
{
    frmMain->OpenOnTab(QStringLiteral("tabHistory"));
    HistoryGraph* graph = frmMain->picHistory;
    ASSERT_TRUE(graph->isVisible());
    const QImage image = graph->grab().toImage();
    const QColor mains(255, 232, 160);
    const QColor absent(200, 200, 200);
    EXPECT_GT(countColour(image, column(5.5), mains), 20);
    EXPECT_EQ(countColour(image, column(1.0), mains), 0);
    EXPECT_EQ(countColour(image, column(2.5), mains), 0);
    EXPECT_GT(countColour(image, column(2.5), absent), 3);
    EXPECT_EQ(countColour(image, column(1.0), absent), 0);
}

TEST_F(HistoryTabTest, TheReadingUnderThePointerIsTheOneAtItsTime)
{
    frmMain->OpenOnTab(QStringLiteral("tabHistory"));
    HistoryGraph* graph = frmMain->picHistory;
    const std::optional<HistorySample> battery = graph->sampleAt(column(1.5));
    ASSERT_TRUE(battery);
    EXPECT_NEAR(double(battery->time - start()) / 3600, 1.5, 0.05);
    EXPECT_EQ(battery->percent, 70);
    EXPECT_EQ(battery->mhz, 1600);
    EXPECT_EQ(battery->source, 0);
    EXPECT_FALSE(graph->sampleAt(column(2.5))); // the program was not running
    ASSERT_TRUE(graph->sampleAt(column(6.5)));
    EXPECT_EQ(graph->sampleAt(column(6.5))->source, 1);

    // The last hour: the same pixel is another time.
    frmMain->cmdHistoryHours[0]->click();
    EXPECT_EQ(graph->hours(), 1);
    // Still the column halfway across, which in a one-hour view lies 30 minutes back instead of
    // four hours.
    const std::optional<HistorySample> recent = graph->sampleAt(column(4.0));
    ASSERT_TRUE(recent);
    EXPECT_NEAR(double(now() - recent->time) / 60, 30, 1);
}

TEST_F(HistoryTabTest, ReadsTheHistoryOnlyWhileItsTabShows)
{
    frmMain->OpenOnTab(QStringLiteral("tabGeneric"));
    frmMain->historyChanged();
    EXPECT_FALSE(frmMain->picHistory->sampleAt(column(1.5))); // never fed while hidden
    frmMain->OpenOnTab(QStringLiteral("tabHistory"));
    EXPECT_TRUE(frmMain->picHistory->sampleAt(column(1.5)));
}

TEST_F(HistoryTabTest, RemainingTimeIsTheBatterysOwnOrTheEstimate)
{
    // Fifteen minutes on battery, a percent a minute, down to 65.
    for (int i = 1; i <= 30; ++i) {
        tp.clock.now = tp.clock.now.addSecs(30);
        // Integer division steps the charge every second sample: 79 at i = 1 and 65 at i = 30, so
        // at a percent a minute 65 minutes remain.
        ctx.history->offer(HistorySample{now(), 80 - (i + 1) / 2, 0, 10000, 1600});
    }
    frmMain->OpenOnTab(QStringLiteral("tabHistory"));
    EXPECT_EQ(frmMain->lblHistoryRemainTime->text(), QStringLiteral("約65分"));
    // A figure in seconds takes precedence over the estimate and loses the prefix that marks it as
    // approximate.
    frmMain->historyChanged(3600);
    EXPECT_EQ(frmMain->lblHistoryRemainTime->text(), QStringLiteral("60分"));
}

TEST_F(HistoryTabTest, OnMainsNothingIsEstimated)
{
    frmMain->OpenOnTab(QStringLiteral("tabHistory"));
    EXPECT_EQ(frmMain->lblHistoryRemainTime->text(), QStringLiteral("不明"));
}

} // namespace
} // namespace nembra::test
