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
    // asked to come forward) or when no lock could be made (error() says why).
    bool acquire();
    const QString& error() const { return error_; }

Q_SIGNALS:
    void raiseRequested();

private:
    void listen();
    void accept();

    QString lockPath_;
    QString socketPath_;
    QString error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// Where the lock and the socket go.
struct RuntimeFolderChoice {
    QString path;    // empty when refused
    QString warning; // the runtime folder could not be written, so `path` is the private one
    QString refusal; // no safe folder: why, for the user
};

// $XDG_RUNTIME_DIR when it is set and can be written; else a private folder "nembra-<uid>" in the
// temporary folder, which must be this user's own with mode 0700 (another user could create it
// first, to keep the program from starting or to hear its requests).
RuntimeFolderChoice FindRuntimeFolder();
RuntimeFolderChoice FindRuntimeFolder(const QString& xdgRuntimeDir, const QString& temporaryRoot);

// The chosen folder's path (empty only where the program refuses to start).
QString RuntimeFolder();

// Creates `path` with mode 0700, or checks that it is this user's own folder with mode 0700.
bool PreparePrivateFolder(const QString& path, QString* refusal);

} // namespace nembra
