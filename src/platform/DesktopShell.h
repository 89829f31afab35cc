#pragma once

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
    // The part of the desktop the panels leave free, in device pixels of the whole desktop, as the
    // window manager reports it; false where it reports none.
    virtual bool workArea(QRect& area) = 0;
};

} // namespace nembra
