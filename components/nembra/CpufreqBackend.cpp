#include "CpufreqBackend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace nembra::longrun {

namespace {

constexpr int16_t HighPower = 1;
constexpr int16_t Economy = 2;
constexpr int16_t FixedMax = 3;
constexpr int16_t FixedMin = 4;
constexpr int16_t NoPreset = 5;

bool isEconomyEpp(std::string_view preference) { return preference == "power" || preference == "balance_power"; }

std::string_view firstGovernor(const CpufreqPolicy& policy, std::initializer_list<std::string_view> choices)
{
    for (const auto choice : choices)
        if (policy.offersGovernor(choice))
            return choice;
    // The kernel loads cpufreq_<name> on a write of a governor it does not list yet: the first
    // choice is worth a try, and a refusal then means the driver has none of them.
    return choices.size() > 0 ? *choices.begin() : std::string_view{};
}

// Energy-performance bias: the kernel's default, and the most frugal.
constexpr const char* NormalBias = "6";
constexpr const char* PowerBias = "15";
constexpr int64_t EconomyBiasFrom = 8;

std::string_view firstEpp(const CpufreqPolicy& policy, std::initializer_list<std::string_view> choices)
{
    for (const auto choice : choices)
        if (policy.offersEpp(choice))
            return choice;
    return {};
}

int32_t toMHz(int64_t kHz) { return static_cast<int32_t>((kHz + 500) / 1000); }

// The policy number of a folder named policyN, or -1.
int policyNumber(const std::string& name)
{
    constexpr std::string_view prefix = "policy";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int number = -1;
    const char* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), end, number);
    return ec == std::errc{} && ptr == end ? number : -1;
}

// A policy that scales by itself and has no energy preference: only the turbo switch tells its
// economy from high power.
bool turboIsTheEconomy(const CpufreqPolicy& policy) { return policy.isSelfScaling() && !policy.hasEpp(); }

} // namespace

struct CpufreqBackend::Target {
    std::string_view governor;
    std::string_view epp; // empty: leave the preference alone
    std::string_view bias; // empty: leave the energy-performance bias alone
    int64_t minKHz = 0;
    int64_t maxKHz = 0;
};

// Shared with the thread that waits for the helper; the thread may outlive the backend (the
// program ends while a password prompt is open) and then owns it alone.
struct CpufreqBackend::HelperRun {
    std::mutex mutex;
    bool finished = false;
    int status = -1;
};

struct CpufreqBackend::Write {
    const SysfsAttribute* attribute;
    std::string value;
    bool optional = false; // a refusal other than for permission leaves it and goes on
    bool isTurbo = false;
    std::optional<std::size_t> unlistedGovernor{}; // a governor tried without being listed: its policy
};

// cpufreq/boost (1 on) of acpi-cpufreq and amd-pstate, or intel_pstate/no_turbo (0 on).
struct CpufreqBackend::Turbo {
    SysfsAttribute attribute;
    std::string on;
    std::string off;
    std::optional<std::string> lockedAt{}; // what the switch held when the firmware refused a write
};

CpufreqBackend::CpufreqBackend(const std::filesystem::path& root, SysfsWriter writer,
                               std::shared_ptr<PrivilegedHelper> helper, HelperCalls helperCalls, int lookEvery)
    : root_(root), writer_(std::move(writer)), helper_(std::move(helper)),
      online_((root.parent_path() / "online").string()), helperCalls_(helperCalls), lookEvery_(lookEvery)
{
    std::array<char, 512> buffer;
    onlineText_ = online_.readWord(buffer);
    SysfsAttribute boost((root / "boost").string());
    SysfsAttribute noTurbo((root.parent_path() / "intel_pstate" / "no_turbo").string());
    if (boost.isOpen())
        turbo_.reset(new Turbo{std::move(boost), "1", "0"});
    else if (noTurbo.isOpen())
        turbo_.reset(new Turbo{std::move(noTurbo), "0", "1"});
    scan(false);
    lookAgain();
}

CpufreqBackend::~CpufreqBackend() = default;

// Takes in the policy folders not known yet and finds which known ones have CPUs online; a policy
// that is new or back online gets the present mode.
void CpufreqBackend::scan(bool giveMode)
{
    std::vector<std::pair<int, std::filesystem::path>> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        const int number = policyNumber(it->path().filename().string());
        if (number >= 0 && it->is_directory(error))
            folders.emplace_back(number, it->path());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<std::size_t> arrived;
    // A listing cut short by the open-file limit may have missed policies.
    const int listError = error.value();
    std::size_t unreached = listError == EMFILE || listError == ENFILE || listError == ENOMEM ? 1 : 0;
    for (const auto& [number, folder] : folders) {
        const auto known = std::find_if(policies_.begin(), policies_.end(),
                                        [&](const CpufreqPolicy& p) { return p.folder() == folder; });
        if (known != policies_.end()) {
            const bool online = known->hasOnlineCpu();
            if (online && !known->isActive())
                arrived.push_back(std::size_t(known - policies_.begin()));
            known->setActive(online);
            continue;
        }
        CpufreqPolicy policy(folder);
        if (!policy.isUsable()) {
            if (policy.isUnreached())
                ++unreached;
            continue;
        }
        // Keep the order of the numbers, which setting() and the tests rely on.
        const auto at = std::find_if(policies_.begin(), policies_.end(), [&](const CpufreqPolicy& p) {
            return policyNumber(p.folder().filename().string()) > number;
        });
        const auto position = std::size_t(at - policies_.begin());
        for (auto& index : arrived)
            if (index >= position)
                ++index;
        policies_.insert(at, std::move(policy));
        arrived.push_back(position);
    }
    unreached_ = unreached;
    for (const auto& policy : policies_) {
        minKHz_ = minKHz_ == 0 ? policy.cpuMinKHz() : std::min(minKHz_, policy.cpuMinKHz());
        maxKHz_ = std::max(maxKHz_, policy.cpuMaxKHz());
    }
    watchPolicies();
    if (giveMode && !arrived.empty())
        giveCurrentMode(arrived);
    // A policy new or back online starts from what it holds now.
    for (const std::size_t index : arrived) {
        policies_[index].look();
        policies_[index].seen = policies_[index].looked();
    }
}

// A look reads the mode and range of the watched policies only, one pread per value: all of
// them on an ordinary notebook, one of each kind (limits, driver, table) where there are so many
// that keeping their files open would crowd the program's open-file limit. The others are read
// when a change is made.
void CpufreqBackend::watchPolicies()
{
    constexpr std::size_t WatchAll = 32;
    for (std::size_t i = 0; i < policies_.size(); ++i) {
        bool watch = policies_.size() <= WatchAll;
        if (!watch && policies_[i].isActive()) {
            // One of a kind that is online: a watched policy going offline hands over to the next.
            const CpufreqPolicy& policy = policies_[i];
            watch = std::none_of(policies_.begin(), policies_.begin() + std::ptrdiff_t(i), [&](const CpufreqPolicy& earlier) {
                return earlier.isWatched() && earlier.isActive() && earlier.cpuMinKHz() == policy.cpuMinKHz()
                    && earlier.cpuMaxKHz() == policy.cpuMaxKHz() && earlier.driver() == policy.driver()
                    && earlier.availableKHz() == policy.availableKHz();
            });
        }
        if (policies_[i].isWatched() != watch) {
            policies_[i].watch(watch);
            // Taking over from one gone offline: the tick answers from this one now.
            if (watch)
                policies_[i].look();
        }
    }
}

// One read of the online CPU list per call; only a change of it costs a scan.
void CpufreqBackend::noticeHotplug()
{
    if (!online_.isOpen())
        return;
    // The list is one word ("0-3,5"): one pread, and no copy while it holds.
    std::array<char, 512> buffer;
    const std::string_view text = online_.readWord(buffer);
    if (text.empty() || text == onlineText_)
        return;
    onlineText_ = text;
    scan(true);
}

// A read failed: a policy without online CPUs is left out from now on, any other failure counts.
bool CpufreqBackend::offline(CpufreqPolicy& policy)
{
    if (policy.hasOnlineCpu())
        return false;
    policy.setActive(false);
    if (policy.isWatched())
        watchPolicies();
    return true;
}

bool CpufreqBackend::turboOff() const { return turbo_ && lookedTurbo_ == turbo_->off; }

bool CpufreqBackend::turboLocked() const { return turbo_ && turbo_->lockedAt; }

void CpufreqBackend::lookAtPolicies()
{
    for (auto& policy : policies_)
        if (policy.isActive() && policy.isWatched())
            policy.look();
}

// Everything another program or the firmware may change, one pread each; the online list last, so
// a policy that comes online is given the mode the others were just seen to hold.
void CpufreqBackend::look()
{
    sinceLook_ = 0;
    if (turbo_) {
        std::array<char, 16> buffer;
        lookedTurbo_ = turbo_->attribute.readWord(buffer);
        // A switch that moved since the firmware refused it was moved by the firmware (or its setup
        // utility): it may take a write again.
        if (turbo_->lockedAt && !lookedTurbo_.empty() && lookedTurbo_ != *turbo_->lockedAt)
            turbo_->lockedAt.reset();
    }
    lookAtPolicies();
    noticeHotplug();
}

bool CpufreqBackend::economyByBias(const CpufreqPolicy& policy) const
{
    const auto bias = policy.lookedBias();
    return bias && *bias >= EconomyBiasFrom;
}

int32_t CpufreqBackend::maxClock() const { return toMHz(maxKHz_); }

int32_t CpufreqBackend::minClock() const { return toMHz(minKHz_); }

int16_t CpufreqBackend::modeOf(const CpufreqPolicy& policy) const
{
    const PolicyLimits& held = policy.looked();
    if (held.minKHz == 0 || held.maxKHz == 0)
        return 0;
    const int32_t low = policy.percentOf(held.minKHz);
    const int32_t high = policy.percentOf(held.maxKHz);
    // A range pinned at one end is a fixed mode whatever the governor.
    if (low == 100 && high == 100)
        return FixedMax;
    if (low == 0 && high == 0)
        return FixedMin;
    // With turbo off the driver may lower the top and clamp the range to it: still the full span.
    bool full = low == 0 && high == 100;
    if (low == 0 && !full) {
        const int64_t top = policy.lookedTopKHz();
        full = top > 0 && top < policy.cpuMaxKHz() && held.maxKHz >= top;
    }
    if (!full)
        return NoPreset;

    const std::string_view governor = held.governor;
    const auto economyEpp = [&] { return policy.hasEpp() && isEconomyEpp(held.epp); };
    if (governor == "performance")
        return FixedMax;
    if (governor == "powersave") {
        if (!policy.isSelfScaling())
            return FixedMin;
        if (policy.hasEpp())
            return economyEpp() ? Economy : HighPower;
        // Turbo the firmware holds off says nothing of the mode: the bias does, where there is one.
        if (turboLocked())
            return economyByBias(policy) ? Economy : HighPower;
        return turboOff() ? Economy : HighPower;
    }
    if (governor == "conservative")
        return Economy;
    if (governor == "schedutil" || governor == "ondemand")
        return economyEpp() ? Economy : HighPower;
    return NoPreset;
}

bool CpufreqBackend::mode(int16_t& mode)
{
    collectHelper();
    if (lookEvery_ <= 0 || sinceLook_ >= lookEvery_)
        look();
    ++sinceLook_;
    int16_t common = 0;
    for (auto& policy : policies_) {
        if (!policy.isActive() || !policy.isWatched())
            continue;
        const int16_t own = modeOf(policy);
        if (own == 0) {
            if (offline(policy))
                continue;
            return false;
        }
        if (common == 0)
            common = own;
        else if (own != common)
            common = NoPreset;
    }
    if (common == 0)
        return false;
    mode = common;
    return true;
}

bool CpufreqBackend::currentStatus(int32_t& clock, int32_t& voltage, int32_t& level)
{
    // The fastest policy stands for the processor; one without online CPUs has no clock.
    int64_t fastest = -1;
    for (const auto& policy : policies_)
        if (policy.isActive())
            if (const auto kHz = policy.currentKHz())
                fastest = std::max(fastest, *kHz);
    if (fastest < 0)
        return false;
    clock = toMHz(fastest);
    // No kernel interface reports the core voltage.
    voltage = 0;
    const int64_t span = maxKHz_ - minKHz_;
    int64_t quarters = 4;
    if (span > 0)
        quarters = std::clamp<int64_t>(((fastest - minKHz_) * 4 + span / 2) / span, 0, 4);
    level = static_cast<int32_t>(quarters * 25);
    return true;
}

bool CpufreqBackend::setting(int32_t& low, int32_t& high)
{
    if (lookEvery_ <= 0)
        lookAtPolicies();
    // A range made here reads back as asked while every watched policy holds what it was given:
    // the same rule both ways, so the profile applied is the one the menu checks.
    if (current_ && current_->mode == NoPreset && holds(*current_)) {
        low = current_->low;
        high = current_->high;
        return true;
    }
    // Otherwise the widest policy's range, as positions on the whole span the program's clock
    // limits describe; one found offline makes way for the next widest.
    for (;;) {
        CpufreqPolicy* widest = nullptr;
        for (auto& policy : policies_)
            if (policy.isActive() && policy.isWatched()
                && (!widest || policy.cpuMaxKHz() - policy.cpuMinKHz() > widest->cpuMaxKHz() - widest->cpuMinKHz()))
                widest = &policy;
        if (!widest)
            return false;
        const PolicyLimits& held = widest->looked();
        if (held.minKHz != 0 && held.maxKHz != 0) {
            low = SpanPercentOf(minKHz_, maxKHz_, held.minKHz);
            high = SpanPercentOf(minKHz_, maxKHz_, held.maxKHz);
            return true;
        }
        if (!offline(*widest))
            return false;
    }
}

// One end of a range on one policy: the clock of the position on the whole span, held to the
// policy's limits and on its nearest frequency, the nearer the middle of the range on a tie.
int64_t CpufreqBackend::rangeKHz(const CpufreqPolicy& policy, int32_t percent, bool low) const
{
    return policy.offeredNear(SpanKHzAt(minKHz_, maxKHz_, percent), low);
}

bool CpufreqBackend::holds(const Request& request) const
{
    for (const auto& policy : policies_) {
        if (!policy.isActive() || !policy.isWatched())
            continue;
        int64_t minKHz = rangeKHz(policy, request.low, true);
        int64_t maxKHz = rangeKHz(policy, request.high, false);
        if (minKHz > maxKHz)
            minKHz = maxKHz;
        if (policy.looked().minKHz != minKHz || policy.looked().maxKHz != maxKHz)
            return false;
    }
    return true;
}

bool CpufreqBackend::changeSetting(int32_t low, int32_t high)
{
    low = std::clamp(low, 0, 100);
    high = std::clamp(high, 0, 100);
    // A profile may be stored with its ends crossed; the range it means is the same.
    if (low > high)
        std::swap(low, high);
    return apply({NoPreset, low, high});
}

bool CpufreqBackend::changeMode(int32_t mode)
{
    if (mode < HighPower || mode > FixedMin) {
        lastRefusal_ = Refusal::NotOffered;
        return false;
    }
    return apply({mode});
}

// What one policy is given for a change; turboMatters is set where turbo alone makes the mode.
Refusal CpufreqBackend::targetOf(const Request& request, const CpufreqPolicy& policy, Target& target,
                                 bool& turboMatters) const
{
    const int32_t mode = request.mode;
    switch (mode) {
    case HighPower:
    case NoPreset:
        // A user range keeps following the load inside its bounds, as high power does.
        target.governor = policy.isSelfScaling() ? "powersave" : firstGovernor(policy, {"schedutil", "ondemand"});
        if (policy.hasEpp()) {
            target.epp = firstEpp(policy, {"balance_performance", "default", "performance"});
            if (target.epp.empty())
                return Refusal::NotOffered;
        }
        if (mode == HighPower) {
            target.minKHz = policy.cpuMinKHz();
            target.maxKHz = policy.cpuMaxKHz();
        } else {
            target.minKHz = rangeKHz(policy, request.low, true);
            target.maxKHz = rangeKHz(policy, request.high, false);
            // A table too coarse for the range: its nearest frequency for both ends.
            if (target.minKHz > target.maxKHz)
                target.minKHz = target.maxKHz;
        }
        if (!policy.biasAttributes().empty())
            target.bias = NormalBias;
        break;
    case Economy:
        if (policy.isSelfScaling())
            target.governor = "powersave";
        else if (policy.offersGovernor("conservative"))
            target.governor = "conservative";
        else if (policy.hasEpp())
            target.governor = firstGovernor(policy, {"schedutil", "ondemand"});
        if (policy.hasEpp()) {
            target.epp = firstEpp(policy, {"power", "balance_power"});
            // Where only the preference tells economy from high power, it must be settable.
            if (target.epp.empty() && target.governor != "conservative")
                return Refusal::NotOffered;
        } else if (turboIsTheEconomy(policy)) {
            // The bias goes with turbo off where there is one; it alone makes economy when the
            // firmware holds turbo.
            const bool bias = !policy.biasAttributes().empty();
            if (bias)
                target.bias = PowerBias;
            if (!turbo_ || (turbo_->lockedAt && !bias))
                return Refusal::NotOffered;
            turboMatters = !bias;
        } else if (target.governor.empty()) {
            target.governor = firstGovernor(policy, {"conservative"});
        }
        target.minKHz = policy.cpuMinKHz();
        target.maxKHz = policy.cpuMaxKHz();
        break;
    case FixedMax:
        // With the range pinned any governor holds the clock; performance says so most plainly.
        target.governor = firstGovernor(policy, {"performance", "schedutil", "ondemand", "conservative", "powersave"});
        target.minKHz = policy.cpuMaxKHz();
        target.maxKHz = policy.cpuMaxKHz();
        break;
    case FixedMin:
        target.governor = firstGovernor(policy, {"powersave", "schedutil", "ondemand", "conservative", "performance"});
        if (policy.hasEpp() && target.governor != "performance")
            target.epp = firstEpp(policy, {"power"});
        target.minKHz = policy.cpuMinKHz();
        target.maxKHz = policy.cpuMinKHz();
        break;
    default:
        return Refusal::NotOffered;
    }
    return target.governor.empty() ? Refusal::NotOffered : Refusal::None;
}

Refusal CpufreqBackend::plan(const Request& request, const std::vector<std::size_t>& which, bool withTurbo,
                             std::vector<Write>& writes) const
{
    const int32_t mode = request.mode;
    bool turboMatters = false;
    std::vector<Write> policyWrites;
    for (const std::size_t index : which) {
        const CpufreqPolicy& policy = policies_[index];
        Target target;
        if (const Refusal refusal = targetOf(request, policy, target, turboMatters); refusal != Refusal::None)
            return refusal;
        const auto currentMax = policy.scalingMaxKHz();
        if (!currentMax)
            return Refusal::RefusedByKernel;
        // The governor first: the performance governor of intel_pstate refuses a new energy preference.
        Write governor{&policy.governorAttribute(), std::string(target.governor)};
        if (!policy.offersGovernor(target.governor))
            governor.unlistedGovernor = index;
        policyWrites.push_back(std::move(governor));
        if (!target.epp.empty())
            policyWrites.push_back({&policy.eppAttribute(), std::string(target.epp)});
        // A hint beside the mode: a bias the system refuses leaves the rest standing.
        if (!target.bias.empty())
            for (const auto& bias : policy.biasAttributes())
                policyWrites.push_back({&bias, std::string(target.bias), true});
        // Never let the minimum pass the maximum on the way: older kernels refuse that.
        Write minimum{&policy.scalingMinAttribute(), std::to_string(target.minKHz)};
        Write maximum{&policy.scalingMaxAttribute(), std::to_string(target.maxKHz)};
        if (target.minKHz > *currentMax) {
            policyWrites.push_back(std::move(maximum));
            policyWrites.push_back(std::move(minimum));
        } else {
            policyWrites.push_back(std::move(minimum));
            policyWrites.push_back(std::move(maximum));
        }
    }
    // Turbo goes on before the range asks for the top it opens, and off after the rest holds. A
    // switch the firmware has locked leaves the mode standing, unless turbo is what makes it.
    if (withTurbo && turbo_ && !turbo_->lockedAt) {
        const bool on = mode != Economy;
        Write turbo{&turbo_->attribute, on ? turbo_->on : turbo_->off, !turboMatters, true};
        if (on)
            writes.push_back(std::move(turbo));
        writes.insert(writes.end(), std::make_move_iterator(policyWrites.begin()),
                      std::make_move_iterator(policyWrites.end()));
        if (!on)
            writes.push_back(std::move(turbo));
    } else {
        writes.insert(writes.end(), std::make_move_iterator(policyWrites.begin()),
                      std::make_move_iterator(policyWrites.end()));
    }
    return Refusal::None;
}

Refusal CpufreqBackend::write(const std::vector<Write>& writes)
{
    // All or nothing: a refusal puts back every value already changed, in reverse order.
    std::vector<std::pair<const SysfsAttribute*, std::string>> done;
    const auto rollBack = [&](Refusal why) {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            writer_(it->first->path(), it->second);
        return why;
    };
    for (const auto& write : writes) {
        auto before = write.attribute->readText();
        if (!before)
            return rollBack(Refusal::RefusedByKernel);
        if (*before == write.value)
            continue;
        if (const int error = writer_(write.attribute->path(), write.value); error != 0) {
            if (error == EACCES)
                return rollBack(Refusal::NotPermitted);
            if (write.isTurbo && turbo_)
                turbo_->lockedAt = *before;
            if (write.optional)
                continue;
            return rollBack(write.unlistedGovernor ? Refusal::NotOffered : Refusal::RefusedByKernel);
        }
        if (write.unlistedGovernor)
            policies_[*write.unlistedGovernor].learnGovernor(write.value);
        done.emplace_back(write.attribute, std::move(*before));
    }
    return Refusal::None;
}

namespace {

std::vector<std::string> HelperWords(int32_t mode, int32_t low, int32_t high)
{
    if (mode == NoPreset)
        return {"range", std::to_string(low), std::to_string(high)};
    return {"mode", std::to_string(mode)};
}

Refusal RefusalOfHelper(int status)
{
    switch (status) {
    case helperexit::Applied: return Refusal::None;
    case helperexit::NotOffered: return Refusal::NotOffered;
    case helperexit::RefusedByKernel: return Refusal::RefusedByKernel;
    case helperexit::PkexecMissing: return Refusal::NoPkexec;
    case helperexit::HelperMissing: return Refusal::NoHelper;
    default: return Refusal::NotPermitted;
    }
}

} // namespace

// The same change through the privileged helper, which plans it afresh with this code as root.
Refusal CpufreqBackend::viaHelper(const Request& request)
{
    if (!helper_)
        return Refusal::NotPermitted;
    if (helperCalls_ == HelperCalls::Waited)
        return RefusalOfHelper(helper_->run(HelperWords(request.mode, request.low, request.high)));
    // One helper at a time (each may ask for a password); a newer change replaces one still waiting.
    if (helperRun_)
        helperWaiting_ = request;
    else
        startHelper(request);
    return Refusal::Waiting;
}

void CpufreqBackend::startHelper(const Request& request)
{
    auto run = std::make_shared<HelperRun>();
    helperRun_ = run;
    helperRequest_ = request;
    std::thread([helper = helper_, run, words = HelperWords(request.mode, request.low, request.high)] {
        const int status = helper->run(words);
        const std::lock_guard lock(run->mutex);
        run->status = status;
        run->finished = true;
    }).detach();
}

// Takes in the answer of a helper that finished, and gives the helper the change that waited.
void CpufreqBackend::collectHelper()
{
    if (!helperRun_)
        return;
    int status = -1;
    {
        const std::lock_guard lock(helperRun_->mutex);
        if (!helperRun_->finished)
            return;
        status = helperRun_->status;
    }
    helperRun_.reset();
    const Refusal refusal = RefusalOfHelper(status);
    if (refusal == Refusal::None) {
        current_ = helperRequest_;
        lookAgain();
    } else {
        look(); // what the helper tried and put back, or left
    }
    helperRequest_.reset();
    helperAnswer_ = refusal;
    if (helperWaiting_) {
        startHelper(*helperWaiting_);
        helperWaiting_.reset();
    }
}

HelperState CpufreqBackend::helperAnswer(Refusal& refusal)
{
    collectHelper();
    if (helperAnswer_) {
        refusal = *helperAnswer_;
        helperAnswer_.reset();
        return HelperState::Answered;
    }
    return helperRun_ ? HelperState::Busy : HelperState::Idle;
}

// Turbo that was off when the library started (an economy of an earlier run) may have hidden the
// driver's real top: turning it on first shows the top the range is then planned with. Answers the
// value to put back should the change fail.
std::optional<std::string> CpufreqBackend::turboOnFirst(const Request& request, Refusal& refusal)
{
    if (!turbo_ || turbo_->lockedAt || request.mode == Economy || !turboOff())
        return std::nullopt;
    if (const int error = writer_(turbo_->attribute.path(), turbo_->on); error != 0) {
        // Locked by the firmware: the mode goes on without it, and the switch is not tried again.
        if (error == EACCES)
            refusal = Refusal::NotPermitted;
        else
            turbo_->lockedAt = turbo_->off;
        return std::nullopt;
    }
    for (auto& policy : policies_)
        if (policy.learnTop())
            maxKHz_ = std::max(maxKHz_, policy.cpuMaxKHz());
    return turbo_->off;
}

bool CpufreqBackend::apply(const Request& request)
{
    collectHelper();
    look();
    // Policies left out for want of open files may be taken in now; while one is still out, no
    // change can reach every online CPU.
    if (unreached_ > 0)
        scan(false);
    if (unreached_ > 0) {
        lastRefusal_ = Refusal::RefusedByKernel;
        return false;
    }
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < policies_.size(); ++i)
        if (policies_[i].isActive())
            active.push_back(i);
    Refusal refusal = active.empty() ? Refusal::NotOffered : Refusal::None;
    std::optional<std::string> turboBefore;
    std::vector<Write> writes;
    if (refusal == Refusal::None)
        refusal = plan(request, active, true, writes);
    if (refusal == Refusal::None) {
        const bool lockedBefore = turboLocked();
        turboBefore = turboOnFirst(request, refusal);
        if (turboBefore || turboLocked() != lockedBefore) {
            writes.clear();
            refusal = plan(request, active, true, writes);
        }
    }
    if (refusal == Refusal::None)
        refusal = write(writes);
    if (refusal != Refusal::None && turboBefore)
        writer_(turbo_->attribute.path(), *turboBefore);
    if (refusal == Refusal::NotPermitted)
        refusal = viaHelper(request);
    lastRefusal_ = refusal;
    if (refusal != Refusal::None) {
        // The kernel holds what was put back, or what a failed put-back left: the tick shows that.
        look();
        return false;
    }
    current_ = request;
    // Made directly: an older change still waiting for the helper is moot.
    helperWaiting_.reset();
    lookAgain();
    return true;
}

// After a change of our own, what the kernel holds is the new ground for telling another's.
void CpufreqBackend::lookAgain()
{
    look();
    for (auto& policy : policies_)
        if (policy.isActive())
            policy.seen = policy.isWatched() ? policy.looked() : policy.held();
    seenTurbo_ = turboText();
}

std::string CpufreqBackend::turboText() const
{
    if (!turbo_)
        return {};
    if (lookedTurbo_ == turbo_->on)
        return "on";
    return lookedTurbo_ == turbo_->off ? "off" : "";
}

bool CpufreqBackend::limits(std::size_t index, std::string& name, PolicyLimits& asked, PolicyLimits& held)
{
    if (index >= policies_.size())
        return false;
    const CpufreqPolicy& policy = policies_[index];
    name = policy.folder().filename().string();
    asked = {};
    held = policy.isActive() ? policy.held() : PolicyLimits{};
    if (!current_ || !policy.isActive())
        return true;
    Target target;
    bool turboMatters = false;
    if (targetOf(*current_, policy, target, turboMatters) != Refusal::None)
        return true;
    asked.minKHz = target.minKHz;
    asked.maxKHz = target.maxKHz;
    asked.governor = target.governor;
    asked.epp = target.epp;
    return true;
}

void CpufreqBackend::turbo(std::string& asked, std::string& held)
{
    held = turboText();
    // Told apart from an off of our own: the firmware keeps it so.
    if (!held.empty() && turboLocked())
        held += " (firmware)";
    asked.clear();
    if (turbo_ && current_)
        asked = current_->mode == Economy ? "off" : "on";
}

bool CpufreqBackend::foreignChange(std::string& what)
{
    const auto mhz = [](int64_t kHz) { return std::to_string(toMHz(kHz)); };
    look();
    for (auto& policy : policies_) {
        if (!policy.isActive() || !policy.isWatched())
            continue;
        const PolicyLimits& now = policy.looked();
        if (now.minKHz == 0 || now.maxKHz == 0 || now == policy.seen)
            continue;
        std::string changes;
        const auto add = [&](const char* field, const std::string& before, const std::string& after, const char* unit) {
            if (before != after)
                changes += (changes.empty() ? "" : ", ") + std::string(field) + " " + before + " -> " + after + unit;
        };
        add("min", mhz(policy.seen.minKHz), mhz(now.minKHz), " MHz");
        add("max", mhz(policy.seen.maxKHz), mhz(now.maxKHz), " MHz");
        add("governor", policy.seen.governor, now.governor, "");
        add("energy preference", policy.seen.epp, now.epp, "");
        policy.seen = now;
        what = policy.folder().filename().string() + ": " + changes;
        return true;
    }
    if (const std::string now = turboText(); !now.empty() && now != seenTurbo_) {
        what = "turbo " + (seenTurbo_.empty() ? std::string("?") : seenTurbo_) + " -> " + now;
        seenTurbo_ = now;
        return true;
    }
    return false;
}

// A policy that came online follows the others: the last change made here, or else the preset
// the others hold.
void CpufreqBackend::giveCurrentMode(const std::vector<std::size_t>& which)
{
    std::optional<Request> request = current_;
    if (!request) {
        int16_t common = 0;
        for (std::size_t i = 0; i < policies_.size(); ++i) {
            if (!policies_[i].isActive() || std::find(which.begin(), which.end(), i) != which.end())
                continue;
            const int16_t own = modeOf(policies_[i]);
            common = common == 0 || common == own ? own : NoPreset;
        }
        if (common < HighPower || common > FixedMin)
            return;
        request = Request{common};
    }
    std::vector<Write> writes;
    if (plan(*request, which, false, writes) != Refusal::None)
        return;
    // A helper at work or a change waiting for it plans every policy afresh, this one too; the
    // newer change waiting must not be replaced by this older one.
    const bool helperAtWork = helperRun_ || helperWaiting_;
    if (write(writes) == Refusal::NotPermitted && !helperAtWork)
        viaHelper(*request);
}

} // namespace nembra::longrun
