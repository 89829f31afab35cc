/*
 * Keeps one copy of the program running per runtime folder and passes one-line requests to it.
 * FindRuntimeFolder picks a writable folder; acquire takes a flock on nembra.lock there and, as
 * the holder, opens nembra.sock, while a start that finds the lock taken sends "raise" to that
 * socket. In the holder, accept makes a Peer per connection, received gathers its line and calls
 * the handler, and finish answers and lets the peer go. SendInstanceRequest is the asking side: it
 * tries the folders the holder may have chosen and blocks until an answer or a deadline.
 */
#include "platform/linux/SingleInstance.h"

#include "platform/linux/ReadableFds.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nembra {

namespace {

// sun_path holds 108 bytes on Linux, one of them for the NUL: 107 encoded bytes fit, 108 are
// refused.
bool SocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (std::size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    return true;
}

// Asks the running program to come forward; a silent one does not hold us up.
void AskToComeForward(const QString& path)
{
    sockaddr_un address{};
    if (!SocketAddress(path, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Half a second. On Linux the send timeout also bounds connect(), which would otherwise block
    // while the listener's queue is full.
    const timeval bound{0, 500000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        [[maybe_unused]] const ssize_t n = ::send(fd, "raise\n", 6, MSG_NOSIGNAL);
    ::close(fd);
}

// The user at the other end as the kernel recorded it. On failure uid_t(-1), which is no user's
// id, so the callers' comparison with geteuid() turns the peer away.
uid_t PeerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return uid_t(-1);
    return credentials.uid;
}

// Best effort and never waiting: a peer that does not read loses its answer, not our time.
void SendAnswer(int fd, const QByteArray& answer)
{
    if (!answer.isEmpty())
        [[maybe_unused]] const ssize_t n = ::send(fd, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

// Makes the folder, or accepts an existing one that is a real directory of ours with mode 0700.
// Creating comes first and EEXIST leads to the checks, which leaves no gap between looking and
// making. `refusal` may be null and is written only on false.
bool PreparePrivateFolder(const QString& path, QString* refusal)
{
    const QByteArray native = QFile::encodeName(path);
    const auto refuse = [&](const QString& why) {
        if (refusal)
            *refusal = path + QStringLiteral(": ") + why;
        return false;
    };
    if (::mkdir(native.constData(), 0700) == 0) {
        ::chmod(native.constData(), 0700); // whatever the umask took away
        return true;
    }
    if (errno != EEXIST)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // lstat, so that a link is seen as a link even when it points to a fitting folder.
    if (::lstat(native.constData(), &st) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid));
    // The special bits count too, so 01700 is refused as well as 0755. The text shows four octal
    // digits, such as 0755.
    if ((st.st_mode & 07777) != 0700)
        return refuse(QStringLiteral("has mode %1, not 0700").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
    return true;
}

namespace {

// Can we make the lock there? Tried for real: permission bits say nothing to root or on a
// read-only mount.
QString WriteProblem(const QString& folder)
{
    // The file stays after the test: acquire opens the same one. O_NOFOLLOW makes a link of that
    // name a problem to report.
    const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/nembra.lock"));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

} // namespace

// Prefers the XDG folder if its path is absolute and the lock can be made there. The fallback for
// /tmp and uid 1000 is /tmp/nembra-1000. `path` is set on success, `refusal` on failure; an unset
// or relative XDG path falls back without a warning.
RuntimeFolderChoice FindRuntimeFolder(const QString& xdgRuntimeDir, const QString& temporaryRoot)
{
    RuntimeFolderChoice result;
    if (xdgRuntimeDir.startsWith(u'/')) {
        const QString problem = WriteProblem(xdgRuntimeDir);
        if (problem.isEmpty()) {
            result.path = xdgRuntimeDir;
            return result;
        }
        result.warning = QStringLiteral("the runtime folder %1 cannot be written (%2)").arg(xdgRuntimeDir, problem);
    }
    const QString fallback = temporaryRoot + QStringLiteral("/nembra-") + QString::number(::geteuid());
    QString refusal;
    if (!PreparePrivateFolder(fallback, &refusal)) {
        result.refusal = refusal;
        return result;
    }
    if (const QString problem = WriteProblem(fallback); !problem.isEmpty()) {
        result.refusal = fallback + QStringLiteral(": ") + problem;
        return result;
    }
    result.path = fallback;
    if (!result.warning.isEmpty())
        result.warning += QStringLiteral("; the single-instance lock is kept in %1").arg(fallback);
    return result;
}

QString RuntimeFolder()
{
    return FindRuntimeFolder().path;
}

RuntimeFolderChoice FindRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return FindRuntimeFolder(runtime ? QString::fromLocal8Bit(runtime) : QString(), QDir::tempPath());
}

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent),
      lockPath_(runtimeFolder + QStringLiteral("/nembra.lock")),
      socketPath_(runtimeFolder + QStringLiteral("/nembra.sock"))
{
}

// One connected peer: its bytes so far, and the time it has left to finish its line.
class SingleInstance::Peer : public QObject {
public:
    Peer(int fd, QObject* parent) : QObject(parent), fd(fd), notifier(fd, QSocketNotifier::Read, this) {}
    ~Peer() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Set to -1 when finish leaves the descriptor open until the process ends; the destructor then
    // skips the close.
    int fd;
    QSocketNotifier notifier;
    QTimer deadline;
    QByteArray buffer;
};

// Removes the callback before closing the listener; closing the lock descriptor releases the lock.
// The socket file stays, and the next holder unlinks it in listen.
SingleInstance::~SingleInstance()
{
    if (listenFd_ >= 0) {
        if (ReadableFds* fds = ReadableFds::shared())
            fds->remove(listenFd_);
        ::close(listenFd_);
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

// False has two meanings: error_ is set when the lock file cannot be opened, and left alone when
// another copy holds the lock. The kernel drops a flock with its last descriptor, also after a
// crash, so a leftover lock file blocks nobody.
bool SingleInstance::acquire()
{
    lockFd_ = ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        // Running unguarded would let every start run: refuse, and say why.
        error_ = lockPath_ + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        AskToComeForward(socketPath_);
        return false;
    }
    listen();
    return true;
}

// Needs the lock held. Failures return without a socket and acquire still succeeds: the copy then
// guards against a second one but takes no requests.
void SingleInstance::listen()
{
    sockaddr_un address{};
    if (!SocketAddress(socketPath_, address))
        return;
    // The lock makes us the owner, so a socket left by a crashed run can go.
    ::unlink(address.sun_path);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return;
    const mode_t previous = ::umask(0077); // only this user may ask
    const bool bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listenFd_, 2 * kMaxPeers) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    if (ReadableFds* fds = ReadableFds::shared())
        fds->add(listenFd_, [this] { accept(); });
}

// The byte limit is read at each received, the timeout when a peer is accepted, so peers already
// waiting keep theirs.
void SingleInstance::setLimits(qsizetype maxRequestBytes, int requestTimeoutMs)
{
    maxRequestBytes_ = maxRequestBytes;
    requestTimeoutMs_ = requestTimeoutMs;
}

// Takes connections until accept4 fails, which on this non-blocking socket is also how an empty
// queue shows. Peers turned away are answered and closed without a Peer object and do not count in
// peers_.
void SingleInstance::accept()
{
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // The socket's mode keeps others out already; the credentials make sure of it, whatever
        // became of the folder's rights.
        if (PeerUid(fd) != ::geteuid()) {
            SendAnswer(fd, QByteArrayLiteral("error permission denied: the program runs for another user\n"));
            ::close(fd);
            continue;
        }
        if (peers_ >= kMaxPeers) {
            SendAnswer(fd, QByteArrayLiteral("error busy: too many requests at once\n"));
            ::close(fd);
            continue;
        }
        ++peers_;
        auto* peer = new Peer(fd, this);
        connect(&peer->notifier, &QSocketNotifier::activated, peer, [this, peer] { received(peer); });
        peer->deadline.setSingleShot(true);
        connect(&peer->deadline, &QTimer::timeout, peer, [this, peer] {
            finish(peer, QByteArrayLiteral("error timed out: no complete request line\n"));
        });
        peer->deadline.start(requestTimeoutMs_);
    }
}

// Collects bytes until a line end, the limit, a close or nothing more waiting. A close matters
// only without a line end, so a peer may send its line, shut its side and still be answered.
void SingleInstance::received(Peer* peer)
{
    char chunk[256];
    bool closed = false;
    while (true) {
        const ssize_t n = ::recv(peer->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            peer->buffer.append(chunk, n);
            if (peer->buffer.size() > maxRequestBytes_ || peer->buffer.contains('\n'))
                break;
            continue;
        }
        if (n == 0)
            closed = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            closed = true;
        break;
    }
    const qsizetype end = peer->buffer.indexOf('\n');
    if (end < 0) {
        // No room is left for the line end: with a limit of 8, "statuses" is refused before its
        // line end has come.
        if (peer->buffer.size() >= maxRequestBytes_)
            finish(peer, QByteArrayLiteral("error request too long\n"));
        else if (closed)
            finish(peer, QByteArrayLiteral("error incomplete request: no line end\n"));
        return; // else the rest of the line is still to come
    }
    // The line end counts: with a limit of 8, "restart\n" has `end` 7 and passes, "statuses\n" has
    // 8 and does not.
    if (end + 1 > maxRequestBytes_) {
        finish(peer, QByteArrayLiteral("error request too long\n"));
        return;
    }
    if (end + 1 != peer->buffer.size()) {
        finish(peer, QByteArrayLiteral("error one request line per connection\n"));
        return;
    }
    // The answer may take a while (a suspend returns after the wake-up); the peer is not read meanwhile.
    peer->notifier.setEnabled(false);
    // Left running, the deadline could finish the peer during a handler that runs an event loop,
    // and finish would then count it down twice.
    peer->deadline.stop();
    const QByteArray line = peer->buffer.left(end);
    if (!handler_) {
        finish(peer, QByteArrayLiteral("error not ready\n"));
        return;
    }
    const InstanceAnswer answer = handler_(line);
    finish(peer, answer.line, answer.holdUntilExit);
}

void SingleInstance::finish(Peer* peer, const QByteArray& answer, bool hold)
{
    SendAnswer(peer->fd, answer);
    peer->notifier.setEnabled(false);
    peer->deadline.stop();
    --peers_;
    if (hold) {
        // Closed by the kernel as the process ends: how the sender of "quit" learns of the end.
        ::shutdown(peer->fd, SHUT_RD);
        peer->fd = -1;
    }
    // Not deleted outright, because finish can run inside a signal of the peer's own notifier or
    // timer.
    peer->deleteLater();
}

namespace {

InstanceExchange Failure(const QString& why)
{
    InstanceExchange result;
    result.status = InstanceExchange::Status::Failed;
    result.error = why;
    return result;
}

// Waits for `events` on fd until the deadline; false when the time is up.
bool WaitFd(int fd, short events, const QDeadlineTimer& deadline)
{
    while (true) {
        pollfd p{fd, events, 0};
        // Worked out again on each pass, so signals do not stretch the wait. A negative timeout
        // would make poll wait for ever.
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true; // the read or write that follows reports it
    }
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The places FindRuntimeFolder may have chosen, in its order, since the asker cannot tell whether
// the running copy fell back. For /run/user/1000, /tmp and uid 1000: /run/user/1000/nembra.sock,
// then /tmp/nembra-1000/nembra.sock.
QStringList InstanceSocketCandidates(const QString& xdgRuntimeDir, const QString& temporaryRoot)
{
    QStringList paths;
    if (xdgRuntimeDir.startsWith(u'/'))
        paths << xdgRuntimeDir + QStringLiteral("/nembra.sock");
    paths << temporaryRoot + QStringLiteral("/nembra-") + QString::number(::geteuid()) + QStringLiteral("/nembra.sock");
    return paths;
}

InstanceExchange SendInstanceRequest(const QByteArray& line, int answerTimeoutMs, bool waitForEnd, int endTimeoutMs)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const QStringList candidates
        = InstanceSocketCandidates(runtime ? QString::fromLocal8Bit(runtime) : QString(), QDir::tempPath());
    InstanceExchange last;
    for (const QString& path : candidates) {
        last = SendInstanceRequest(path, line, answerTimeoutMs, waitForEnd, endTimeoutMs);
        // Only NotRunning leads on to the next path. After a failure the request may already have
        // been heard, so it is not sent again elsewhere.
        if (last.status != InstanceExchange::Status::NotRunning)
            return last;
    }
    return last;
}

// `line` must bring its own line end, as the receiving side does not act without one.
InstanceExchange SendInstanceRequest(const QString& socketPath, const QByteArray& line, int answerTimeoutMs,
                                     bool waitForEnd, int endTimeoutMs)
{
    sockaddr_un address{};
    if (!SocketAddress(socketPath, address))
        return Failure(socketPath + QStringLiteral(": path too long for a socket"));
    struct stat st {};
    if (::lstat(address.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.fd < 0)
        return Failure(QString::fromLocal8Bit(std::strerror(errno)));
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A socket file no one listens on is what a copy that ended leaves behind.
        if (errno == ECONNREFUSED || errno == ENOENT)
            return {};
        // A local socket whose queue is full refuses at once rather than later.
        if (errno == EAGAIN)
            return Failure(QStringLiteral("the running copy is busy with other requests; try again"));
        return Failure(socketPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Someone else's socket would hear our command and could answer anything.
    if (const uid_t owner = PeerUid(socket.fd); owner != ::geteuid())
        return Failure(socketPath + QStringLiteral(": the socket belongs to another user (uid %1)").arg(owner));

    // One deadline for sending and answering together; the wait for the end has its own.
    QDeadlineTimer deadline(answerTimeoutMs);
    qsizetype sent = 0;
    while (sent < line.size()) {
        if (!WaitFd(socket.fd, POLLOUT, deadline))
            return Failure(QStringLiteral("the running copy does not take the request"));
        const ssize_t n = ::send(socket.fd, line.constData() + sent, std::size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Failure(QStringLiteral("the running copy closed the connection"));
        if (n > 0)
            sent += n;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!WaitFd(socket.fd, POLLIN, deadline))
            return Failure(QStringLiteral("the running copy did not answer within %1 s").arg(answerTimeoutMs / 1000.0));
        char chunk[512];
        const ssize_t n = ::recv(socket.fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return Failure(QStringLiteral("the running copy closed the connection without an answer"));
        if (n > 0)
            answer.append(chunk, n);
        if (answer.size() > 4096)
            return Failure(QStringLiteral("the running copy's answer is too long"));
    }
    InstanceExchange result;
    result.status = InstanceExchange::Status::Answered;
    const qsizetype end = answer.indexOf('\n');
    QByteArray rest = answer.mid(end + 1);
    result.answer = answer.left(end);
    // A held connection closes as the other process ends, so end of file or an error is the sign
    // of it. Further bytes are dropped, and when endTimeoutMs runs out first `ended` is not set.
    if (waitForEnd) {
        const QDeadlineTimer endDeadline(endTimeoutMs);
        while (WaitFd(socket.fd, POLLIN, endDeadline)) {
            char chunk[64];
            const ssize_t n = ::recv(socket.fd, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                result.ended = true;
                break;
            }
        }
    }
    return result;
}

} // namespace nembra
