#pragma once

#include "platform/SystemSleep.h"

#include <cstdint>

namespace nembra {

class AppContext;

// Nonzero when the system lets this process ask for the given sleep (logind's answer is per kind).
int32_t EnableShutdownPrivilege(AppContext& ctx, SleepState state);

// -1 when the machine slept and has woken again, 0 when it was refused, failed or never slept.
// Both block until then, as a suspend does.
int16_t EnterStandby(AppContext& ctx);
int16_t EnterHibernate(AppContext& ctx);

} // namespace nembra
