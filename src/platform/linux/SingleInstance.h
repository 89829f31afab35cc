#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace nembra {

// One program per user session: a lock held for the process's life, and a local socket on which
// a second start asks the running one to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the only one; false when another holds the lock (it has then been
    // asked to come forward).
    bool acquire();

Q_SIGNALS:
    void raiseRequested();

private:
    void listen();
    void accept();

    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// $XDG_RUNTIME_DIR, or a per-user folder under /tmp.
QString RuntimeFolder();

} // namespace nembra
