#pragma once

#include "platform/PowerStatusSource.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nembra {

// The power status from the kernel's power-supply folder, read the way Windows reports it.
//
// - Line: 1 when any mains-like supply (Mains, USB and its kinds, BrickID, Wireless) is online, 0 when there
//   are such supplies and none is online. Without a readable one the batteries decide: discharging 0,
//   charging 1, otherwise 255.
// - Batteries: type Battery and present (no `present` file counts as present). Scope "Device" (mice,
//   keyboards, headsets) is not the machine's own and is skipped, as are UPS units. Several batteries are
//   summed; batteries that report in different units cannot be, so their percentages are averaged and the
//   times are unknown. A battery whose charge cannot be read at all gives flag and percent 255.
// - Flags by the rounded percentage: above 66 high (1), 5 to 32 low (2), below 5 critical (4) alone, so each
//   level is exactly one bit; 8 is added while any battery charges.
// - Times only on battery power with nothing charging, else -1; a power draw of 0 or unreadable gives -1,
//   one too small to give a time within 32 bits gives the largest.
// - No battery: flag 128, percent 255, times -1. No supply at all reads as a desktop: line 1. But no
//   battery while a Mains supply says it is offline (and nothing is online) is a battery gone for a
//   moment: line 0, flag and percent 255.
// - A negative charge or a capacity outside 0 to 100 is unreadable, never clamped into a figure.
// - A missing folder is a machine without supplies. The call fails only when the folder exists but cannot
//   be listed; the record is then all zeros.
//
// Each call reads the moving figures (line, status, charge, rate) afresh through descriptors kept open
// since the last scan. The folder is scanned again when a supply vanishes and every kRescanInterval
// calls, to notice a new one; the figures that hardly ever move (present, full charge) are read with
// each scan, and so is, outside sysfs, whether a supply's folder still exists.
class SysfsPowerStatus : public PowerStatusSource {
public:
    // Two seconds at the program's one reading per 250 ms tick.
    static constexpr int kRescanInterval = 8;

    // Calls within `reuse` of the last reading get that reading again: the program asks five times
    // a tick, and the kernel's figures do not change between those calls.
    explicit SysfsPowerStatus(std::string root = "/sys/class/power_supply",
                              std::chrono::milliseconds reuse = std::chrono::milliseconds(0));
    ~SysfsPowerStatus() override;
    SysfsPowerStatus(const SysfsPowerStatus&) = delete;
    SysfsPowerStatus& operator=(const SysfsPowerStatus&) = delete;

    bool getSystemPowerStatus(SystemPowerStatus& status) override;
    int32_t powerMilliwatts() const override { return milliwatts_; }

private:
    enum Attr {
        Online,
        Present,
        Status,
        EnergyNow,
        EnergyFull,
        ChargeNow,
        ChargeFull,
        Capacity,
        PowerNow,
        CurrentNow,
        VoltageNow,
        AttrCount
    };
    struct Supply {
        bool battery = false;
        bool mains = false; // type Mains itself, not a USB port
        int dir = -1;
        std::array<int, AttrCount> fd;
        // As read with the last scan.
        bool present = true;
        std::optional<int64_t> energyFull;
        std::optional<int64_t> chargeFull;
    };
    struct Tally;

    bool readStatus(SystemPowerStatus& status);
    bool rescan();
    void openSupply(int rootFd, const char* name);
    void closeSupplies();
    bool readSlowFigures();
    bool readSupplies(Tally& tally) const;
    static void addCharge(const Supply& battery, Tally& tally, bool& gone);

    std::string root_;
    std::vector<std::string> listing_; // every entry of the last scan, sorted, to tell whether anything changed
    std::vector<Supply> supplies_;     // the ones that count
    int callsUntilRescan_ = 0;
    bool stale_ = false;
    bool onSysfs_ = false; // the kernel's own folder: a vanished supply fails its reads
    std::chrono::milliseconds reuse_;
    std::chrono::steady_clock::time_point lastRead_{};
    bool haveLast_ = false;
    bool lastResult_ = false;
    SystemPowerStatus last_{};
    int32_t milliwatts_ = -1;
};

} // namespace nembra
