#include "hotkeys/SystemPowerState.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"


namespace nembra {

namespace {

int16_t EnterSleep(AppContext& ctx, SleepState state)
{
    // Only the NT family asks for the right first.
    if (TagContains(GetPlatformName(ctx), QStringLiteral("winnt")) && EnableShutdownPrivilege(ctx, state) == 0)
        return 0;
    // Not forced: other programs may refuse.
    return ctx.platform.sleep->SetSystemPowerState(state == SleepState::Standby, false) == 1 ? -1 : 0;
}

} // namespace

int32_t EnableShutdownPrivilege(AppContext& ctx, SleepState state)
{
    return ctx.platform.sleep->AdjustShutdownPrivilege(state);
}

int16_t EnterStandby(AppContext& ctx)
{
    return EnterSleep(ctx, SleepState::Standby);
}

int16_t EnterHibernate(AppContext& ctx)
{
    return EnterSleep(ctx, SleepState::Hibernate);
}

} // namespace nembra
