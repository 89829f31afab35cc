/*
 * Starts a private X server for a test and runs X client programs against it. The constructor
 * blocks until the server reports its display number, then optionally until openbox manages the
 * screen. That number becomes the DISPLAY value that openbox and each later client get in their
 * own environment, so the test process's own environment stays unchanged.
 */
#include "VirtualDisplay.h"

#include "StopProcess.h"

#include <QDeadlineTimer>
#include <QThread>

namespace nembra::test {

VirtualDisplay::VirtualDisplay(bool windowManager)
{
    server_.setProgram(QStringLiteral("Xvfb"));
    // No reset when the last client leaves: a test's next client would find the server restarting.
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    // One 20-second budget covers both the server start and the wait for openbox.
    const QDeadlineTimer deadline(20000);
    QByteArray out;
    // The newline marks the number as complete: for display 12, a read could deliver just "1"
    // first. A server that exits early ends the wait at once.
    while (!out.contains('\n') && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
        server_.waitForReadyRead(100);
        out += server_.readAllStandardOutput();
    }
    // The name stays empty here, and openbox is not started.
    if (!out.contains('\n'))
        return;
    // Output "99\n" gives ":99".
    name_ = u':' + QString::fromLatin1(out).trimmed();
    if (windowManager) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        manager_.setProcessEnvironment(env);
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.setStandardErrorFile(QProcess::nullDevice());
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox is up once it owns the screen's window-manager selection.
        while (!deadline.hasExpired() && !run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")}))
            QThread::msleep(50);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    // The window manager is a client of the server, so it goes first, while its display still
    // exists.
    StopProcess(manager_);
    StopProcess(server_);
}

bool VirtualDisplay::run(const QString& program, const QStringList& arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    p.setProcessEnvironment(env);
    // The client's error messages show up in the test's own stderr; its normal output is dropped.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString VirtualDisplay::output(const QString& program, const QStringList& arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    // A successful program that prints nothing also gives an empty string, so use run() when only
    // success matters.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace nembra::test
