/*
 * Plays a processor with four clock steps, taking the clock and voltage it reports from fixed
 * tables. changeMode() and changeSetting() set the band of steps allowed, lowStep_ to highStep_,
 * and pull step_ into it at once. currentStatus() passes a fresh load to follow(), which moves
 * step_ inside that band, so under a changing load the clock moves only when it is polled.
 */
#include "LongRunModel.h"

#include <algorithm>
#include <utility>

namespace nembra::longrun {

namespace {

constexpr int32_t HighPower = 1;
constexpr int32_t Economy = 2;
constexpr int32_t FixedMax = 3;
constexpr int32_t FixedMin = 4;
constexpr int32_t UserRange = 5;

// The load from which each step is wanted. High power asks for speed early, economy late.
constexpr std::array<int32_t, LongRunModel::Steps> HighPowerFrom{0, 10, 35, 60};
constexpr std::array<int32_t, LongRunModel::Steps> EconomyFrom{0, 40, 65, 90};

// The highest step whose threshold the load has reached: a load of 50 gives step 2 for high power
// (35 reached, 60 not) but step 1 for economy.
int32_t wantedStep(const std::array<int32_t, LongRunModel::Steps>& from, int32_t load)
{
    int32_t step = 0;
    while (step + 1 < LongRunModel::Steps && load >= from[step + 1])
        ++step;
    return step;
}

// Whole percents, rounded down: steps 0 to 3 give 0, 33, 66 and 100.
int32_t percentOfStep(int32_t step) { return step * 100 / (LongRunModel::Steps - 1); }

int32_t stepOfPercent(int32_t percent)
{
    const int32_t last = LongRunModel::Steps - 1;
    // Rounds to the nearest step, so 49 gives 1 and 50 gives 2. The percents of percentOfStep()
    // come back to their own step: 66 gives 496 / 200 = 2.
    return (std::clamp(percent, 0, 100) * last * 2 + 100) / 200;
}

} // namespace

LongRunModel::LongRunModel(LoadSource load) : load_(std::move(load)) {}

bool LongRunModel::mode(int16_t& mode)
{
    mode = static_cast<int16_t>(userRange_ ? UserRange : mode_);
    return true;
}

bool LongRunModel::currentStatus(int32_t& clock, int32_t& voltage, int32_t& level)
{
    // The fixed modes and an empty load source leave the step alone.
    if (load_ && (userRange_ || mode_ == HighPower || mode_ == Economy))
        follow(load_());
    clock = ClockMHz[step_];
    voltage = VoltageMV[step_];
    level = percentOfStep(step_);
    return true;
}

void LongRunModel::follow(int32_t load)
{
    // An unknown load holds the present step.
    if (load < 0)
        return;
    load = std::min(load, 100);
    const bool economy = !userRange_ && mode_ == Economy;
    const int32_t wanted = std::clamp(wantedStep(economy ? EconomyFrom : HighPowerFrom, load), lowStep_, highStep_);
    // High power climbs at once and comes down a step at a time; economy the other way round.
    if (wanted > step_)
        step_ = economy ? step_ + 1 : wanted;
    else if (wanted < step_)
        step_ = economy ? wanted : step_ - 1;
}

bool LongRunModel::setting(int32_t& low, int32_t& high)
{
    low = percentOfStep(lowStep_);
    high = percentOfStep(highStep_);
    return true;
}

bool LongRunModel::changeSetting(int32_t low, int32_t high)
{
    int32_t lowStep = stepOfPercent(low);
    int32_t highStep = stepOfPercent(high);
    // A profile may be stored with its ends crossed; the range it means is the same.
    if (lowStep > highStep)
        std::swap(lowStep, highStep);
    lastRefusal_ = Refusal::None;
    userRange_ = true;
    lowStep_ = lowStep;
    highStep_ = highStep;
    step_ = std::clamp(step_, lowStep_, highStep_);
    return true;
}

bool LongRunModel::changeMode(int32_t mode)
{
    if (mode < HighPower || mode > FixedMin) {
        lastRefusal_ = Refusal::NotOffered;
        return false;
    }
    lastRefusal_ = Refusal::None;
    mode_ = mode;
    userRange_ = false;
    // A fixed mode closes the band to one step: 3 to 3 for the maximum, 0 to 0 for the minimum.
    lowStep_ = mode == FixedMax ? Steps - 1 : 0;
    highStep_ = mode == FixedMin ? 0 : Steps - 1;
    step_ = std::clamp(step_, lowStep_, highStep_);
    return true;
}

} // namespace nembra::longrun
