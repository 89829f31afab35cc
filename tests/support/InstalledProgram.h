#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

namespace nembra::test {

// Polls a condition until it holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int ms);
QString ReadText(const QString& path);

// The real program and its companion library copied into a temporary home (the program writes
// its logs beside itself), run offscreen on the processor model. A home without a store gets one
// at start() with this version recorded as installed, so no first-run dialog waits for an answer;
// after startWithEmptyStore() the home stays one that has never run the program.
class InstalledProgram {
public:
    InstalledProgram();

    static QByteArray installedVersionStore();
    void startWithEmptyStore() { emptyStore_ = true; }
    ~InstalledProgram();

    QString store() const { return home.path() + QStringLiteral("/.config/Sorvel Components.ini"); }
    void writeStore(const QByteArray& text) const;

    // Starts bin/nembra, or `launcher` with `arguments` (which must exec the program, so the
    // process id stays the program's). Returns once the program listens for signals.
    void start(const QString& launcher = {}, const QStringList& arguments = {});
    int terminate(int signal = SIGTERM);

    QStringList logs(const QString& prefix) const;
    // The one log with this prefix split into lines (the last, after the final CR LF, dropped);
    // empty when there is not exactly one.
    QStringList logLines(const QString& prefix) const;

    QTemporaryDir home;
    QString bin;
    QString runtime;
    QString program;
    QProcess process;
    // Added to the environment start() gives the program.
    QProcessEnvironment extraEnvironment;

private:
    bool emptyStore_ = false;
};

} // namespace nembra::test
