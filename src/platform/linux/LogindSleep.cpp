#include "platform/linux/LogindSleep.h"

#include "platform/linux/LogindNames.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace nembra {

namespace {

using logind::kManager;
using logind::kPath;
using logind::kService;
using logind::SystemBusAddress;

// An authorization dialog waits on the user, not on logind: it gets the user's time.
constexpr std::chrono::minutes kInteractiveBound(2);

// Runs f with a connection of its own on a fresh thread.
template <typename F>
void RunOnBus(const QString& address, F f)
{
    static QAtomicInteger<int> serial;
    const QString name = QStringLiteral("nembra-logind-%1").arg(serial.fetchAndAddRelaxed(1));
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address.isEmpty() ? SystemBusAddress() : address, name);
        if (bus.isConnected())
            f(bus);
        else
            std::fprintf(stderr, "nembra: no system bus: %s\n", qPrintable(bus.lastError().message()));
    }
    QDBusConnection::disconnectFromBus(name);
}

// Runs f on a thread of its own and waits for it. On the GUI thread the wait turns the event
// loop (timers, repaints, signals; no user input), so the indicator ticks while logind thinks.
template <typename F>
int32_t OnOwnThread(const QString& address, F f)
{
    struct Shared {
        std::mutex lock;
        bool done = false;
        int32_t result = 0;
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop* loop = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();
    QEventLoop local;
    if (guiThread)
        loop = &local;
    std::thread worker([address, f, shared, loop]() mutable {
        int32_t result = 0;
        RunOnBus(address, [&](QDBusConnection& bus) { result = f(bus); });
        {
            // Posted under the lock: the waiter cannot see `done` and drop its loop before.
            const std::lock_guard<std::mutex> hold(shared->lock);
            shared->result = result;
            shared->done = true;
            if (loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    });
    if (loop) {
        // The program's own thread: an exit during the wait does not wait on the call.
        worker.detach();
        for (;;) {
            {
                const std::lock_guard<std::mutex> hold(shared->lock);
                if (shared->done)
                    break;
            }
            loop->exec(QEventLoop::ExcludeUserInputEvents);
        }
    } else {
        // Another thread (the keyboard-hook library's) waits for all of it, so nothing of this
        // code still runs once the caller may unload it.
        worker.join();
    }
    const std::lock_guard<std::mutex> hold(shared->lock);
    return shared->result;
}

QString RequestName(PowerAction action)
{
    switch (action) {
    case PowerAction::Standby: return QStringLiteral("Suspend");
    case PowerAction::Hibernate: return QStringLiteral("Hibernate");
    case PowerAction::PowerOff: return QStringLiteral("PowerOff");
    }
    return {};
}

ActionOutcome Request(QDBusConnection& bus, PowerAction action, bool interactive, std::chrono::milliseconds bound)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, RequestName(action));
    call << interactive;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(bound.count()));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "nembra: %s refused: %s\n", qPrintable(call.member()), qPrintable(reply.errorMessage()));
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ? ActionOutcome::NoAnswer
                                                                                         : ActionOutcome::Refused;
    }
    return reply.type() == QDBusMessage::ReplyMessage ? ActionOutcome::Accepted : ActionOutcome::NoAnswer;
}

QString Ask(QDBusConnection& bus, const QString& member, std::chrono::milliseconds bound)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(kService, kPath, kManager, member), QDBus::Block,
                                        int(bound.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "nembra: %s: %s\n", qPrintable(member), qPrintable(reply.errorMessage()));
        return {};
    }
    return reply.arguments().constFirst().toString();
}

PowerAction ActionOf(bool suspend)
{
    return suspend ? PowerAction::Standby : PowerAction::Hibernate;
}

} // namespace

// Ends the wait when logind says the machine is back.
class ResumeWatch : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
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

LogindSleep::LogindSleep(QString busAddress, std::chrono::milliseconds resumeBound, std::chrono::milliseconds callBound)
    : address_(std::move(busAddress)), bound_(resumeBound), callBound_(callBound)
{
}

int32_t LogindSleep::AdjustShutdownPrivilege(SleepState state)
{
    const QString answer = [&] {
        QString out;
        OnOwnThread(address_, [&out, state, bound = callBound_](QDBusConnection& bus) -> int32_t {
            out = Ask(bus, state == SleepState::Standby ? QStringLiteral("CanSuspend") : QStringLiteral("CanHibernate"), bound);
            return 0;
        });
        return out;
    }();
    challenged_[int(state)] = answer == QLatin1String("challenge");
    return answer == QLatin1String("yes") || answer == QLatin1String("challenge") ? 1 : 0;
}

int32_t LogindSleep::requestSleep(bool suspend)
{
    const bool interactive = challenged_[suspend ? 0 : 1];
    const auto bound = interactive ? std::chrono::milliseconds(kInteractiveBound) : callBound_;
    return OnOwnThread(address_, [suspend, interactive, bound](QDBusConnection& bus) -> int32_t {
        return Request(bus, ActionOf(suspend), interactive, bound) == ActionOutcome::Accepted ? 1 : 0;
    });
}

int32_t LogindSleep::SetSystemPowerState(bool suspend, bool /*force*/)
{
    const bool interactive = challenged_[suspend ? 0 : 1];
    const auto bound = interactive ? std::chrono::milliseconds(kInteractiveBound) : callBound_;
    return OnOwnThread(address_, [suspend, interactive, bound, resumeBound = bound_](QDBusConnection& bus) -> int32_t {
        ResumeWatch watch;
        // Listening before asking, so a quick resume is not missed.
        bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), &watch, SLOT(prepareForSleep(bool)));
        if (Request(bus, ActionOf(suspend), interactive, bound) != ActionOutcome::Accepted)
            return 0;
        QTimer::singleShot(resumeBound, &watch.loop, &QEventLoop::quit);
        if (!watch.resumed)
            watch.loop.exec();
        return watch.resumed ? 1 : 0;
    });
}

bool LogindSleep::offers(PowerAction action)
{
    static const QString kAsk[] = {QStringLiteral("CanSuspend"), QStringLiteral("CanHibernate"), QStringLiteral("CanPowerOff")};
    return OnOwnThread(address_, [member = kAsk[int(action)], bound = callBound_](QDBusConnection& bus) -> int32_t {
               return Ask(bus, member, bound) == QLatin1String("yes") ? 1 : 0;
           })
        == 1;
}

void LogindSleep::request(PowerAction action, std::function<void(ActionOutcome)> done)
{
    QCoreApplication* app = QCoreApplication::instance();
    std::thread([address = address_, action, bound = callBound_, done = std::move(done), app] {
        ActionOutcome outcome = ActionOutcome::NoAnswer;
        RunOnBus(address, [&](QDBusConnection& bus) { outcome = Request(bus, action, false, bound); });
        if (app)
            QMetaObject::invokeMethod(app, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
        else
            done(outcome);
    }).detach();
}

} // namespace nembra

#include "LogindSleep.moc"
