#include "core/AppContext.h"
#include "app/CommandLine.h"
#include "app/RemoteControl.h"
#include "app/Shutdown.h"
#include "app/Startup.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/DisplayPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcessStart.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/QtMessageBoxes.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/TerminationSignals.h"

#include <QApplication>
#include <QSessionManager>

#include <malloc.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    nembra::PrepareProcess();
    // The command line first: help, the version and the commands to the running copy need no
    // display, and touch neither the store nor the lock.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const nembra::CommandLine commandLine
        = nembra::ParseCommandLine(arguments, nembra::LinuxProgramFile(QString()).version());
    if (commandLine.action != nembra::CommandLine::Action::Start)
        return nembra::RunCommandLine(commandLine);
    // In a Wayland session the strip docks only through the session's X server.
    const nembra::DisplayChoice display = nembra::ChooseDisplayPlatform(argc, argv);
    if (const QString problem = nembra::DisplayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "nembra: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }

    QApplication app(argc, argv);
    if (!display.waylandNotice.isEmpty())
        std::fprintf(stderr, "nembra: %s\n", display.waylandNotice.toLocal8Bit().constData());
    QApplication::setApplicationName(QStringLiteral("nembra"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Signals first: once the instance socket exists, a termination request is never lost.
    nembra::TerminationSignals signals;
    const nembra::RuntimeFolderChoice runtime = nembra::FindRuntimeFolder();
    if (!runtime.warning.isEmpty())
        std::fprintf(stderr, "nembra: %s\n", runtime.warning.toLocal8Bit().constData());
    nembra::SingleInstance instance(runtime.path);
    const QString refusal = runtime.path.isEmpty() ? runtime.refusal : QString();
    if (!refusal.isEmpty() || !instance.acquire()) {
        const QString problem = refusal.isEmpty() ? instance.error() : refusal;
        if (problem.isEmpty())
            return 0; // another copy runs and has been asked to come forward
        // Without a safe lock two copies could run at once: tell the user and do not start.
        std::fprintf(stderr, "nembra: no safe place for the single-instance lock: %s\n", problem.toLocal8Bit().constData());
        nembra::QtMessageBoxes().msgBox(
            QStringLiteral("二重起動を防ぐためのフォルダを安全に使用できないため、起動できません。\r\n\r\n") + problem
                + QStringLiteral("\r\n\r\nこのフォルダを削除するか、XDG_RUNTIME_DIR を自分専用のフォルダに設定してから起動してください。"),
            nembra::MsgButtons::Ok, nembra::MsgIcon::Critical, QStringLiteral("'Nembra 2' - 起動できません"));
        return 1;
    }

    nembra::LinuxPlatform linux;
    nembra::AppContext ctx(linux.platform());
    ctx.notices.waylandOnly = !display.waylandNotice.isEmpty();

    QObject::connect(&signals, &nembra::TerminationSignals::terminationRequested, [&ctx](int) {
        nembra::RequestTermination(ctx);
    });
    // The session ending reaches the exit command like a signal does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&ctx](QSessionManager&) {
        nembra::RequestTermination(ctx);
    });
    // A second start shows the indicator, hidden or not (it may be the only way back to it); the
    // command line's commands run as the menu's do.
    instance.setLimits(nembra::kMaxRequestBytes, 2000);
    instance.setHandler([&ctx](const QByteArray& line) {
        bool ends = false;
        const QByteArray answer = nembra::AnswerRemoteLine(ctx, line, &ends);
        return nembra::InstanceAnswer{answer, ends};
    });

    nembra::Main(ctx);
    // Start-up's passing allocations (the splash, font lookups) go back to the system; the program
    // then lives for hours on a small steady heap.
    ::malloc_trim(0);
    return QApplication::exec();
}
