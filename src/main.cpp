#include "core/AppContext.h"
#include "app/Shutdown.h"
#include "app/Startup.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/TerminationSignals.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"

#include <QApplication>
#include <QSessionManager>

#include <malloc.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nembra"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Signals first: once the instance socket exists, a termination request is never lost.
    nembra::TerminationSignals signals;
    nembra::SingleInstance instance(nembra::RuntimeFolder());
    if (!instance.acquire())
        return 0;

    nembra::LinuxPlatform linux;
    nembra::AppContext ctx(linux.platform());

    QObject::connect(&signals, &nembra::TerminationSignals::terminationRequested, [&ctx](int) {
        nembra::RequestTermination(ctx);
    });
    // The session ending reaches the exit command like a signal does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&ctx](QSessionManager&) {
        nembra::RequestTermination(ctx);
    });
    // A second start shows the indicator, hidden or not: it may be the only way back to it.
    QObject::connect(&instance, &nembra::SingleInstance::raiseRequested, [&ctx] {
        if (auto* frmMain = qobject_cast<nembra::FrmMain*>(ctx.forms.frmMain.data()))
            nembra::ShowIndicatorOnRequest(ctx, *frmMain);
    });

    nembra::Main(ctx);
    // Start-up's passing allocations (the splash, font lookups) go back to the system; the program
    // then lives for hours on a small steady heap.
    ::malloc_trim(0);
    return QApplication::exec();
}
