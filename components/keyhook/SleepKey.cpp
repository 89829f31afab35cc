/*
 * Carries a sleep key through two D-Bus calls to logind without blocking the caller: whether the
 * sleep is possible, then the sleep itself. press() sends the first; advance(), called repeatedly,
 * picks up the reply and either ends or sends the second. call_ is the busy state, held from
 * sending until its reply is handled, while stage_ and standby_ say what that reply answers.
 */
#include "SleepKey.h"

#include "platform/linux/LogindNames.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cstdio>

namespace keyhook {

using nembra::logind::kManager;
using nembra::logind::kPath;
using nembra::logind::kService;
using nembra::logind::SystemBusAddress;

SleepKey::SleepKey(std::chrono::milliseconds callBound) : bound_(callBound)
{
    // Qt keeps connections by name, so each object takes its own number; with a shared name, one
    // destructor would close another's connection.
    static QAtomicInteger<int> serial;
    connection_ = QStringLiteral("keyhook-logind-%1").arg(serial.fetchAndAddRelaxed(1));
}

SleepKey::~SleepKey()
{
    // A reply still to come is dropped with the call; the connection goes without waiting for it.
    call_.reset();
    QDBusConnection::disconnectFromBus(connection_);
}

void SleepKey::press(bool standby)
{
    if (call_) {
        std::fprintf(stderr, "keyhook: logind has not answered the last sleep key yet; this press is dropped\n");
        return;
    }
    standby_ = standby;
    stage_ = Stage::Asking;
    send(standby ? QStringLiteral("CanSuspend") : QStringLiteral("CanHibernate"), false);
}

void SleepKey::send(const QString& member, bool withFlag)
{
    // For the second call this returns the connection already open under the name.
    QDBusConnection bus = QDBusConnection::connectToBus(SystemBusAddress(), connection_);
    if (!bus.isConnected()) {
        std::fprintf(stderr, "keyhook: no system bus: %s\n", qPrintable(bus.lastError().message()));
        // Dropping the failed connection lets the next press connect afresh; call_ stays empty, so
        // that press is accepted.
        QDBusConnection::disconnectFromBus(connection_);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManager, member);
    if (withFlag)
        message << false; // not interactive: no authorization dialog from inside a key press
    // Returns at once; if the bound passes without an answer, the call finishes with an error
    // reply.
    call_ = bus.asyncCall(message, int(bound_.count()));
}

void SleepKey::finish(const char* what)
{
    std::fprintf(stderr, "keyhook: %s\n", what);
    call_.reset();
}

void SleepKey::advance()
{
    if (!call_ || !call_->isFinished())
        return;
    const QDBusMessage reply = call_->reply();
    const char* const sleep = standby_ ? "standby" : "hibernation";
    const QByteArray member = (stage_ == Stage::Asking ? (standby_ ? "CanSuspend" : "CanHibernate")
                                                       : (standby_ ? "Suspend" : "Hibernate"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const bool timedOut = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
        const QByteArray text = member + (timedOut ? QByteArray(" timed out; no ") + sleep
                                                   : QByteArray(" refused: ") + reply.errorMessage().toUtf8());
        finish(text.constData());
        return;
    }
    // Any reply to the second call that is not an error means the request was accepted, which ends
    // the sequence.
    if (stage_ == Stage::Requesting) {
        call_.reset();
        return;
    }
    const QString answer = reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    // "challenge" goes on as well; if logind then refuses the request, the error branch above
    // reports it. An empty reply counts as not allowed.
    if (answer != QLatin1String("yes") && answer != QLatin1String("challenge")) {
        finish(standby_ ? "the system does not allow standby" : "the system does not allow hibernation");
        return;
    }
    // Cleared before sending, because send() can return without setting call_, and the old answer
    // would then be taken for the reply to the second call.
    call_.reset();
    stage_ = Stage::Requesting;
    send(standby_ ? QStringLiteral("Suspend") : QStringLiteral("Hibernate"), true);
}

} // namespace keyhook
