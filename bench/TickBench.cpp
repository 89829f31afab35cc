// Poll ticks of the real program code: the real platform layer with the power reader on a fixture
// folder, the companion library's processor model, the real forms offscreen.
// Usage: bench_tick <power_supply folder> <ticks> steady|change|record
// record: every tick also takes a history reading (the program takes one every 120 ticks).
#include "core/AppContext.h"
#include "app/Startup.h"
#include "platform/Clock.h"
#include "platform/LongRunLibrary.h"
#include "platform/linux/LinuxPlatform.h"
#include "power/PollLoop.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class SteppedClock : public nembra::Clock {
public:
    QDateTime now = QDateTime::currentDateTime();
    QDateTime localNow() const override { return now; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <power_supply folder> <ticks> steady|change|record\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nembra::LinuxPlatform linux({argv[1]});
    // Recording: the clock moves 30 s a tick, so every tick takes its reading through the real path.
    SteppedClock clock;
    nembra::Platform platform = linux.platform();
    if (std::strcmp(argv[3], "record") == 0)
        platform.clock = &clock;
    nembra::AppContext ctx(platform);
    nembra::Main(ctx);

    auto* frmMain = qobject_cast<nembra::FrmMain*>(ctx.forms.frmMain.data());
    auto* frmIndicator = qobject_cast<nembra::FrmIndicator*>(ctx.forms.frmIndicator.data());
    frmMain->timMain->stop(); // the ticks are driven from here
    const bool change = std::strcmp(argv[3], "change") == 0;
    const bool record = std::strcmp(argv[3], "record") == 0;
    const long ticks = std::atol(argv[2]);

    // Fixed maximum: clock, voltage and load stay put; alternating fixed modes move all three.
    nembra::LongRunLibrary& longRun = *ctx.platform.longRun;
    longRun.LongRun_ChangeMode(3);
    for (int i = 0; i < 20; ++i) {
        nembra::TimMain_Timer(ctx, *frmMain, *frmIndicator);
        QCoreApplication::processEvents();
    }
    for (long i = 0; i < ticks; ++i) {
        if (change)
            longRun.LongRun_ChangeMode(i % 2 ? 3 : 4);
        if (record)
            clock.now = clock.now.addSecs(nembra::History::kInterval);
        nembra::TimMain_Timer(ctx, *frmMain, *frmIndicator);
        QCoreApplication::processEvents();
    }
    std::_Exit(0);
}
