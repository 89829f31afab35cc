#include "shell/Placement.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nembra {

namespace {

QRect PrimaryGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QPoint PrimaryOrigin()
{
    return PrimaryGeometry().topLeft();
}

// The window in screen pixels, relative to the primary screen.
QRect WindowRect(const QWidget* window)
{
    return QRect(window->pos() - PrimaryOrigin(), window->frameSize());
}

} // namespace

CornerEdges EdgesOfCorner(int16_t index)
{
    switch (index) {
    case 0: return {edge::Left, edge::Top};
    case 1: return {edge::Right, edge::Top};
    case 2: return {edge::Left, edge::Bottom};
    default: return {edge::Right, edge::Bottom};
    }
}

int16_t TaskbarEdgeOf(const TaskbarRect& r)
{
    if (r.top <= 0 && r.left <= 0 && r.right >= 600)
        return edge::Top;
    if (r.top <= 0 && r.left <= 0 && r.right <= 600)
        return edge::Left;
    if (r.left > 0 || r.right < 600 || r.top < 400)
        return edge::Right;
    return edge::Bottom;
}

QPoint CornerPosition(QSize screen, const TaskbarRect& taskbar, QRect window, int16_t horizontalEdge,
                      int16_t verticalEdge)
{
    const int16_t taskbarEdge = TaskbarEdgeOf(taskbar);
    const int taskbarWidth = int16_t(taskbar.right - taskbar.left);
    const int taskbarHeight = int16_t(taskbar.bottom - taskbar.top);
    QPoint at = window.topLeft();
    if (horizontalEdge == edge::Right) {
        at.setX(screen.width() - window.width());
        if (taskbarEdge == edge::Right)
            at.rx() += -taskbarWidth + 2;
    } else if (horizontalEdge == edge::Left) {
        at.setX(0);
        if (taskbarEdge == edge::Left)
            at.rx() += taskbarWidth - 2;
    }
    if (verticalEdge == edge::Top) {
        at.setY(0);
        if (taskbarEdge == edge::Top)
            at.ry() += taskbarHeight - 2;
    } else if (verticalEdge == edge::Bottom) {
        at.setY(screen.height() - window.height());
        if (taskbarEdge == edge::Bottom)
            at.ry() += -taskbarHeight + 2;
    }
    return at;
}

int16_t NearestCornerOf(QSize screen, QRect window, int16_t& horizontalEdge, int16_t& verticalEdge)
{
    const int cx = int(RoundHalfEven(screen.width() / 2.0));
    const int cy = int(RoundHalfEven(screen.height() / 2.0));
    const int wx = int16_t(RoundHalfEven(window.left() + window.width() / 2.0));
    const int wy = int16_t(RoundHalfEven(window.top() + window.height() / 2.0));
    horizontalEdge = cx - wx < 0 ? edge::Right : edge::Left;
    verticalEdge = cy - wy >= 0 ? edge::Top : edge::Bottom;
    if (verticalEdge == edge::Top)
        return horizontalEdge == edge::Left ? 0 : 1;
    return horizontalEdge == edge::Left ? 2 : 3;
}

int GetScreenWidth()
{
    return PrimaryGeometry().width();
}

int GetScreenHeight()
{
    return PrimaryGeometry().height();
}

TaskbarRect GetTaskbarRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect all = screen->geometry();
    const QRect free = screen->availableGeometry();
    if (free == all || free.isEmpty())
        return {};
    // Relative to the screen, with right and bottom one past the strip, as the shell reports them.
    const int w = all.width();
    const int h = all.height();
    const int leftStrip = free.left() - all.left();
    const int topStrip = free.top() - all.top();
    const int rightStrip = all.right() - free.right();
    const int bottomStrip = all.bottom() - free.bottom();
    // A desktop may have several panels; the program knows one taskbar, so take the widest strip.
    struct Strip {
        int area;
        TaskbarRect rect;
    };
    const Strip strips[] = {
        {bottomStrip * w, {0, h - bottomStrip, w, h}},
        {topStrip * w, {0, 0, w, topStrip}},
        {leftStrip * h, {0, 0, leftStrip, h}},
        {rightStrip * h, {w - rightStrip, 0, w, h}},
    };
    const Strip* best = nullptr;
    for (const Strip& s : strips) {
        if (s.area > 0 && (!best || s.area > best->area))
            best = &s;
    }
    return best ? best->rect : TaskbarRect{};
}

int16_t GetTaskbarWidth()
{
    const TaskbarRect r = GetTaskbarRect();
    return int16_t(r.right - r.left);
}

int16_t GetTaskbarHeight()
{
    const TaskbarRect r = GetTaskbarRect();
    return int16_t(r.bottom - r.top);
}

int16_t GetTaskbarEdge()
{
    return TaskbarEdgeOf(GetTaskbarRect());
}

void MoveToCorner(QWidget* window, int16_t horizontalEdge, int16_t verticalEdge)
{
    if (!window)
        return;
    const QRect screen = PrimaryGeometry();
    const QPoint at = CornerPosition(screen.size(), GetTaskbarRect(), WindowRect(window), horizontalEdge, verticalEdge);
    window->move(at + screen.topLeft());
}

int16_t GetNearestCorner(QWidget* window, int16_t& horizontalEdge, int16_t& verticalEdge)
{
    return NearestCornerOf(PrimaryGeometry().size(), WindowRect(window), horizontalEdge, verticalEdge);
}

void mnuIndicatorPosList_Click(AppContext& ctx, FrmMain& frmMain, int16_t index)
{
    if (index >= 0 && index <= 3) {
        const CornerEdges edges = EdgesOfCorner(index);
        MoveToCorner(ctx.forms.frmIndicator.data(), edges.horizontal, edges.vertical);
    }
    for (int16_t i = 0; i < int16_t(frmMain.mnuIndicatorPosList.size()); ++i) {
        if (i == index) {
            ctx.env.Position = i;
            frmMain.mnuIndicatorPosList[std::size_t(i)]->setChecked(true);
        } else {
            frmMain.mnuIndicatorPosList[std::size_t(i)]->setChecked(false);
        }
    }
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmMain"), QStringLiteral("mnuIndicatorPosList_Click"),
             QStringLiteral("Index: ") + QString::number(index));
}

} // namespace nembra
