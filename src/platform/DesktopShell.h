#pragma once

#include <functional>

class QPoint;
class QRect;
class QWidget;

namespace nembra {

// What the desktop around the program offers: its notification area and its task list.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // A notification area the icon can live in.
    virtual bool trayAvailable() = 0;
    // The notification area draws an item's menu itself (a StatusNotifierItem host) instead of
    // reporting the right click.
    virtual bool trayDrawsMenus() = 0;
    // Keeps a top-level window out of the task list and the pager; called whenever it is shown.
    virtual void skipTaskbar(QWidget* window) = 0;
    // The part of `monitor` the panels standing on it leave free, both in device pixels of the
    // whole desktop; false where the desktop cannot say.
    virtual bool workArea(const QRect& monitor, QRect& area) = 0;
    // `changed` runs whenever a panel appears, goes, moves or changes what it reserves; it may
    // run several times for one change.
    virtual void watchWorkArea(std::function<void()> changed) = 0;
    // A window of one fixed size: the window manager is offered no resize step for it, which
    // would round its size at a fractional scale.
    virtual void keepFixedSize(QWidget* window) = 0;
    // The window's top-left as the window manager placed it, in device pixels; false where it
    // cannot be asked.
    virtual bool placedAt(QWidget* window, QPoint& at) = 0;
    // Asks the window manager to put the window's top-left at `at` (device pixels), as a pager
    // would, for window managers that keep an ordinary move away from the screen edges.
    virtual void moveTo(QWidget* window, const QPoint& at) = 0;
};

} // namespace nembra
