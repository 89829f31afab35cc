#include "platform/linux/BoundedPowerStatus.h"

#include <time.h>

namespace nembra {

BoundedPowerStatus::BoundedPowerStatus(std::unique_ptr<PowerStatusSource> source, std::chrono::milliseconds bound,
                                       std::chrono::milliseconds reuse, std::chrono::milliseconds refresh,
                                       std::chrono::milliseconds expire)
    : source_(std::move(source)), bound_(bound), reuse_(reuse), refresh_(refresh), expire_(expire),
      worker_([this] { run(); })
{
}

BoundedPowerStatus::~BoundedPowerStatus()
{
    {
        const std::lock_guard guard(lock_);
        stop_ = true;
    }
    asked_.notify_all();
    worker_.join();
}

// The monotonic clock stops in a suspend; a reading from before one is old, not young.
BoundedPowerStatus::Time BoundedPowerStatus::Now()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void BoundedPowerStatus::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        asked_.wait(guard, [this] { return stop_ || (asking_ && !ready_); });
        if (stop_)
            return;
        guard.unlock();
        Reading reading;
        reading.ok = source_->getSystemPowerStatus(reading.status);
        reading.milliwatts = source_->powerMilliwatts();
        reading.at = Now();
        guard.lock();
        answer_ = reading;
        ready_ = true;
        answered_.notify_all();
    }
}

// Both under lock_.
void BoundedPowerStatus::ask(Time now)
{
    asking_ = true;
    askedAt_ = now;
    asked_.notify_all();
}

bool BoundedPowerStatus::takeAnswer()
{
    if (!ready_)
        return false;
    reading_ = answer_;
    haveReading_ = true;
    asking_ = false;
    ready_ = false;
    return true;
}

bool BoundedPowerStatus::getSystemPowerStatus(SystemPowerStatus& status)
{
    const Time now = Now();
    if (haveLast_ && now - lastAt_ < reuse_) {
        status = last_;
        return lastOk_;
    }
    bool known = true;
    {
        std::unique_lock guard(lock_);
        takeAnswer();
        const bool young = haveReading_ && now - reading_.at < expire_;
        if (young) {
            // A read asked ahead that is not back in time is as late as one waited for.
            if (asking_ && now - askedAt_ >= bound_)
                known = false;
            else if (!asking_ && now - reading_.at >= refresh_)
                ask(now);
        } else {
            // A read still out from an earlier call is waited for only what is left of its bound.
            if (!asking_)
                ask(now);
            const Time left = askedAt_ + bound_ - now;
            known = left > Time::zero() ? answered_.wait_for(guard, left, [this] { return ready_; }) && takeAnswer()
                                        : takeAnswer();
        }
    }
    if (known) {
        last_ = reading_.status;
        lastOk_ = reading_.ok;
        lastMilliwatts_ = reading_.milliwatts;
    } else {
        last_ = kUnknown;
        lastOk_ = true;
        lastMilliwatts_ = -1;
    }
    lastAt_ = now;
    haveLast_ = true;
    status = last_;
    return lastOk_;
}

} // namespace nembra
