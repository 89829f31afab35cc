/*
 * Tries the X display before Qt does, by opening and at once closing a connection of its own. The
 * overload without arguments only collects the environment and hands it to the other, which
 * decides from its parameters alone whether X would be used and words the message.
 */
#include "platform/linux/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace nembra {

QString DisplayProblem(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay)
{
    // Only the first platform of the list counts, without its options: "wayland;xcb" gives
    // "wayland" and ends the check.
    const QString first = qpaPlatform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
    if (!first.isEmpty() && first != QLatin1String("xcb"))
        return {};
    if (first.isEmpty() && !waylandDisplay.isEmpty())
        return {};
    if (display.isEmpty())
        return QStringLiteral("no display could be opened: DISPLAY is not set; set DISPLAY to the X server of the "
                              "desktop session (for example DISPLAY=:0)");
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect does not return null on failure but an object in an error state, which must be
    // disconnected too.
    const int failure = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (failure == 0)
        return {};
    return QStringLiteral("no display could be opened: the X server DISPLAY=%1 does not answer or refuses the "
                          "connection; set DISPLAY (and XAUTHORITY) to those of the desktop session")
        .arg(display);
}

QString DisplayProblem()
{
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? QString::fromLocal8Bit(value) : QString();
    };
    return DisplayProblem(env("QT_QPA_PLATFORM"), env("DISPLAY"), env("WAYLAND_DISPLAY"));
}

} // namespace nembra
