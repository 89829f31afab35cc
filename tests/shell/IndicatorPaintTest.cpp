#include "ShellFixture.h"
#include "shell/FigureLabel.h"
#include "shell/ImageControl.h"

#include <QBackingStore>
#include <QPainter>
#include <QWindow>

#include <functional>

namespace nembra {
namespace {

using test::ShellFixture;

// Counts the window's trips through the widget repaint machinery.
class RepaintCounter : public QObject {
public:
    int requests = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++requests;
        return false;
    }
};

class IndicatorPaintTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ctx.env.ShowLongRunInfo = true;
        indicator->show();
        for (int i = 0; i < 100 && !(indicator->windowHandle() && indicator->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(indicator->windowHandle()->isExposed());
        DrawGradation(ctx, *indicator, ctx.GradStartColor[2], ctx.GradEndColor[2]);
        settle();
        indicator->installEventFilter(&counter);
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // What the window's surface holds now.
    QImage surface() const
    {
        const auto* image = dynamic_cast<QImage*>(indicator->backingStore()->paintDevice());
        return image ? image->copy() : QImage();
    }
    // What a full repaint of the strip draws.
    QImage fullPaint() const { return indicator->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static QImage piece(const QImage& image, const QRect& r) { return image.copy(r).convertToFormat(QImage::Format_RGB32); }

    RepaintCounter counter;
};

// A change reaches the surface at once, drawn as a full repaint would draw it, without a round
// through the repaint machinery.
TEST_F(IndicatorPaintTest, ChangedPartsGoStraightOntoTheSurface)
{
    struct Case {
        const char* name;
        std::function<void(FrmIndicator&, FrmMain&)> change;
        std::function<QRect(FrmIndicator&)> area;
    };
    const Case cases[] = {
        {"processor figure", [](FrmIndicator& s, FrmMain&) { s.lblCPUInfo->setText(u"600MHz"); },
         [](FrmIndicator& s) { return s.lblCPUInfo->geometry(); }},
        {"remaining time", [](FrmIndicator& s, FrmMain&) { s.lblBatteryLife->setText(u"123"); },
         [](FrmIndicator& s) { return s.lblBatteryLife->geometry(); }},
        {"charge", [](FrmIndicator& s, FrmMain&) { s.lblBatteryPercentage->setText(u"不明"); },
         [](FrmIndicator& s) { return s.lblBatteryPercentage->geometry(); }},
        {"load picture",
         [](FrmIndicator& s, FrmMain& m) { s.imgCommon[1]->setPicture(m.imgIndicator[17], QSize(16, 16), 17); },
         [](FrmIndicator& s) { return s.imgCommon[1]->geometry(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect area = c.area(*indicator);
        const QImage before = piece(surface(), area);
        counter.requests = 0;
        c.change(*indicator, *frmMain);
        const QImage after = piece(surface(), area);
        settle();
        EXPECT_EQ(counter.requests, 0);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, piece(fullPaint(), area));
    }
}

TEST_F(IndicatorPaintTest, ABatchShowsItsChangesTogetherWhenItCloses)
{
    const QRect label = indicator->lblCPUInfo->geometry();
    const QRect picture = indicator->imgCommon[1]->geometry();
    const QImage before = surface();
    {
        const FrmIndicator::PaintBatch together(*indicator);
        indicator->lblCPUInfo->setText(u"300MHz");
        indicator->imgCommon[1]->setPicture(frmMain->imgIndicator[16], QSize(16, 16), 16);
        EXPECT_EQ(surface(), before);
    }
    const QImage after = surface();
    const QImage full = fullPaint();
    EXPECT_EQ(piece(after, label), piece(full, label));
    EXPECT_EQ(piece(after, picture), piece(full, picture));
    EXPECT_NE(piece(after, label), piece(before, label));
    EXPECT_NE(piece(after, picture), piece(before, picture));
}

TEST_F(IndicatorPaintTest, HiddenFigureLeavesTheSurfaceAlone)
{
    ctx.env.ShowLongRunInfo = false;
    indicator->IndicatorInit();
    settle();
    const QImage before = surface();
    indicator->lblCPUInfo->setText(u"450MHz/1.2V");
    EXPECT_EQ(surface(), before);
    // Shown again, it has the text it was given.
    ctx.env.ShowLongRunInfo = true;
    indicator->IndicatorInit();
    settle();
    const QRect area = indicator->lblCPUInfo->geometry();
    EXPECT_EQ(piece(surface(), area), piece(fullPaint(), area));
    EXPECT_EQ(indicator->lblCPUInfo->text(), QStringLiteral("450MHz/1.2V"));
}

// Without a surface to draw on, a change waits for the next regular paint.
TEST_F(IndicatorPaintTest, ChangeWhileHiddenShowsWhenShownAgain)
{
    indicator->hide();
    indicator->lblBatteryLife->setText(u"77");
    indicator->show();
    settle();
    const QRect area = indicator->lblBatteryLife->geometry();
    EXPECT_EQ(piece(surface(), area), piece(fullPaint(), area));
    QImage blank(area.size(), QImage::Format_RGB32);
    QPainter(&blank).drawImage(QRect(QPoint(), area.size()), indicator->background(), area);
    EXPECT_NE(piece(surface(), area), blank);
}

// A new band redraws the figures over it, from the changed surface.
TEST_F(IndicatorPaintTest, NewBandRedrawsTheFiguresOverIt)
{
    indicator->lblBatteryLife->setText(u"90");
    const QRect area = indicator->lblBatteryLife->geometry();
    const QImage first = piece(surface(), area);
    DrawGradation(ctx, *indicator, ctx.GradStartColor[4], ctx.GradEndColor[4]);
    settle();
    const QImage second = piece(surface(), area);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, piece(fullPaint(), area));
    EXPECT_EQ(second.pixel(0, 0), indicator->background().pixel(area.topLeft()));
}

} // namespace
} // namespace nembra

namespace nembra {
namespace {

// At twice the pixel ratio each of the 22 rows is two device rows, both of its colour: no row is
// split between two colours or left to the one below.
TEST(GradationRows, CoverWholeDeviceRowsAtEveryRatio)
{
    const GradColor start{212, 216, 255};
    const GradColor end{112, 148, 180};
    for (const int ratio : {1, 2, 3}) {
        SCOPED_TRACE(ratio);
        QImage surface(QSize(10, 22) * ratio, QImage::Format_RGB32);
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::black);
        PaintGradationRows(surface, 10, 22, start, end);
        for (int row = 0; row < 22; ++row) {
            // Level 1 steps by 5, 3 and 3 per row.
            const QColor expected(212 - row * 5, 216 - row * 3, 255 - row * 3);
            for (int sub = 0; sub < ratio; ++sub) {
                const int y = row * ratio + sub;
                EXPECT_EQ(QColor(surface.pixel(0, y)), expected) << "device row " << y;
                EXPECT_EQ(QColor(surface.pixel(10 * ratio - 1, y)), expected) << "device row " << y;
            }
        }
    }
}

} // namespace
} // namespace nembra
