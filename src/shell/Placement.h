#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class QWidget;

namespace nembra {

class AppContext;
class DesktopShell;
class FrmMain;

// Edge codes, for the taskbar's edge and for the sides of a corner.
namespace edge {
constexpr int16_t Bottom = 0;
constexpr int16_t Top = 1;
constexpr int16_t Right = 2;
constexpr int16_t Left = 3;
} // namespace edge

// The taskbar as the shell reports it, in pixels from the primary screen's top-left corner.
struct TaskbarRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const TaskbarRect&) const = default;
};

// The horizontal and vertical edge of each corner index (0 top left, 1 top right, 2 bottom left,
// 3 bottom right).
struct CornerEdges {
    int16_t horizontal;
    int16_t vertical;
};
CornerEdges EdgesOfCorner(int16_t index);

// The panels a desktop has, as the shell would report each: relative to the screen, reaching 2
// pixels past the screen on their outer sides. Each axis docks beside the panel on its own edges
// (left or right, top or bottom); `widest` is the one taskbar the shell would name. All zeros
// where there is none.
struct TaskbarStrips {
    TaskbarRect horizontal;
    TaskbarRect vertical;
    TaskbarRect widest;
};
// From the screen and the part of it the panels leave free, both in device pixels.
TaskbarStrips StripsOf(QRect screen, QRect available);

// The arithmetic, on a given screen and taskbar.
int16_t TaskbarEdgeOf(const TaskbarRect& r);
// The window's new top-left for the two edges; an edge code that names no side of its axis keeps
// that coordinate of the window. Without a taskbar (all zeros) a corner is flush with the screen.
QPoint CornerPosition(QSize screen, const TaskbarRect& taskbar, QRect window, int16_t horizontalEdge,
                      int16_t verticalEdge);
// The same with a taskbar for each axis.
QPoint CornerPosition(QSize screen, const TaskbarRect& horizontalTaskbar, const TaskbarRect& verticalTaskbar,
                      QRect window, int16_t horizontalEdge, int16_t verticalEdge);
// The corner index for a window's place, with its two edge codes.
int16_t NearestCornerOf(QSize screen, QRect window, int16_t& horizontalEdge, int16_t& verticalEdge);

// The same, on the primary screen as it is now, in device pixels: the thresholds and the 2-pixel
// overlap are pixels of the screen, whatever the scale factor.
int GetScreenWidth();
int GetScreenHeight();
// The strip the desktop's panel takes off the screen; all zeros when there is none.
TaskbarRect GetTaskbarRect();
int16_t GetTaskbarWidth();
int16_t GetTaskbarHeight();
int16_t GetTaskbarEdge();
void MoveToCorner(QWidget* window, int16_t horizontalEdge, int16_t verticalEdge);
// The same beside the panels as the desktop's window manager reports them, where it does.
void MoveToCorner(DesktopShell* desktop, QWidget* window, int16_t horizontalEdge, int16_t verticalEdge);
int16_t GetNearestCorner(QWidget* window, int16_t& horizontalEdge, int16_t& verticalEdge);

// The position command: docks the indicator at corner `index` and records the choice.
void mnuIndicatorPosList_Click(AppContext& ctx, FrmMain& frmMain, int16_t index);

} // namespace nembra
