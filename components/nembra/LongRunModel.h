#pragma once

#include "LongRunBackend.h"

#include <array>
#include <functional>

namespace nembra::longrun {

// A LongRun processor played in software where the kernel offers no cpufreq: 300 to 600 MHz in
// 100 MHz steps, a core voltage per step, four presets and a user range. In the dynamic modes the
// clock follows the machine's load, sampled at each currentStatus() call.
class LongRunModel : public LongRunBackend {
public:
    // Busy percent of the machine since the previous call, 0 to 100; negative when unknown.
    using LoadSource = std::function<int32_t()>;

    static constexpr int32_t Steps = 4;
    static constexpr std::array<int32_t, Steps> ClockMHz{300, 400, 500, 600};
    static constexpr std::array<int32_t, Steps> VoltageMV{1100, 1175, 1250, 1350};

    explicit LongRunModel(LoadSource load);

    const char* name() const override { return "LongRun model"; }
    int32_t maxClock() const override { return ClockMHz.back(); }
    int32_t minClock() const override { return ClockMHz.front(); }
    bool mode(int16_t& mode) override;
    bool currentStatus(int32_t& clock, int32_t& voltage, int32_t& level) override;
    bool setting(int32_t& low, int32_t& high) override;
    bool changeSetting(int32_t low, int32_t high) override;
    bool changeMode(int32_t mode) override;

private:
    void follow(int32_t load);

    LoadSource load_;
    int32_t mode_ = 1;
    bool userRange_ = false;
    int32_t lowStep_ = 0;
    int32_t highStep_ = Steps - 1;
    int32_t step_ = 0;
};

} // namespace nembra::longrun
