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

int32_t GetBatteryLifeTime(AppContext& ctx)
{
    SystemPowerStatus status;
    ReadStatus(ctx, status);
    return status.BatteryLifeTime;
}

int32_t GetBatteryFullLifeTime(AppContext& ctx)
{
    SystemPowerStatus status;
    ReadStatus(ctx, status);
    return status.BatteryFullLifeTime;
}

int16_t GetBatteryFlag(AppContext& ctx)
{
    SystemPowerStatus status;
    if (!ReadStatus(ctx, status) || status.BatteryFlag >= 255)
        return -1;
    return int16_t(status.BatteryFlag);
}

int16_t GetBatteryPercent(AppContext& ctx)
{
    SystemPowerStatus status;
    if (!ReadStatus(ctx, status) || status.BatteryLifePercent > 100)
        return -1;
    return int16_t(status.BatteryLifePercent);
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

int16_t GetACLineStatus(AppContext& ctx)
{
    SystemPowerStatus status;
    if (!ReadStatus(ctx, status) || status.ACLineStatus > 1)
        return -1;
    return int16_t(status.ACLineStatus);
}

} // namespace nembra
