// Start-up as the program does it, printing the wall-clock time (ns since the epoch) at which the
// indicator is first painted. bench/run takes the time before it starts the process.
#include "core/AppContext.h"
#include "app/Startup.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class FirstPaint : public QObject {
public:
    long long at = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!at && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("frmIndicator"))
            at = NowNs();
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FirstPaint paint;
    app.installEventFilter(&paint);
    nembra::LinuxPlatform linux;
    nembra::AppContext ctx(linux.platform());
    nembra::Main(ctx);
    while (!paint.at)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%lld\n", paint.at);
    std::fflush(stdout);
    std::_Exit(0);
}
