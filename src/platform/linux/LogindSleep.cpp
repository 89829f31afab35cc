/*
 * Asks logind on the system bus whether sleep is possible, and to suspend or hibernate. Each
 * public call goes through OnOwnThread, which opens a private bus connection on a new thread, runs
 * the work there and blocks the caller until that thread has ended. SetSystemPowerState subscribes
 * to PrepareForSleep before Request, then runs a local event loop on that thread until ResumeWatch
 * sees the resume or a timer ends the wait. Results are 1 for yes and 0 for no, refusal or
 * failure.
 */
#include "platform/linux/LogindSleep.h"

#include "platform/linux/LogindNames.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace nembra {

namespace {

using logind::kManager;
using logind::kPath;
using logind::kService;
using logind::SystemBusAddress;

// Runs f with a connection of its own on a fresh thread and waits for it: the connection and
// whatever waits on it never touch the caller's thread or its event loop.
template <typename F>
int32_t OnOwnThread(const QString& address, F f)
{
    // Stays 0 when there is no connection, so callers read a missing bus as a refusal.
    int32_t result = 0;
    std::thread worker([&] {
        // Qt shares connections by name, so a number of its own keeps two overlapping calls from
        // getting, and closing, the same one.
        static QAtomicInteger<int> serial;
        const QString name = QStringLiteral("nembra-logind-%1").arg(serial.fetchAndAddRelaxed(1));
        QDBusConnection bus = QDBusConnection::connectToBus(address.isEmpty() ? SystemBusAddress() : address, name);
        if (bus.isConnected())
            result = f(bus);
        else
            std::fprintf(stderr, "nembra: no system bus: %s\n", qPrintable(bus.lastError().message()));
        QDBusConnection::disconnectFromBus(name);
    });
    worker.join();
    return result;
}

bool Request(QDBusConnection& bus, bool suspend)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager,
                                                       suspend ? QStringLiteral("Suspend") : QStringLiteral("Hibernate"));
    call << false; // not interactive: no authorization dialog from inside a suspend request
    const QDBusMessage reply = bus.call(call, QDBus::Block);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "nembra: %s refused: %s\n", qPrintable(call.member()), qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

} // namespace

// Ends the wait when logind says the machine is back.
class ResumeWatch : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    // Tells a resume from a timeout, since both end the loop by quit().
    bool resumed = false;
public Q_SLOTS:
    void prepareForSleep(bool starting)
    {
        if (!starting) {
            resumed = true;
            loop.quit();
        }
    }
};

LogindSleep::LogindSleep(QString busAddress, std::chrono::milliseconds resumeBound)
    : address_(std::move(busAddress)), bound_(resumeBound)
{
}

// Only asks logind and changes nothing. An error or an empty reply gives 0.
int32_t LogindSleep::AdjustShutdownPrivilege(SleepState state)
{
    return OnOwnThread(address_, [&](QDBusConnection& bus) -> int32_t {
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            kService, kPath, kManager, state == SleepState::Standby ? QStringLiteral("CanSuspend") : QStringLiteral("CanHibernate")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        const QString answer = reply.arguments().constFirst().toString();
        return answer == QLatin1String("yes") || answer == QLatin1String("challenge") ? 1 : 0;
    });
}

int32_t LogindSleep::requestSleep(bool suspend)
{
    return OnOwnThread(address_, [&](QDBusConnection& bus) -> int32_t { return Request(bus, suspend) ? 1 : 0; });
}

int32_t LogindSleep::SetSystemPowerState(bool suspend, bool /*force*/)
{
    return OnOwnThread(address_, [&](QDBusConnection& bus) -> int32_t {
        // Made on the worker thread, so the slot runs in the loop below and not in the caller's.
        ResumeWatch watch;
        // Listening before asking, so a quick resume is not missed.
        bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), &watch, SLOT(prepareForSleep(bool)));
        if (!Request(bus, suspend))
            return 0;
        // The timer quits the loop without setting `resumed`, so running out of time gives 0.
        QTimer::singleShot(bound_, &watch.loop, &QEventLoop::quit);
        // A quit() before exec() has no effect: a resume already noted must skip the loop or it
        // would wait out the whole bound.
        if (!watch.resumed)
            watch.loop.exec();
        return watch.resumed ? 1 : 0;
    });
}

} // namespace nembra

#include "LogindSleep.moc"
