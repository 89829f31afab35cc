#pragma once

#include "platform/DesktopShell.h"

namespace nembra {

// The notification area as Qt finds it (a StatusNotifierItem host on the session bus, else an
// XEmbed tray), and the task list through the window manager's EWMH state.
class X11DesktopShell : public DesktopShell {
public:
    bool trayAvailable() override;
    bool trayDrawsMenus() override;
    void skipTaskbar(QWidget* window) override;
    bool workArea(QRect& area) override;
};

} // namespace nembra
