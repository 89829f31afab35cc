#pragma once

#include "platform/PowerStatusSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

namespace nembra {

// Asks another source on a thread of its own and waits for it at most `bound`: a driver's file
// that takes its time (an embedded controller behind `capacity` or `energy_now`) must not hold the
// tick. A reading that is not back within `bound` of being asked is unknown (line, flag and percent
// 255, times -1); while that read is still out, every call answers unknown at once, and the first
// call after it came back gets its figures. Calls within `reuse` of the last answer get that answer
// again.
//
// Reading ahead, so a tick neither waits nor wakes the thread each time: a reading younger than
// `expire` is given at once, and from the age `refresh` on the next one is asked for in the
// background and taken by a later call. An older reading (the first call, a long pause) is read
// afresh and waited for. With `expire` 0 every call reads afresh.
//
// `invalidate()` (the supply changed) makes the held reading old at once: the next call reads
// afresh and waits for it as the first one does. A read that was out when the change came is taken
// as old too, and however many changes come between two calls, the next call reads once.
class BoundedPowerStatus : public PowerStatusSource {
public:
    BoundedPowerStatus(std::unique_ptr<PowerStatusSource> source, std::chrono::milliseconds bound,
                       std::chrono::milliseconds reuse, std::chrono::milliseconds refresh = {},
                       std::chrono::milliseconds expire = {});
    ~BoundedPowerStatus() override;
    BoundedPowerStatus(const BoundedPowerStatus&) = delete;
    BoundedPowerStatus& operator=(const BoundedPowerStatus&) = delete;

    bool getSystemPowerStatus(SystemPowerStatus& status) override;
    // Safe from any thread.
    void invalidate() { generation_.fetch_add(1, std::memory_order_relaxed); }
    // The power of the answer last given; unknown with an unknown reading.
    int32_t powerMilliwatts() const override { return lastMilliwatts_; }

    static constexpr SystemPowerStatus kUnknown{255, 255, 255, 0, -1, -1};

private:
    using Time = std::chrono::nanoseconds; // since boot, a suspend included
    struct Reading {
        SystemPowerStatus status{};
        bool ok = false;
        int32_t milliwatts = -1;
        Time at{};
        uint64_t generation = 0; // of the changes counted when the read began
    };
    static Time Now();
    void run();
    void ask(Time now);
    bool takeAnswer();
    bool waitForAnswer(std::unique_lock<std::mutex>& guard, Time deadline, Time now);

    std::unique_ptr<PowerStatusSource> source_;
    std::chrono::milliseconds bound_;
    std::chrono::milliseconds reuse_;
    std::chrono::milliseconds refresh_;
    std::chrono::milliseconds expire_;
    std::atomic<uint64_t> generation_{0};
    std::mutex lock_;
    std::condition_variable asked_;
    std::condition_variable answered_;
    bool asking_ = false; // a read is out
    bool ready_ = false;  // its answer waits to be taken
    bool stop_ = false;
    Time askedAt_{};
    Reading answer_;
    // The reading taken last and the answer given last; touched by the caller's thread only.
    Reading reading_;
    bool haveReading_ = false;
    SystemPowerStatus last_{};
    bool lastOk_ = false;
    int32_t lastMilliwatts_ = -1;
    Time lastAt_{};
    uint64_t lastGeneration_ = 0;
    bool haveLast_ = false;
    cpu_set_t allowed_{}; // the processors the reader may use between reads
    bool steer_ = false;  // the reader is sent to the caller's processor for each read
    std::thread worker_;
};

} // namespace nembra
