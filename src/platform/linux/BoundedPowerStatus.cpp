#include "platform/linux/BoundedPowerStatus.h"

namespace nembra {

BoundedPowerStatus::BoundedPowerStatus(std::unique_ptr<PowerStatusSource> source, std::chrono::milliseconds bound,
                                       std::chrono::milliseconds reuse)
    : source_(std::move(source)), bound_(bound), reuse_(reuse), worker_([this] { run(); })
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

void BoundedPowerStatus::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        asked_.wait(guard, [this] { return stop_ || (asking_ && !ready_); });
        if (stop_)
            return;
        guard.unlock();
        SystemPowerStatus status{};
        const bool ok = source_->getSystemPowerStatus(status);
        guard.lock();
        answer_ = status;
        answerOk_ = ok;
        ready_ = true;
        answered_.notify_all();
    }
}

bool BoundedPowerStatus::getSystemPowerStatus(SystemPowerStatus& status)
{
    const auto now = std::chrono::steady_clock::now();
    if (haveLast_ && now - lastAt_ < reuse_) {
        status = last_;
        return lastOk_;
    }
    {
        std::unique_lock guard(lock_);
        // A read still out from an earlier call is not waited for again.
        const bool stillOut = asking_ && !ready_;
        if (!asking_) {
            asking_ = true;
            asked_.notify_all();
        }
        if (!stillOut)
            answered_.wait_for(guard, bound_, [this] { return ready_; });
        if (ready_) {
            last_ = answer_;
            lastOk_ = answerOk_;
            asking_ = false;
            ready_ = false;
        } else {
            last_ = kUnknown;
            lastOk_ = true;
        }
    }
    lastAt_ = now;
    haveLast_ = true;
    status = last_;
    return lastOk_;
}

} // namespace nembra
