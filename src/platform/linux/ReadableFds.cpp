/*
 * Watches many descriptors through one epoll descriptor, which is the one Qt polls. add stores a
 * callback per descriptor; when the epoll descriptor turns readable, serve fetches the ready ones
 * and call looks each up in watches_ and runs its callback. A descriptor epoll does not take gets
 * its own notifier, which leads to the same call.
 */
#include "platform/linux/ReadableFds.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <unistd.h>

namespace nembra {

ReadableFds::ReadableFds(QObject* parent) : QObject(parent), epoll_(::epoll_create1(EPOLL_CLOEXEC))
{
    if (epoll_ < 0)
        return;
    notifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { serve(); });
}

ReadableFds::~ReadableFds()
{
    delete notifier_;
    for (auto& [fd, watch] : watches_)
        delete watch.own;
    if (epoll_ >= 0)
        ::close(epoll_);
}

ReadableFds* ReadableFds::shared()
{
    // A QPointer turns null when the application deletes its child, so no dangling pointer is
    // handed out.
    static QPointer<ReadableFds> instance;
    if (!instance && QCoreApplication::instance())
        instance = new ReadableFds(QCoreApplication::instance());
    return instance.data();
}

void ReadableFds::add(int fd, std::function<void()> readable)
{
    // Adding a descriptor again replaces its callback instead of failing in epoll_ctl as a
    // duplicate.
    remove(fd);
    Watch& watch = watches_[fd];
    watch.readable = std::move(readable);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0)
        return;
    watch.own = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(watch.own, &QSocketNotifier::activated, this, [this, fd] { call(fd); });
}

void ReadableFds::call(int fd)
{
    const auto found = watches_.find(fd);
    if (found == watches_.end())
        return; // removed by an earlier callback of this batch
    // A copy: the callback may remove itself.
    const std::function<void()> readable = found->second.readable;
    readable();
}

void ReadableFds::remove(int fd)
{
    const auto found = watches_.find(fd);
    if (found == watches_.end())
        return;
    if (found->second.own)
        delete found->second.own;
    else
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    watches_.erase(found);
}

void ReadableFds::serve()
{
    // At most 16 per call. The watch is level-triggered, so the others keep the epoll descriptor
    // readable and come in a later call.
    epoll_event ready[16];
    const int n = ::epoll_wait(epoll_, ready, 16, 0);
    for (int i = 0; i < n; ++i)
        call(ready[i].data.fd);
}

} // namespace nembra
