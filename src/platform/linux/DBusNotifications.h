#pragma once

#include "platform/Notifications.h"

#include <QHash>
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace nembra {

// org.freedesktop.Notifications on the session bus (or the bus at `busAddress`).
class DBusNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit DBusNotifications(QString busAddress = {}, QObject* parent = nullptr);
    ~DBusNotifications() override;

    bool notify(const DesktopNotice& notice) override;

private:
    bool serviceThere();
    QDBusConnection bus();

    QString busAddress_;
    QString connection_;
    bool own_ = false;
    QHash<QString, uint> shown_;   // kind -> the id the service gave its notification
    QHash<QString, int> pending_;  // kind -> calls not yet answered
    QHash<QString, DesktopNotice> queued_; // kind -> the latest notice asked for while one was pending
};

} // namespace nembra
