#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>


namespace nembra {

// What the running copy answers a request line with.
struct InstanceAnswer {
    QByteArray line;             // sent as it is (LF included)
    bool holdUntilExit = false;  // the peer learns of the end by the connection closing with the process
};

// One program per user session: a lock held for the process's life, and a local socket on which
// a second start asks the running one to come forward and the command line sends its commands.
// Only peers of this user are heard; each sends one line of at most maxRequestBytes within
// requestTimeoutMs, else it gets an error and is closed, so no peer can hold the program.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<InstanceAnswer(const QByteArray& line)>;

    explicit SingleInstance(QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the only one; false when another holds the lock (it has then been
    // asked to come forward) or when no lock could be made (error() says why).
    bool acquire();
    const QString& error() const { return error_; }

    // Answers each request line (without its LF). Without a handler every request is refused.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setLimits(qsizetype maxRequestBytes, int requestTimeoutMs);

    static constexpr int kMaxPeers = 8;

private:
    class Peer;
    void listen();
    void accept();
    void finish(Peer* peer, const QByteArray& answer, bool hold = false);
    void received(Peer* peer);

    QString lockPath_;
    QString socketPath_;
    QString error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    Handler handler_;
    qsizetype maxRequestBytes_ = 512;
    int requestTimeoutMs_ = 2000;
    int peers_ = 0;
};

// The command line's side: sends one request line to the copy that runs for this user.
struct InstanceExchange {
    enum class Status {
        NotRunning, // no socket, or no one listens on it
        Answered,   // `answer` holds the line (without LF)
        Failed,     // `error` says why (another user's socket, no answer in time, cut off)
    };
    Status status = Status::NotRunning;
    QByteArray answer;
    QString error;
    bool ended = false; // with waitForEnd: the running copy closed the connection as it ended
};

// Looks for the socket in $XDG_RUNTIME_DIR and in the private folder of the temporary folder,
// creating nothing. With waitForEnd it waits, after the answer, up to endTimeoutMs for the
// running copy to end.
InstanceExchange SendInstanceRequest(const QByteArray& line, int answerTimeoutMs, bool waitForEnd = false,
                                     int endTimeoutMs = 0);
InstanceExchange SendInstanceRequest(const QString& socketPath, const QByteArray& line, int answerTimeoutMs,
                                     bool waitForEnd = false, int endTimeoutMs = 0);
// Where SendInstanceRequest looks, in order.
QStringList InstanceSocketCandidates(const QString& xdgRuntimeDir, const QString& temporaryRoot);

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
