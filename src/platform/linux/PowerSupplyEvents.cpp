/*
 * Listens on a netlink socket for kernel uevents and calls back when one concerns the power
 * supply. The constructor binds the socket and registers it with the shared ReadableFds, which
 * calls readAll on the event loop whenever datagrams wait. readAll takes a batch, drops what the
 * kernel did not send and passes the rest through IsPowerSupplyUevent to ParseKernelUevent.
 * However many events match, the callback runs once per batch.
 */
#include "platform/linux/PowerSupplyEvents.h"

#include <QCoreApplication>
#include "platform/linux/ReadableFds.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nembra {

namespace {

constexpr unsigned kKernelGroup = 1;       // the kernel's uevents; the udev daemon sends on group 2
// The length is given because the text holds a NUL: seven letters and the NUL make 8, where a
// plain literal would end at 7.
constexpr std::string_view kUdevMagic{"libudev\0", 8};
constexpr int kMostPerWakeUp = 64;         // more wait for the notifier's next call

} // namespace

// For "change@/devices/x\0SUBSYSTEM=power_supply\0" the first field gives action "change" and
// devpath "/devices/x", the second gives the subsystem. Other fields are skipped, and without
// SUBSYSTEM= that member stays empty.
std::optional<KernelUevent> ParseKernelUevent(std::string_view datagram)
{
    if (datagram.size() > PowerSupplyEvents::kMaxDatagram || datagram.empty() || datagram.back() != '\0'
        || datagram.starts_with(kUdevMagic))
        return std::nullopt;
    KernelUevent event;
    bool header = true;
    while (!datagram.empty()) {
        // Found on each pass: the last byte is known to be a NUL, and each step removes one field
        // together with its own.
        const std::size_t end = datagram.find('\0');
        const std::string_view field = datagram.substr(0, end);
        datagram.remove_prefix(end + 1);
        if (header) {
            const std::size_t at = field.find('@');
            if (at == std::string_view::npos || at == 0 || at + 1 == field.size())
                return std::nullopt;
            event.action = field.substr(0, at);
            event.devpath = field.substr(at + 1);
            header = false;
        } else if (field.starts_with("SUBSYSTEM=")) {
            event.subsystem = field.substr(10);
        }
    }
    return event;
}

bool IsPowerSupplyUevent(std::string_view datagram)
{
    const auto event = ParseKernelUevent(datagram);
    return event && event->subsystem == "power_supply";
}

PowerSupplyEvents::PowerSupplyEvents(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed))
{
    // A notifier needs the thread's event loop; without an application there is nothing to listen on.
    if (!QCoreApplication::instance())
        return;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        std::fprintf(stderr, "nembra: no uevent socket (%s); the power supply is read once a second\n",
                     std::strerror(errno));
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "nembra: uevents not to be had (%s); the power supply is read once a second\n",
                     std::strerror(errno));
        ::close(fd);
        return;
    }
    // Set only after a successful bind, so listening() is false on each of the early returns
    // above.
    fd_ = fd;
    if (ReadableFds* fds = ReadableFds::shared())
        fds->add(fd_, [this] { readAll(); });
}

PowerSupplyEvents::~PowerSupplyEvents()
{
    // Removed before the close, so the callback holding `this` is gone and the descriptor's number
    // can be used again.
    if (fd_ >= 0) {
        if (ReadableFds* fds = ReadableFds::shared())
            fds->remove(fd_);
        ::close(fd_);
    }
}

void PowerSupplyEvents::readAll()
{
    bool power = false;
    char buffer[kMaxDatagram];
    for (int i = 0; i < kMostPerWakeUp; ++i) {
        sockaddr_nl from{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Events were lost while we were busy; one of them may have been the supply's.
            if (errno == ENOBUFS)
                power = true;
            break;
        }
        // Only the kernel sends from port 0: a process that writes to our socket is not heard.
        if (message.msg_namelen != sizeof from || from.nl_pid != 0 || (message.msg_flags & MSG_TRUNC))
            continue;
        // Counted before the subsystem is looked at, so events of other devices count too.
        ++kernelEvents_;
        if (IsPowerSupplyUevent(std::string_view(buffer, static_cast<std::size_t>(got))))
            power = true;
    }
    // Called after the batch, so a burst of events from one plug leads to one call.
    if (power && changed_)
        changed_();
}

} // namespace nembra
