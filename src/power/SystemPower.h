#pragma once

#include <cstdint>

namespace nembra {

class AppContext;

// The five battery and mains figures, each asked of the system afresh.
int32_t GetBatteryLifeTime(AppContext& ctx);     // seconds, -1 unknown, 0 when the system cannot be asked
int32_t GetBatteryFullLifeTime(AppContext& ctx); // seconds, -1 unknown, 0 when the system cannot be asked
int16_t GetBatteryFlag(AppContext& ctx);         // 0..254, -1 unknown
int16_t GetBatteryPercent(AppContext& ctx);      // 0..100, -1 unknown
int16_t GetACLineStatus(AppContext& ctx);        // 0 offline, 1 online, -1 unknown

// The same five from one asking, so they belong to one reading.
struct PowerInputs {
    int32_t lifeTime = 0;
    int32_t fullLifeTime = 0;
    int16_t flag = -1;
    int16_t percent = -1;
    int16_t acLine = -1;
};
PowerInputs ReadPowerInputs(AppContext& ctx);

} // namespace nembra
