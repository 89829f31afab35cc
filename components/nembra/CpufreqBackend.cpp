#include "CpufreqBackend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <string>
#include <system_error>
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
    return {};
}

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
    int64_t minKHz = 0;
    int64_t maxKHz = 0;
};

struct CpufreqBackend::Write {
    const SysfsAttribute* attribute;
    std::string value;
    bool optional = false; // a refusal other than for permission leaves it and goes on
};

// cpufreq/boost (1 on) of acpi-cpufreq and amd-pstate, or intel_pstate/no_turbo (0 on).
struct CpufreqBackend::Turbo {
    SysfsAttribute attribute;
    std::string on;
    std::string off;
};

CpufreqBackend::CpufreqBackend(const std::filesystem::path& root, SysfsWriter writer,
                               std::shared_ptr<PrivilegedHelper> helper)
    : root_(root), writer_(std::move(writer)), helper_(std::move(helper)),
      online_((root.parent_path() / "online").string())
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
        if (!policy.isUsable())
            continue;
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
    for (const auto& policy : policies_) {
        minKHz_ = minKHz_ == 0 ? policy.cpuMinKHz() : std::min(minKHz_, policy.cpuMinKHz());
        maxKHz_ = std::max(maxKHz_, policy.cpuMaxKHz());
    }
    if (giveMode && !arrived.empty())
        giveCurrentMode(arrived);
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
    return true;
}

bool CpufreqBackend::turboOff() const
{
    if (!turbo_)
        return false;
    std::array<char, 16> buffer;
    return turbo_->attribute.readWord(buffer) == turbo_->off;
}

int32_t CpufreqBackend::maxClock() const { return toMHz(maxKHz_); }

int32_t CpufreqBackend::minClock() const { return toMHz(minKHz_); }

int16_t CpufreqBackend::modeOf(const CpufreqPolicy& policy) const
{
    const auto minKHz = policy.scalingMinKHz();
    const auto maxKHz = policy.scalingMaxKHz();
    if (!minKHz || !maxKHz)
        return 0;
    const int32_t low = policy.percentOf(*minKHz);
    const int32_t high = policy.percentOf(*maxKHz);
    // A range pinned at one end is a fixed mode whatever the governor.
    if (low == 100 && high == 100)
        return FixedMax;
    if (low == 0 && high == 0)
        return FixedMin;
    // With turbo off the driver may lower the top and clamp the range to it: still the full span.
    bool full = low == 0 && high == 100;
    if (low == 0 && !full) {
        const auto top = policy.currentTopKHz();
        full = top && *top < policy.cpuMaxKHz() && *maxKHz >= *top;
    }
    if (!full)
        return NoPreset;

    std::array<char, 64> governorBuffer;
    std::array<char, 64> eppBuffer;
    const std::string_view governor = policy.governor(governorBuffer);
    const auto economyEpp = [&] { return policy.hasEpp() && isEconomyEpp(policy.epp(eppBuffer)); };
    if (governor == "performance")
        return FixedMax;
    if (governor == "powersave") {
        if (!policy.isSelfScaling())
            return FixedMin;
        if (policy.hasEpp())
            return economyEpp() ? Economy : HighPower;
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
    noticeHotplug();
    int16_t common = 0;
    for (auto& policy : policies_) {
        if (!policy.isActive())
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
    // The widest policy's span is the one the program's clock limits describe; one found offline
    // makes way for the next widest.
    for (;;) {
        CpufreqPolicy* widest = nullptr;
        for (auto& policy : policies_)
            if (policy.isActive()
                && (!widest || policy.cpuMaxKHz() - policy.cpuMinKHz() > widest->cpuMaxKHz() - widest->cpuMinKHz()))
                widest = &policy;
        if (!widest)
            return false;
        const auto minKHz = widest->scalingMinKHz();
        const auto maxKHz = widest->scalingMaxKHz();
        if (minKHz && maxKHz) {
            low = widest->percentOf(*minKHz);
            high = widest->percentOf(*maxKHz);
            return true;
        }
        if (!offline(*widest))
            return false;
    }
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

Refusal CpufreqBackend::plan(const Request& request, const std::vector<std::size_t>& which, bool withTurbo,
                             std::vector<Write>& writes) const
{
    const int32_t mode = request.mode;
    bool turboMatters = false;
    std::vector<Write> policyWrites;
    for (const std::size_t index : which) {
        const CpufreqPolicy& policy = policies_[index];
        Target target;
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
            target.minKHz = mode == HighPower ? policy.cpuMinKHz() : policy.kHzAt(request.low);
            target.maxKHz = mode == HighPower ? policy.cpuMaxKHz() : policy.kHzAt(request.high);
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
                if (!turbo_)
                    return Refusal::NotOffered;
                turboMatters = true;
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
        if (target.governor.empty())
            return Refusal::NotOffered;
        const auto currentMax = policy.scalingMaxKHz();
        if (!currentMax)
            return Refusal::RefusedByKernel;
        // The governor first: the performance governor of intel_pstate refuses a new energy preference.
        policyWrites.push_back({&policy.governorAttribute(), std::string(target.governor)});
        if (!target.epp.empty())
            policyWrites.push_back({&policy.eppAttribute(), std::string(target.epp)});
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
    if (withTurbo && turbo_) {
        const bool on = mode != Economy;
        Write turbo{&turbo_->attribute, on ? turbo_->on : turbo_->off, !turboMatters};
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
            if (write.optional)
                continue;
            return rollBack(Refusal::RefusedByKernel);
        }
        done.emplace_back(write.attribute, std::move(*before));
    }
    return Refusal::None;
}

// The same change through the privileged helper, which plans it afresh with this code as root.
Refusal CpufreqBackend::viaHelper(const Request& request)
{
    if (!helper_)
        return Refusal::NotPermitted;
    std::vector<std::string> words;
    if (request.mode == NoPreset)
        words = {"range", std::to_string(request.low), std::to_string(request.high)};
    else
        words = {"mode", std::to_string(request.mode)};
    switch (helper_->run(words)) {
    case helperexit::Applied: return Refusal::None;
    case helperexit::NotOffered: return Refusal::NotOffered;
    case helperexit::RefusedByKernel: return Refusal::RefusedByKernel;
    case helperexit::PkexecMissing: return Refusal::NoPkexec;
    case helperexit::HelperMissing: return Refusal::NoHelper;
    default: return Refusal::NotPermitted;
    }
}

// Turbo that was off when the library started (an economy of an earlier run) may have hidden the
// driver's real top: turning it on first shows the top the range is then planned with. Answers the
// value to put back should the change fail.
std::optional<std::string> CpufreqBackend::turboOnFirst(const Request& request, Refusal& refusal)
{
    if (!turbo_ || request.mode == Economy || !turboOff())
        return std::nullopt;
    if (const int error = writer_(turbo_->attribute.path(), turbo_->on); error != 0) {
        // Locked by the firmware: the mode goes on without it, as planned.
        if (error == EACCES)
            refusal = Refusal::NotPermitted;
        return std::nullopt;
    }
    for (auto& policy : policies_)
        if (policy.learnTop())
            maxKHz_ = std::max(maxKHz_, policy.cpuMaxKHz());
    return turbo_->off;
}

bool CpufreqBackend::apply(const Request& request)
{
    noticeHotplug();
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
        turboBefore = turboOnFirst(request, refusal);
        if (turboBefore) {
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
    if (refusal != Refusal::None)
        return false;
    current_ = request;
    return true;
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
    if (write(writes) == Refusal::NotPermitted)
        viaHelper(*request);
}

} // namespace nembra::longrun
