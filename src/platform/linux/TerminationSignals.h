#pragma once

#include <QObject>

namespace nembra {

// SIGTERM, SIGINT and SIGHUP delivered on the GUI thread's event loop.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signal);
};

} // namespace nembra
