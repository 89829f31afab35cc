#include "platform/linux/X11DesktopShell.h"

#include <QDBusConnection>
#include <QRect>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nembra {

namespace {

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool X11DesktopShell::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool X11DesktopShell::trayDrawsMenus()
{
    // The same question Qt asks when it picks its tray backend.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return false;
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

void X11DesktopShell::skipTaskbar(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->isWindow())
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE)
        return;

    // On a window not mapped yet the window manager reads the property when it maps it.
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        const auto* have = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(have, have + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        std::free(reply);
    }
    for (const xcb_atom_t a : wanted) {
        if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.data());

    // A mapped window's state belongs to the window manager: ask it.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1; // _NET_WM_STATE_ADD
        event.data.data32[1] = wanted[0];
        event.data.data32[2] = wanted[1];
        event.data.data32[3] = 1; // from an ordinary application
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

bool X11DesktopShell::workArea(QRect& area)
{
    // Qt's own available geometry is in its scaled coordinates, rounded: at twice the ratio a panel
    // 41 pixels wide comes back as 42.
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen)
        return false;
    const auto cardinals = [c, screen](const char* name, uint32_t count) {
        std::vector<uint32_t> values;
        const xcb_atom_t atom = Atom(c, name);
        if (atom == XCB_ATOM_NONE)
            return values;
        const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, screen->root, atom, XCB_ATOM_CARDINAL, 0, count);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            if (reply->format == 32) {
                const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
                values.assign(v, v + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        return values;
    };
    const std::vector<uint32_t> desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
    const uint32_t current = desktop.empty() ? 0 : desktop[0];
    const std::vector<uint32_t> areas = cardinals("_NET_WORKAREA", 4 * (current + 1));
    if (areas.size() < 4 * std::size_t(current + 1))
        return false;
    const uint32_t* a = &areas[4 * current];
    area = QRect(int(a[0]), int(a[1]), int(a[2]), int(a[3]));
    return !area.isEmpty();
}

} // namespace nembra
