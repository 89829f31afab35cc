#pragma once

#include "platform/SystemSleep.h"

#include <QString>

#include <chrono>

namespace nembra {

// Standby and hibernation through logind on the system bus (or the bus at `busAddress`).
class LogindSleep : public SystemSleep {
public:
    explicit LogindSleep(QString busAddress = {}, std::chrono::milliseconds resumeBound = std::chrono::minutes(2));

    // CanSuspend / CanHibernate: "yes" or "challenge" give 1.
    int32_t AdjustShutdownPrivilege(SleepState state) override;
    // Suspend(false) / Hibernate(false), then waits for PrepareForSleep(false), the resume, on a
    // thread of its own so the caller's thread runs nothing meanwhile. 0 at once when logind
    // refuses, 0 when no resume comes within the bound.
    int32_t SetSystemPowerState(bool suspend, bool force) override;

    // The request alone, for callers that do not wait for the resume: 1 when logind took it.
    int32_t requestSleep(bool suspend);

private:
    QString address_;
    std::chrono::milliseconds bound_;
};

} // namespace nembra
