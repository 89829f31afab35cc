#pragma once

#include "platform/PowerStatusSource.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace nembra {

// Asks another source on a thread of its own and waits for it at most `bound`: a driver's file
// that takes its time (an embedded controller behind `capacity` or `energy_now`) must not hold the
// tick. A reading that is not back in time is unknown (line, flag and percent 255, times -1);
// while that read is still out, every call answers unknown at once, and the first call after it
// came back gets its figures. Calls within `reuse` of the last answer get that answer again.
class BoundedPowerStatus : public PowerStatusSource {
public:
    BoundedPowerStatus(std::unique_ptr<PowerStatusSource> source, std::chrono::milliseconds bound,
                       std::chrono::milliseconds reuse);
    ~BoundedPowerStatus() override;
    BoundedPowerStatus(const BoundedPowerStatus&) = delete;
    BoundedPowerStatus& operator=(const BoundedPowerStatus&) = delete;

    bool getSystemPowerStatus(SystemPowerStatus& status) override;

    static constexpr SystemPowerStatus kUnknown{255, 255, 255, 0, -1, -1};

private:
    void run();

    std::unique_ptr<PowerStatusSource> source_;
    std::chrono::milliseconds bound_;
    std::chrono::milliseconds reuse_;
    std::mutex lock_;
    std::condition_variable asked_;
    std::condition_variable answered_;
    bool asking_ = false;   // a read is out
    bool ready_ = false;    // its answer waits to be taken
    bool stop_ = false;
    SystemPowerStatus answer_{};
    bool answerOk_ = false;
    // The last answer given, for the calls within `reuse`; touched by the caller's thread only.
    SystemPowerStatus last_{};
    bool lastOk_ = false;
    std::chrono::steady_clock::time_point lastAt_{};
    bool haveLast_ = false;
    std::thread worker_;
};

} // namespace nembra
