#pragma once

#include <QProcess>

namespace nembra::test {

// Ends a helper a test started: asked first, killed when it does not go within grace.
inline void StopProcess(QProcess& p, int graceMs = 5000)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(graceMs)) {
        p.kill();
        p.waitForFinished(graceMs);
    }
}

} // namespace nembra::test
