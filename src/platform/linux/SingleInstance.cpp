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

QString RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return QString::fromLocal8Bit(runtime);
    const QString folder = QDir::tempPath() + QStringLiteral("/nembra-") + QString::number(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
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
    if (lockFd_ < 0)
        return true; // no lock to be had: better to run than to refuse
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
