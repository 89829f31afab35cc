#include "platform/linux/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace nembra {

namespace {

// Whether Qt opens an X display itself: xcb chosen, or nothing chosen outside a Wayland session.
bool UsesX(const QString& qpaPlatform, const QString& waylandDisplay)
{
    const QString first = qpaPlatform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
    if (!first.isEmpty())
        return first == QLatin1String("xcb");
    return waylandDisplay.isEmpty();
}

QString NotSet()
{
    return QStringLiteral("no display could be opened: DISPLAY is not set; set DISPLAY to the X server of the "
                          "desktop session (for example DISPLAY=:0)");
}

QString NoAnswer(const QString& display)
{
    return QStringLiteral("no display could be opened: the X server DISPLAY=%1 does not answer or refuses the "
                          "connection; set DISPLAY (and XAUTHORITY) to those of the desktop session")
        .arg(display);
}

// A connection, or null when the server cannot be reached.
xcb_connection_t* Connect(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

QString Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

} // namespace

DisplayCheck::DisplayCheck(const QString& platformArgument, const QString& displayArgument)
{
    const QString platform = platformArgument.isEmpty() ? Env("QT_QPA_PLATFORM") : platformArgument;
    const QString display = displayArgument.isEmpty() ? Env("DISPLAY") : displayArgument;
    if (!UsesX(platform, Env("WAYLAND_DISPLAY")))
        return;
    if (display.isEmpty()) {
        problem_ = NotSet();
        return;
    }
    connection_ = Connect(display);
    if (!connection_)
        problem_ = NoAnswer(display);
}

DisplayCheck::~DisplayCheck()
{
    if (connection_)
        xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

} // namespace nembra
