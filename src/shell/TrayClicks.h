#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

namespace nembra {

// Turns the tray's activations into the icon's mouse messages (514, 515, 517). Each message goes
// out after the tray's own handler has returned: a command may remove the icon, and with it the
// object whose handler would still be running. A single click waits for the double-click interval,
// and a second click within it makes the two a double-click, as the system's own icons behave;
// XEmbed trays report a double-click themselves, StatusNotifierItem hosts send two activations.
class TrayClicks : public QObject {
    Q_OBJECT
public:
    explicit TrayClicks(int doubleClickInterval, QObject* parent = nullptr);

    void activated(QSystemTrayIcon::ActivationReason reason);
    bool singleClickPending() const { return single_.isActive(); }

Q_SIGNALS:
    void message(int message);

private:
    void post(int message);

    QTimer single_;
    // An XEmbed tray follows the second click with its own double-click report: one is enough.
    QTimer doubleReported_;
};

} // namespace nembra
