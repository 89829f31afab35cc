// Many ticks on a simulated clock with the power source flapping and the battery moving every tick:
// what the program holds must stay flat. NEMBRA_SOAK_TICKS sets the count (the long run uses 10^6).
#include "TestPlatform.h"
#include "app/Startup.h"
#include "core/AppContext.h"
#include "power/PollLoop.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace nembra {
namespace {

// atol gives 0 for text that is not a number, so unset, unreadable, zero and negative counts all
// fall back to 20000.
long SoakTicks()
{
    const char* text = std::getenv("NEMBRA_SOAK_TICKS");
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? n : 20000;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds. That
// surplus is the same at each call, so results are good for comparing, not as absolute numbers.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

struct Footprint {
    std::size_t heapInUse;
    int descriptors;
    qsizetype widgets;
    qsizetype timers;
    qsizetype objects;
};

Footprint Measure()
{
    ::malloc_trim(0);
    // Objects queued by deleteLater can outlast processEvents, so they are deleted here before
    // counting; otherwise they would look like growth.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qsizetype timers = 0, objects = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        timers += top->findChildren<QTimer*>().size();
        // The extra 1 is the top-level widget itself, which findChildren leaves out. Objects with
        // no widget above them are not counted.
        objects += top->findChildren<QObject*>().size() + 1;
    }
    return {::mallinfo2().uordblks, OpenDescriptors(), QApplication::allWidgets().size(), timers, objects};
}

TEST(Soak, TicksKeepMemoryDescriptorsTimersAndWindowsFlat)
{
    test::TestPlatform tp;
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
    AppContext ctx{tp.platform()};
    Main(ctx);
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    auto* frmIndicator = qobject_cast<FrmIndicator*>(ctx.forms.frmIndicator.data());
    ASSERT_TRUE(frmMain && frmIndicator);
    frmMain->timMain->stop(); // driven from here, on the simulated clock

    const long ticks = SoakTicks();
    long sourceChanges = 0;
    auto tick = [&](long i) {
        tp.clock.now = tp.clock.now.addMSecs(250);
        SystemPowerStatus& s = tp.power.status;
        // Mains for ticks 0 to 99, battery for 100 to 199, and so on. The comparison below must
        // come before the status is overwritten, as it still holds the previous tick's source.
        const bool onMains = (i / 100) % 2 == 0;
        if (s.ACLineStatus != (onMains ? 1 : 0))
            ++sourceChanges;
        s.ACLineStatus = onMains ? 1 : 0;
        s.BatteryLifePercent = uint8_t(i % 101);
        // The test for below 5 must precede the one for below 33, or 4 would never be chosen.
        // Levels 33 to 66 give 0.
        s.BatteryFlag = s.BatteryLifePercent > 66 ? 1 : s.BatteryLifePercent < 5 ? 4 : s.BatteryLifePercent < 33 ? 2 : 0;
        if (onMains)
            s.BatteryFlag |= 8;
        // Tick 150 is on battery at 49 percent, so it reports 36 * 49 + 3 = 1767. The i % 7 part
        // varies the time beyond what the level alone gives.
        s.BatteryLifeTime = onMains ? -1 : int32_t(36 * s.BatteryLifePercent + i % 7);
        s.BatteryFullLifeTime = onMains ? -1 : 3600;
        tp.longRun.clock = 300 + 100 * int32_t(i % 4);
        tp.longRun.load = int32_t(i % 100);
        TimMain_Timer(ctx, *frmMain, *frmIndicator);
        QCoreApplication::processEvents();
    };

    // Warm-up: the caches, every band's colours, and the log filled to its limit.
    long warmup = 0;
    // Runs at least 1000 ticks and until the log drops entries, but never past half the total:
    // 10000 of the default 20000. The measured loop carries on from the same index, so the
    // simulated pattern has no jump.
    while (warmup < ticks / 2 && (warmup < 1000 || ctx.log.dropped() == 0))
        tick(warmup++);
    ASSERT_GT(ctx.log.dropped(), 0u) << "the log never reached its limit; more ticks are needed";
    const Footprint before = Measure();
    for (long i = warmup; i < ticks; ++i)
        tick(i);
    const Footprint after = Measure();

    std::printf("soak: %ld ticks (%ld warm-up), %ld source changes, heap %zu -> %zu bytes, fds %d -> %d, log %zu (dropped %zu)\n",
                ticks, warmup, sourceChanges, before.heapInUse, after.heapInUse, before.descriptors, after.descriptors,
                ctx.log.size(), ctx.log.dropped());
    // Guards against a run that stays flat only because the source hardly changed. The count
    // includes the warm-up.
    EXPECT_GT(sourceChanges, 2);
    // Flat within a small bound: the log's strings may differ in length, nothing else may grow.
    EXPECT_LE(after.heapInUse, before.heapInUse + 512 * 1024);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.widgets, before.widgets);
    EXPECT_EQ(after.timers, before.timers);
    EXPECT_EQ(after.objects, before.objects);
    EXPECT_LE(ctx.log.size(), DebugLog::kCapacity);
    // Comes after both measurements, and while ctx and the test platform still exist.
    test::DeleteForms(ctx);
}

} // namespace
} // namespace nembra
