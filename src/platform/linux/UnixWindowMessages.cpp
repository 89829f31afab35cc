/*
 * Sends a WM_COPYDATA-like message to another program over a Unix-domain socket and numbers this
 * program's own windows. sendCopyData connects, checks the peer's user, writes one frame and waits
 * for the answer; connecting, sending and receiving share a single deadline, and a failure at any
 * step gives nullopt. windowHandle hands out numbers from base_ and remembers them in handles_
 * until the window is destroyed.
 */
#include "platform/linux/UnixWindowMessages.h"

#include <QFile>
#include <QObject>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace nembra {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A deadline already passed gives 0, not a negative number, which poll would take as waiting
// forever.
int MillisecondsLeft(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool WaitFor(int fd, short events, SteadyClock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (n > 0)
            return true;
        // An interrupted poll goes round again with the time recomputed from the deadline, so
        // signals cannot stretch the wait.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

UnixWindowMessages::UnixWindowMessages(QString folder, std::chrono::milliseconds bound)
    : folder_(std::move(folder)), bound_(bound),
      // The process id in the high bits keeps the numbers of two programs apart.
      base_((uint32_t(::getpid()) & 0x3FFFFFu) << 8)
{
}

// The low byte is 1 for no window and cycles through 2 to 255 for real ones. With process id 1234
// base_ is 315904, so null gives 315905 and the first window 315906.
uint32_t UnixWindowMessages::windowHandle(const QObject* window)
{
    if (!window)
        return base_ | 1u;
    auto it = handles_.find(window);
    if (it != handles_.end())
        return it->second;
    const uint32_t handle = base_ | (next_++ % 254u + 2u);
    handles_.emplace(window, handle);
    // A new window may come at a destroyed one's address; it gets a number of its own.
    QObject::connect(window, &QObject::destroyed, &guard_, [this, window] { handles_.erase(window); });
    return handle;
}

std::optional<int64_t> UnixWindowMessages::sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData,
                                                        const QByteArray& data)
{
    const QByteArray path = QFile::encodeName(folder_ + u'/' + QString::number(target));
    sockaddr_un address{};
    // A path that fills sun_path is refused too, which leaves room for its closing zero byte.
    if (target == 0 || std::size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    const auto deadline = SteadyClock::now() + bound_;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        if (!WaitFor(fd, POLLOUT, deadline))
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    ucred peer{};
    socklen_t peerLength = sizeof(peer);
    // The peer's user is checked before a byte is written, so another user's socket at that path
    // receives nothing.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::getuid())
        return std::nullopt;

    // Sixteen bytes of header come before the data: 5 bytes of data make a frame of 21, with 5 at
    // offset 4.
    QByteArray frame(16, '\0');
    qToLittleEndian<uint32_t>(dwData, frame.data());
    qToLittleEndian<uint32_t>(uint32_t(data.size()), frame.data() + 4);
    qToLittleEndian<uint64_t>(wParam, frame.data() + 8);
    frame += data;

    qsizetype sent = 0;
    while (sent < frame.size()) {
        // A peer that has closed gives an error here; without MSG_NOSIGNAL the resulting SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(fd, frame.constData() + sent, std::size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }

    char answer[8];
    std::size_t got = 0;
    // The answer may come in pieces. A peer that closes before all 8 bytes are in makes recv
    // return 0, which counts as failure.
    while (got < sizeof(answer)) {
        if (!WaitFor(fd, POLLIN, deadline))
            return std::nullopt;
        const ssize_t n = ::recv(fd, answer + got, sizeof(answer) - got, 0);
        if (n > 0)
            got += std::size_t(n);
        else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        else
            return std::nullopt;
    }
    return qFromLittleEndian<int64_t>(answer);
}

} // namespace nembra
