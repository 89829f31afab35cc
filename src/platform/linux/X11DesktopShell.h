#pragma once

#include "platform/DesktopShell.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace nembra {

// The notification area as Qt finds it (a StatusNotifierItem host on the session bus, else an
// XEmbed tray), the task list through the window manager's EWMH state, and the panels through
// the dock windows on the root.
class X11DesktopShell : public DesktopShell {
public:
    X11DesktopShell();
    ~X11DesktopShell() override;
    bool trayAvailable() override;
    bool trayDrawsMenus() override;
    void skipTaskbar(QWidget* window) override;
    bool workArea(const QRect& monitor, QRect& area) override;
    void watchWorkArea(std::function<void()> changed) override;
    void keepFixedSize(QWidget* window) override;
    bool placedAt(QWidget* window, QPoint& at) override;
    void moveTo(QWidget* window, const QPoint& at) override;

private:
    class Watch;
    void internAtoms(xcb_connection_t* c);
    bool isLayoutAtom(uint32_t atom) const;
    bool isStrutAtom(uint32_t atom) const;
    bool isDock(uint32_t window) const;

    struct Atoms {
        bool known = false;
        uint32_t workArea = 0, clientList = 0, strut = 0, strutPartial = 0, windowType = 0, dock = 0;
    } atoms_;
    uint32_t root_ = 0;
    std::vector<uint32_t> docks_;
    std::function<void()> changed_;
    std::unique_ptr<Watch> watch_;
};

} // namespace nembra
