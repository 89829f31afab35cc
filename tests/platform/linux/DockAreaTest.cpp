#include "platform/linux/DockArea.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

DockWindow Dock(QRect frame, std::array<uint32_t, 12> strut = {})
{
    DockWindow d;
    d.frame = frame;
    d.strut = strut;
    d.hasStrut = strut[0] || strut[1] || strut[2] || strut[3];
    return d;
}

// Two monitors side by side on one root: the primary 1280x800 on the left, a second 1024x800.
TEST(MonitorWorkArea, OnlyTheDocksOnTheMonitorCount)
{
    const QRect primary(0, 0, 1280, 800);
    const QRect second(1280, 0, 1024, 800);
    const QSize root(2304, 800);
    struct Case {
        const char* what;
        std::vector<DockWindow> docks;
        QRect free;
    };
    const Case cases[] = {
        {"no dock", {}, primary},
        {"bottom panel on the second monitor", {Dock({1280, 768, 1024, 32}, {0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 1280, 2303})}, primary},
        {"top panel on the second monitor", {Dock({1280, 0, 1024, 32}, {0, 0, 32, 0, 0, 0, 0, 0, 1280, 2303, 0, 0})}, primary},
        {"bottom panel on the primary", {Dock({0, 768, 1280, 32}, {0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 1279})}, {0, 0, 1280, 768}},
        {"top panel on the primary", {Dock({0, 0, 1280, 30}, {0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0})}, {0, 30, 1280, 770}},
        {"left panel on the primary", {Dock({0, 0, 40, 800}, {40, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0})}, {40, 0, 1240, 800}},
        {"a panel on each", {Dock({0, 768, 1280, 32}, {0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 1279}),
                             Dock({1280, 0, 1024, 24}, {0, 0, 24, 0, 0, 0, 0, 0, 1280, 2303, 0, 0})}, {0, 0, 1280, 768}},
        // A strut reaching past its panel's own height still takes its whole depth.
        {"strut deeper than the window", {Dock({0, 768, 1280, 32}, {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1279})}, {0, 0, 1280, 760}},
        // Panels that reserve nothing still stand on the edge.
        {"bottom panel without a strut", {Dock({0, 770, 1280, 30})}, {0, 0, 1280, 770}},
        {"short panel in the middle of the bottom", {Dock({500, 776, 200, 24})}, {0, 0, 1280, 776}},
        {"floating dock touching no edge", {Dock({500, 300, 200, 24})}, primary},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorWorkArea(primary, root, c.docks), c.free) << c.what;
    // The second monitor sees its own panel, and not the primary's.
    EXPECT_EQ(MonitorWorkArea(second, root, cases[1].docks), QRect(1280, 0, 1024, 768));
    EXPECT_EQ(MonitorWorkArea(second, root, cases[3].docks), second);
}

// Monitors of different heights: the root is as high as the taller one, and a panel on the lower
// monitor may measure its strut from the root's bottom, where it lies off its monitor.
TEST(MonitorWorkArea, APanelWhoseStrutMissesItsMonitorStillCounts)
{
    const QRect primary(0, 0, 1024, 600);
    const QSize root(2304, 1024);
    // trayer's strut says 32 rows up from the root's bottom edge (row 992), its window stands on
    // the primary's bottom edge at row 568.
    const std::vector<DockWindow> docks{Dock({0, 568, 1024, 32}, {0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 1023})};
    EXPECT_EQ(MonitorWorkArea(primary, root, docks), QRect(0, 0, 1024, 568));
    // The taller monitor beside it gets nothing from that strut: its range is the primary's.
    EXPECT_EQ(MonitorWorkArea(QRect(1024, 0, 1280, 1024), root, docks), QRect(1024, 0, 1280, 1024));
}

TEST(MonitorWorkArea, ADockCoveringTheMonitorLeavesNothing)
{
    const QRect primary(0, 0, 640, 480);
    EXPECT_TRUE(MonitorWorkArea(primary, {640, 480}, {Dock({0, 0, 640, 480}, {0, 0, 0, 480, 0, 0, 0, 0, 0, 0, 0, 639})}).isEmpty());
}

} // namespace
} // namespace nembra
