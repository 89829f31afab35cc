/*
 * Sorts tray activations into single, double and right clicks with two single-shot timers of equal
 * length. While single_ runs, a first click is held back; while doubleReported_ runs, a
 * double-click has just been posted from two plain activations.
 */
#include "shell/TrayClicks.h"

#include "shell/TrayIcon.h"

namespace nembra {

TrayClicks::TrayClicks(int doubleClickInterval, QObject* parent) : QObject(parent)
{
    single_.setSingleShot(true);
    single_.setInterval(doubleClickInterval);
    // Emitted directly, since a timer's timeout already runs outside the tray's handler.
    connect(&single_, &QTimer::timeout, this, [this] { Q_EMIT message(traymsg::LeftButtonUp); });
    doubleReported_.setSingleShot(true);
    doubleReported_.setInterval(doubleClickInterval);
}

void TrayClicks::post(int msg)
{
    QMetaObject::invokeMethod(this, [this, msg] { Q_EMIT message(msg); }, Qt::QueuedConnection);
}

void TrayClicks::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (single_.isActive()) {
            single_.stop();
            doubleReported_.start();
            post(traymsg::LeftButtonDoubleClick);
        } else {
            single_.start();
        }
        break;
    case QSystemTrayIcon::DoubleClick:
        single_.stop();
        // Two Triggers have already posted this double-click, so its second report is swallowed
        // once.
        if (doubleReported_.isActive()) {
            doubleReported_.stop();
            break;
        }
        post(traymsg::LeftButtonDoubleClick);
        break;
    case QSystemTrayIcon::Context:
        // The menu replaces a click still waiting; both at once would stack two menus.
        single_.stop();
        post(traymsg::RightButtonUp);
        break;
    default: break;
    }
}

} // namespace nembra
