#include "platform/linux/BoundedPowerStatus.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace nembra {

BoundedPowerStatus::BoundedPowerStatus(std::unique_ptr<PowerStatusSource> source, std::chrono::milliseconds bound,
                                       std::chrono::milliseconds reuse, std::chrono::milliseconds refresh,
                                       std::chrono::milliseconds expire)
    : source_(std::move(source)), bound_(bound), reuse_(reuse), refresh_(refresh), expire_(expire),
      steer_(sched_getaffinity(0, sizeof allowed_, &allowed_) == 0), worker_([this] { run(); })
{
    pthread_setname_np(worker_.native_handle(), "nembra-power");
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
        Reading reading;
        reading.generation = generation_.load(std::memory_order_relaxed);
        guard.unlock();
        reading.ok = source_->getSystemPowerStatus(reading.status);
        reading.milliwatts = source_->powerMilliwatts();
        reading.at = Now();
        // Sent to one processor for the read only: pinned between reads, the reader would be
        // moved off by force when that processor goes offline, as it does in a suspend.
        if (steer_)
            pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
        guard.lock();
        answer_ = reading;
        ready_ = true;
        answered_.notify_all();
    }
}

// Both under lock_.
void BoundedPowerStatus::ask(Time now)
{
    // The reader runs on the processor the caller is awake on: a wake sent to another one costs the
    // reader three times as much, and on a notebook brings a core out of its idle state for a few
    // file reads. Where that processor cannot be had, the reader goes where the scheduler puts it.
    const int cpu = sched_getcpu();
    if (steer_ && cpu >= 0 && CPU_ISSET(cpu, &allowed_)) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(worker_.native_handle(), sizeof one, &one);
    }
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

bool BoundedPowerStatus::waitForAnswer(std::unique_lock<std::mutex>& guard, Time deadline, Time now)
{
    const Time left = deadline - now;
    return left > Time::zero() ? answered_.wait_for(guard, left, [this] { return ready_; }) && takeAnswer()
                               : takeAnswer();
}

bool BoundedPowerStatus::getSystemPowerStatus(SystemPowerStatus& status)
{
    const Time now = Now();
    const uint64_t generation = generation_.load(std::memory_order_relaxed);
    if (haveLast_ && generation == lastGeneration_ && now - lastAt_ < reuse_) {
        status = last_;
        return lastOk_;
    }
    bool known = true;
    // With no read out, nothing can wait to be taken: a reading too young to renew is the answer,
    // and the lock the reader shares is left alone (only this thread sets asking_).
    const bool renewLater = !asking_ && haveReading_ && reading_.generation == generation &&
                            now - reading_.at < std::min<Time>(refresh_, expire_);
    if (!renewLater) {
        std::unique_lock guard(lock_);
        takeAnswer();
        const bool young = haveReading_ && reading_.generation == generation && now - reading_.at < expire_;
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
            known = waitForAnswer(guard, askedAt_ + bound_, now);
            // That read began before the supply changed: ask once more, within this call's bound.
            if (known && reading_.generation != generation) {
                ask(now);
                known = waitForAnswer(guard, now + bound_, Now());
            }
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
    lastGeneration_ = generation;
    haveLast_ = true;
    status = last_;
    return lastOk_;
}

} // namespace nembra
