#include "platform/linux/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nembra {

namespace {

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
    const timeval bound{0, 500000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        [[maybe_unused]] const ssize_t n = ::send(fd, "raise\n", 6, MSG_NOSIGNAL);
    ::close(fd);
}

} // namespace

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
    if (::lstat(native.constData(), &st) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid));
    if ((st.st_mode & 07777) != 0700)
        return refuse(QStringLiteral("has mode %1, not 0700").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
    return true;
}

namespace {

// Can we make the lock there? Tried for real: permission bits say nothing to root or on a
// read-only mount.
QString WriteProblem(const QString& folder)
{
    const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/nembra.lock"));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

} // namespace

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

SingleInstance::~SingleInstance()
{
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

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
    if (!bound || ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    notifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    while (true) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        ::close(peer);
        Q_EMIT raiseRequested();
    }
}

} // namespace nembra
