#include "ShellFixture.h"
#include "shell/Placement.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace nembra {
namespace {

TEST(TaskbarEdge, ByTheRectangle)
{
    struct Case {
        TaskbarRect r;
        int16_t edge;
    };
    const Case cases[] = {
        {{-2, 570, 1026, 602}, edge::Bottom},
        {{-2, -2, 60, 602}, edge::Left},
        {{-2, -2, 1026, 30}, edge::Top},
        {{-2, -2, 600, 30}, edge::Top},        // right exactly 600 counts as top first
        {{-2, -2, 598, 30}, edge::Left},       // a narrow screen's top taskbar
        {{-2, 350, 1026, 382}, edge::Right},   // a low screen's bottom taskbar
        {{964, -2, 1026, 602}, edge::Right},
        {{0, 0, 0, 0}, edge::Left},            // the query failed
        {{0, 400, 1024, 432}, edge::Bottom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskbarEdgeOf(c.r), c.edge) << c.r.left << ',' << c.r.top << ',' << c.r.right << ',' << c.r.bottom;
}

TEST(CornerPosition, EveryCornerBesideEveryTaskbar)
{
    const QSize screen(1024, 600);
    const QRect indicator(123, 45, 333, 22);
    struct Case {
        const char* what;
        TaskbarRect taskbar;
        int16_t corner;
        QPoint at;
    };
    const Case cases[] = {
        {"bottom taskbar, bottom right", {-2, 570, 1026, 602}, 3, {691, 548}},
        {"bottom taskbar, top left", {-2, 570, 1026, 602}, 0, {0, 0}},
        {"bottom taskbar, bottom left", {-2, 570, 1026, 602}, 2, {0, 548}},
        {"bottom taskbar, top right", {-2, 570, 1026, 602}, 1, {691, 0}},
        {"left taskbar, top left", {-2, -2, 60, 602}, 0, {60, 0}},
        {"left taskbar, bottom right", {-2, -2, 60, 602}, 3, {691, 578}},
        {"top taskbar, top right", {-2, -2, 1026, 30}, 1, {691, 30}},
        {"top taskbar, bottom left", {-2, -2, 1026, 30}, 2, {0, 578}},
        {"right taskbar, top right", {964, -2, 1026, 602}, 1, {691 - 62 + 2, 0}},
        {"narrow top taskbar counts as left", {-2, -2, 598, 30}, 0, {600 - 2, 0}},
        // Read as a right taskbar as wide as the screen, the corner would lie off the screen's
        // left end: the strip stays on the screen.
        {"low bottom taskbar counts as right", {-2, 350, 1026, 382}, 3, {0, 578}},
        // Without a panel the corner is the screen's own, not 2 pixels past it.
        {"no taskbar, top left", {0, 0, 0, 0}, 0, {0, 0}},
        {"no taskbar, bottom left", {0, 0, 0, 0}, 2, {0, 578}},
        {"no taskbar, bottom right", {0, 0, 0, 0}, 3, {691, 578}},
    };
    for (const Case& c : cases) {
        const CornerEdges e = EdgesOfCorner(c.corner);
        EXPECT_EQ(CornerPosition(screen, c.taskbar, indicator, e.horizontal, e.vertical), c.at) << c.what;
    }
    // A screen narrower than the strip (640 pixels at twice the scale, a 666-pixel strip): the
    // left end with the grip and the menu button stays on the screen in every corner.
    const QRect wide(0, 0, 666, 44);
    for (const int16_t corner : {0, 1, 2, 3}) {
        const CornerEdges e = EdgesOfCorner(corner);
        EXPECT_EQ(CornerPosition(QSize(640, 480), TaskbarRect{}, wide, e.horizontal, e.vertical).x(), 0) << corner;
    }
    EXPECT_EQ(CornerPosition(QSize(640, 480), TaskbarRect{-2, 446, 642, 482}, wide, edge::Right, edge::Bottom),
              QPoint(0, 480 - 44 - 36 + 2));
    // An edge code that is no side of its axis leaves that coordinate alone.
    EXPECT_EQ(CornerPosition(screen, {}, indicator, 7, edge::Top), QPoint(123, 0));
    EXPECT_EQ(CornerPosition(screen, {}, indicator, edge::Right, edge::Left), QPoint(691, 45));
}

TEST(TaskbarStrips, AsTheShellReportsThem)
{
    const QRect screen(0, 0, 1024, 600);
    struct Case {
        const char* what;
        QRect available;
        TaskbarRect horizontal;
        TaskbarRect vertical;
        TaskbarRect widest;
    };
    const TaskbarRect none{};
    const Case cases[] = {
        {"no panel", screen, none, none, none},
        {"bottom 32", {0, 0, 1024, 568}, none, {-2, 568, 1026, 602}, {-2, 568, 1026, 602}},
        {"top 30", {0, 30, 1024, 570}, none, {-2, -2, 1026, 30}, {-2, -2, 1026, 30}},
        {"left 60", {60, 0, 964, 600}, {-2, -2, 60, 602}, none, {-2, -2, 60, 602}},
        {"right 60", {0, 0, 964, 600}, {964, -2, 1026, 602}, none, {964, -2, 1026, 602}},
        // Two panels: each axis keeps its own; the shell's one taskbar is the one with more room.
        {"bottom 32 and left 40", {40, 0, 984, 568}, {-2, -2, 40, 602}, {-2, 568, 1026, 602}, {-2, 568, 1026, 602}},
        {"top 24 and right 100", {0, 24, 924, 576}, {924, -2, 1026, 602}, {-2, -2, 1026, 24}, {924, -2, 1026, 602}},
        // Panels on both sides of one axis: the wider one.
        {"top 24 and bottom 32", {0, 24, 1024, 544}, none, {-2, 568, 1026, 602}, {-2, 568, 1026, 602}},
    };
    for (const Case& c : cases) {
        const TaskbarStrips s = StripsOf(screen, c.available);
        EXPECT_EQ(s.horizontal, c.horizontal) << c.what;
        EXPECT_EQ(s.vertical, c.vertical) << c.what;
        EXPECT_EQ(s.widest, c.widest) << c.what;
    }
    // A screen away from the origin: the rectangle is the screen's own.
    EXPECT_EQ(StripsOf({1024, 0, 800, 600}, {1024, 0, 800, 568}).vertical, (TaskbarRect{-2, 568, 802, 602}));
}

TEST(CornerPosition, EachAxisBesideThePanelOnItsOwnEdge)
{
    const QSize screen(1024, 600);
    const QRect indicator(0, 0, 333, 22);
    const TaskbarStrips s = StripsOf({0, 0, 1024, 600}, {40, 0, 984, 568});
    struct Case {
        int16_t corner;
        QPoint at;
    };
    // Bottom panel 32 high, left panel 40 wide: the strip meets both panels' edges.
    const Case cases[] = {{0, {40, 0}}, {1, {691, 0}}, {2, {40, 546}}, {3, {691, 546}}};
    for (const Case& c : cases) {
        const CornerEdges e = EdgesOfCorner(c.corner);
        EXPECT_EQ(CornerPosition(screen, s.horizontal, s.vertical, indicator, e.horizontal, e.vertical), c.at) << c.corner;
    }
}

TEST(NearestCorner, QuadrantOfTheWindowCentre)
{
    const QSize screen(1024, 600);
    struct Case {
        QPoint topLeft;
        int16_t corner;
        int16_t h;
        int16_t v;
    };
    // A 334 x 22 window has its centre 167 and 11 in.
    const Case cases[] = {
        {{0, 0}, 0, edge::Left, edge::Top},
        {{800, 10}, 1, edge::Right, edge::Top},
        {{10, 500}, 2, edge::Left, edge::Bottom},
        {{690, 578}, 3, edge::Right, edge::Bottom},
        {{512 - 167, 400}, 2, edge::Left, edge::Bottom},   // exactly on the vertical middle line
        {{513 - 167, 400}, 3, edge::Right, edge::Bottom},
        {{700, 300 - 11}, 1, edge::Right, edge::Top},      // exactly on the horizontal middle line
        {{700, 301 - 11}, 3, edge::Right, edge::Bottom},
        {{-200, -15}, 0, edge::Left, edge::Top},
    };
    for (const Case& c : cases) {
        int16_t h = -1;
        int16_t v = -1;
        EXPECT_EQ(NearestCornerOf(screen, QRect(c.topLeft, QSize(334, 22)), h, v), c.corner) << c.topLeft.x() << ',' << c.topLeft.y();
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(v, c.v);
    }
    // Halves round to even: a 333-wide window at 346 has its centre at 512.5, which is 512.
    int16_t h = -1;
    int16_t v = -1;
    EXPECT_EQ(NearestCornerOf(screen, QRect(346, 0, 333, 22), h, v), 0);
    EXPECT_EQ(NearestCornerOf(screen, QRect(347, 0, 333, 22), h, v), 1);
}

class PositionCommandTest : public test::ShellFixture {};

TEST_F(PositionCommandTest, DocksChecksAndStores)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(GetTaskbarRect(), TaskbarRect{}); // the offscreen screen has no panel
    ctx.env.ShowLongRunInfo = true;
    indicator->show();
    newLog();
    struct Case {
        int16_t index;
        QPoint at;
    };
    const Case cases[] = {
        {3, {screen.width() - 333, screen.height() - 22}},
        {1, {screen.width() - 333, 0}},
        {2, {0, screen.height() - 22}},
        {0, {0, 0}},
    };
    for (const Case& c : cases) {
        mnuIndicatorPosList_Click(ctx, *frmMain, c.index);
        EXPECT_EQ(indicator->pos(), c.at + screen.topLeft()) << c.index;
        EXPECT_EQ(ctx.env.Position, c.index);
        for (int16_t i = 0; i < 4; ++i)
            EXPECT_EQ(frmMain->mnuIndicatorPosList[std::size_t(i)]->isChecked(), i == c.index);
        EXPECT_EQ(newLog(), QStringList{QStringLiteral("User\tfrmMain: (mnuIndicatorPosList_Click) Index: ") + QString::number(c.index)});
    }
}

TEST_F(PositionCommandTest, OutOfRangeIndexMovesNothingAndUnchecksAll)
{
    indicator->show();
    mnuIndicatorPosList_Click(ctx, *frmMain, 1);
    const QPoint before = indicator->pos();
    mnuIndicatorPosList_Click(ctx, *frmMain, 7);
    EXPECT_EQ(indicator->pos(), before);
    EXPECT_EQ(ctx.env.Position, 1);
    for (QAction* item : frmMain->mnuIndicatorPosList)
        EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuIndicatorPosList_Click) Index: 7"));
}

// A panel that comes or goes while the program runs: the strip docks again at its stored corner,
// and not while it is being dragged or when no corner is stored.
TEST_F(PositionCommandTest, DocksAgainWhenThePanelsChange)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    indicator->show();
    mnuIndicatorPosList_Click(ctx, *frmMain, 3);
    const int h = indicator->height();
    ASSERT_EQ(indicator->y(), screen.bottom() + 1 - h);
    ASSERT_TRUE(desktop.workAreaChanged);

    // A bottom panel 32 pixels high appears: the strip stands on it (2 pixels of overlap with the
    // reported rectangle, which reaches past the screen).
    desktop.freeArea = screen.adjusted(0, 0, 0, -32);
    desktop.workAreaChanged();
    desktop.workAreaChanged(); // several reports of one change dock once
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->y() == screen.bottom() + 1 - 32 - h; }, 3000)) << indicator->y();

    // It goes again.
    desktop.freeArea = screen;
    desktop.workAreaChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->y() == screen.bottom() + 1 - h; }, 3000)) << indicator->y();

    // A stored position that is no corner keeps the strip where the user left it.
    ctx.env.Position = 7;
    indicator->move(100, 100);
    desktop.freeArea = screen.adjusted(0, 0, 0, -32);
    desktop.workAreaChanged();
    QTest::qWait(500);
    EXPECT_EQ(indicator->pos(), QPoint(100, 100));
}

} // namespace
} // namespace nembra
