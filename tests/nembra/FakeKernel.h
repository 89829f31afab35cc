#pragma once

#include "SysfsWriter.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nembra::longrun::test {

// Writes to a plain-file cpufreq tree with the checks the kernel makes: a governor or energy
// preference it does not offer, a frequency outside the limits or past the other end of the range,
// an energy preference under the performance governor (intel_pstate says EBUSY). Files listed in
// refuse answer their errno as a kernel that says no would.
class FakeKernel {
public:
    std::map<std::string, int> refuse; // "policy1/scaling_min_freq" -> EINVAL
    std::vector<std::string> writes;   // "policy0/scaling_governor=performance", in order

    SysfsWriter writer();
    int write(const std::string& path, std::string_view value);
};

} // namespace nembra::longrun::test
