#include "power/SystemPower.h"

#include "core/AppContext.h"
#include "platform/PowerStatusSource.h"

namespace nembra {

namespace {

// The record stays zero when the call fails, which is what the two time readers report then.
bool ReadStatus(AppContext& ctx, SystemPowerStatus& status)
{
    status = {};
    return ctx.platform.power->getSystemPowerStatus(status);
}

} // namespace

// The five figures read one at a time, each asked afresh, by the rules of the reading as a whole.
int32_t GetBatteryLifeTime(AppContext& ctx)
{
    return ReadPowerInputs(ctx).lifeTime;
}

int32_t GetBatteryFullLifeTime(AppContext& ctx)
{
    return ReadPowerInputs(ctx).fullLifeTime;
}

int16_t GetBatteryFlag(AppContext& ctx)
{
    return ReadPowerInputs(ctx).flag;
}

int16_t GetBatteryPercent(AppContext& ctx)
{
    return ReadPowerInputs(ctx).percent;
}

int16_t GetACLineStatus(AppContext& ctx)
{
    return ReadPowerInputs(ctx).acLine;
}

PowerInputs ReadPowerInputs(AppContext& ctx)
{
    SystemPowerStatus status;
    PowerInputs in;
    const bool read = ReadStatus(ctx, status);
    in.lifeTime = status.BatteryLifeTime;
    in.fullLifeTime = status.BatteryFullLifeTime;
    if (!read)
        return in;
    in.flag = status.BatteryFlag >= 255 ? -1 : int16_t(status.BatteryFlag);
    in.percent = status.BatteryLifePercent > 100 ? -1 : int16_t(status.BatteryLifePercent);
    in.acLine = status.ACLineStatus > 1 ? -1 : int16_t(status.ACLineStatus);
    return in;
}

} // namespace nembra
