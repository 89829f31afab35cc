#pragma once

#include "SysfsWriter.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nembra::longrun::test {

// Writes to a plain-file cpu tree with the checks the kernel makes: a governor or energy
// preference it does not offer, a frequency outside the limits or past the other end of the range,
// an energy preference under the performance governor (intel_pstate says EBUSY). Files listed in
// refuse answer their errno as a kernel that says no would; refuseAll answers every write so.
// Policies in turboOffTop play a driver that lowers its top while turbo is off (intel_pstate,
// amd-pstate): cpuinfo_max_freq drops to the value given, scaling_max_freq is held under it and
// comes back to what was asked for when turbo is on again.
class FakeKernel {
public:
    std::map<std::string, int> refuse; // "policy1/scaling_min_freq", "intel_pstate/no_turbo" -> errno
    int refuseAll = 0;
    std::map<std::string, long long> turboOffTop; // "policy0" -> kHz
    std::map<std::string, long long> turboOnTop;  // where the tree starts with turbo off: the top it hides
    std::vector<std::string> writes;              // "policy0/scaling_governor=performance", in order
    // Governors built as modules: a write of one not listed loads it, and the policy lists it.
    std::set<std::string> loadableGovernors;
    // A cap of the firmware's: scaling_max_freq takes a write above it and holds the cap.
    std::map<std::string, long long> capMax; // "policy0" -> kHz

    SysfsWriter writer();
    int write(const std::string& path, std::string_view value);

private:
    void switchTurbo(const std::string& cpufreqRoot, bool on);
    std::map<std::string, long long> topWithTurbo_;
    std::map<std::string, long long> asked_; // scaling_max_freq asked for, per policy folder
};

} // namespace nembra::longrun::test
