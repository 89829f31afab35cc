/*
 * Works out a monitor's free area by measuring, for each edge, how deep the docks reach in from
 * it. Every dock on the monitor is measured by its reserved ranges, if it has them, and by its own
 * frame; the deepest value for each edge is then cut off the monitor.
 */
#include "platform/linux/DockArea.h"

#include <algorithm>

namespace nembra {

namespace {

// The order matches the first four strut values and indexes both arrays in MonitorWorkArea().
enum Side { Left, Right, Top, Bottom };

// What a rectangle on `monitor` takes off its side: the depth from that edge to its far side.
int Depth(const QRect& monitor, const QRect& taken, Side side)
{
    const QRect r = taken & monitor;
    if (r.isEmpty())
        return 0;
    switch (side) {
    // QRect's right() and bottom() lie inside the rectangle, hence the + 1: a strip over x 0 to 47
    // on a monitor starting at 0 takes 47 - 0 + 1 = 48.
    case Left: return r.right() - monitor.left() + 1;
    case Right: return monitor.right() - r.left() + 1;
    case Top: return r.bottom() - monitor.top() + 1;
    case Bottom: return monitor.bottom() - r.top() + 1;
    }
    return 0;
}

// A strip's side is the monitor edge it stands on, along its longer extent; a rectangle touching
// no edge (a floating panel) reserves nothing.
bool SideOfFrame(const QRect& monitor, const QRect& frame, Side& side)
{
    const QRect r = frame & monitor;
    if (r.isEmpty())
        return false;
    if (r.width() >= r.height()) {
        if (r.bottom() >= monitor.bottom())
            side = Bottom;
        else if (r.top() <= monitor.top())
            side = Top;
        else
            return false;
    } else {
        if (r.left() <= monitor.left())
            side = Left;
        else if (r.right() >= monitor.right())
            side = Right;
        else
            return false;
    }
    return true;
}

// Both ends are included, so 0 to 1919 is 1920 long. An end before its start gives 0, an empty
// rectangle that reserves nothing.
int Extent(uint32_t start, uint32_t end)
{
    return end >= start ? int(end - start) + 1 : 0;
}

} // namespace

QRect MonitorWorkArea(QRect monitor, QSize root, const std::vector<DockWindow>& docks)
{
    int taken[4] = {0, 0, 0, 0};
    for (const DockWindow& dock : docks) {
        if (!dock.frame.intersects(monitor))
            continue;
        if (dock.hasStrut) {
            const auto& s = dock.strut;
            // Struts count from the root's edges: a bottom strut of 40 on a root 1080 high starts
            // at y 1040.
            const QRect reserved[4] = {
                QRect(0, int(s[4]), int(s[0]), Extent(s[4], s[5])),
                QRect(root.width() - int(s[1]), int(s[6]), int(s[1]), Extent(s[6], s[7])),
                QRect(int(s[8]), 0, Extent(s[8], s[9]), int(s[2])),
                QRect(int(s[10]), root.height() - int(s[3]), Extent(s[10], s[11]), int(s[3])),
            };
            for (int side = Left; side <= Bottom; ++side)
                taken[side] = std::max(taken[side], Depth(monitor, reserved[side], Side(side)));
        }
        Side side = Bottom;
        if (SideOfFrame(monitor, dock.frame, side))
            taken[side] = std::max(taken[side], Depth(monitor, dock.frame, side));
    }
    QRect free = monitor.adjusted(taken[Left], taken[Top], -taken[Right], -taken[Bottom]);
    // Docks that cover the whole monitor leave a null rectangle.
    return free.isValid() ? free : QRect();
}

} // namespace nembra
