#pragma once

#include "platform/SystemSleep.h"

#include <QString>

#include <atomic>
#include <chrono>

namespace nembra {

// Standby, hibernation and power-off through logind on the system bus (or the bus at `busAddress`).
// Every call has a bound of its own (`callBound`), runs on a thread of its own, and the calling
// thread keeps its event loop running meanwhile, so a logind that does not answer holds nothing.
class LogindSleep : public SystemSleep {
public:
    explicit LogindSleep(QString busAddress = {}, std::chrono::milliseconds resumeBound = std::chrono::minutes(2),
                         std::chrono::milliseconds callBound = std::chrono::seconds(3));

    // CanSuspend / CanHibernate: "yes" or "challenge" give 1. A "challenge" makes the next request
    // of that kind the interactive one, so the desktop's authorization agent asks the user.
    int32_t AdjustShutdownPrivilege(SleepState state) override;
    // Suspend / Hibernate, then waits for PrepareForSleep(false), the resume. 0 at once when
    // logind refuses or does not answer, 0 when no resume comes within the bound.
    int32_t SetSystemPowerState(bool suspend, bool force) override;

    // CanSuspend / CanHibernate / CanPowerOff answering "yes".
    bool offers(PowerAction action) override;
    // Suspend(false) / Hibernate(false) / PowerOff(false).
    void request(PowerAction action, std::function<void(ActionOutcome)> done) override;

    // The request alone, for callers that do not wait for the resume: 1 when logind took it.
    int32_t requestSleep(bool suspend);

private:
    QString address_;
    std::chrono::milliseconds bound_;
    std::chrono::milliseconds callBound_;
    std::atomic<bool> challenged_[2] = {false, false}; // by SleepState
};

} // namespace nembra
