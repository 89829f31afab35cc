#pragma once

#include <cstdint>

namespace nembra {

// SYSTEM_POWER_STATUS, field for field.
struct SystemPowerStatus {
    uint8_t ACLineStatus = 0;       // 0 offline, 1 online, 255 unknown
    uint8_t BatteryFlag = 0;        // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
    uint8_t BatteryLifePercent = 0; // 0..100, 255 unknown
    uint8_t Reserved1 = 0;
    int32_t BatteryLifeTime = 0;     // seconds, -1 unknown
    int32_t BatteryFullLifeTime = 0; // seconds, -1 unknown
};
static_assert(sizeof(SystemPowerStatus) == 12);

class PowerStatusSource {
public:
    virtual ~PowerStatusSource() = default;
    // GetSystemPowerStatus: false when the system cannot be asked at all.
    virtual bool getSystemPowerStatus(SystemPowerStatus& status) = 0;
    // The power the batteries gave or took at the last reading, in milliwatts; -1 where they
    // report neither a power nor a current and a voltage.
    virtual int32_t powerMilliwatts() const { return -1; }
};

} // namespace nembra
