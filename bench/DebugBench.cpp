// The debug window over a full log: the real program started as Main starts it, the log filled to
// its limit, the window shown on its log tab offscreen.
// Usage: bench_debug <power_supply folder> reload <runs>     prints the median full reload in ms
//        bench_debug <power_supply folder> shown steady|growing
//            runs with the automatic reload on; "growing" adds one entry every 250 ms as a busy
//            program would, so every reload drops the oldest row and takes in a new one
//        bench_debug <power_supply folder> full idle
//            the log filled to its limit and the program left running, the window never opened
#include "app/Startup.h"
#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "debugwin/FrmDebug.h"
#include "debugwin/LogListModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Entries shaped like the program's own: starts and completions, user commands with a value.
void FillLog(nembra::AppContext& ctx, std::size_t count)
{
    const char* modules[] = {"mdlCommon", "frmMain", "frmIndicator", "mdlSystemPower", "mdlLongRun"};
    const char* procedures[] = {"LoadEnv", "mnuDebug_Click", "imgCommon_MouseUp", "GetPowerStatus", "ChangeProfile"};
    for (std::size_t i = 0; i < count; ++i) {
        const QString module = QLatin1String(modules[i % 5]);
        const QString procedure = QLatin1String(procedures[(i / 5) % 5]);
        switch (i % 4) {
        case 0: nembra::WriteLog(ctx, nembra::logcat::Application, nembra::logev::Started, module, procedure); break;
        case 1: nembra::WriteLog(ctx, nembra::logcat::Application, nembra::logev::Completed, module, procedure); break;
        case 2:
            nembra::WriteLog(ctx, nembra::logcat::User, nembra::logev::Text, module, procedure,
                             QStringLiteral(", -> Checked; True"));
            break;
        default:
            nembra::WriteLog(ctx, nembra::logcat::Application, nembra::logev::Text, module, procedure,
                             QStringLiteral("Requested popup menus on mode %1 by user., %2").arg(i % 4).arg(i));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4
        || (std::strcmp(argv[2], "reload") != 0 && std::strcmp(argv[2], "shown") != 0 && std::strcmp(argv[2], "full") != 0)) {
        std::fprintf(stderr, "usage: %s <power_supply folder> reload <runs> | shown steady|growing | full idle\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nembra::LinuxPlatform linux({argv[1]});
    nembra::AppContext ctx(linux.platform());
    nembra::Main(ctx);

    auto* frmMain = qobject_cast<nembra::FrmMain*>(ctx.forms.frmMain.data());
    auto* frmDebug = qobject_cast<nembra::FrmDebug*>(ctx.forms.frmDebug.data());
    FillLog(ctx, nembra::DebugLog::kCapacity);
    if (std::strcmp(argv[2], "full") == 0)
        return QApplication::exec();
    nembra::mnuDebug_Click(ctx, *frmMain);
    QCoreApplication::processEvents();

    if (std::strcmp(argv[2], "reload") == 0) {
        const int runs = std::max(1, std::atoi(argv[3]));
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            // Everything read again, and the list painted with it.
            frmDebug->logModel->clear();
            frmDebug->ReloadLogs();
            frmDebug->lsvLogs->viewport()->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%.2f\n", ms[ms.size() / 2]);
        std::fflush(stdout);
        std::_Exit(0);
    }

    frmDebug->chkAutoReload->click();
    QTimer grow;
    if (std::strcmp(argv[3], "growing") == 0) {
        grow.setInterval(250);
        QObject::connect(&grow, &QTimer::timeout, [&ctx] {
            nembra::WriteLog(ctx, nembra::logcat::Application, nembra::logev::Text, QStringLiteral("mdlCommon"),
                             QStringLiteral("TimMain_Timer"), QStringLiteral("Tick, 1"));
        });
        grow.start();
    }
    return QApplication::exec();
}
