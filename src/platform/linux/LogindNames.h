#pragma once

#include <QString>

#include <cstdlib>

namespace nembra::logind {

inline const QString kService = QStringLiteral("org.freedesktop.login1");
inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Read at each request rather than once per process as the D-Bus library does, so a library
// loaded later, or a test's private bus, is found.
inline QString SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? QString::fromLocal8Bit(address) : QStringLiteral("unix:path=/run/dbus/system_bus_socket");
}

} // namespace nembra::logind
