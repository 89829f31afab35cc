#pragma once

#include "LongRunBackend.h"
#include "PrivilegedHelper.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nembra::longrun {

// Where the backends get their facts from; the defaults are the running machine's.
struct BackendSources {
    std::filesystem::path cpufreqRoot = "/sys/devices/system/cpu/cpufreq";
    std::string procStat = "/proc/stat";
    // Runs a change the system refused to this user; none: such changes stay refused.
    std::shared_ptr<PrivilegedHelper> helper;
    // Waits for the helper on a thread of its own; a change then answers Refusal::Waiting.
    bool helperInBackground = false;
};

// cpufreq where the root has a usable policy, else the LongRun model. choice is the value of
// NEMBRA_LONGRUN_BACKEND: "model" forces the model, "cpufreq" asks for cpufreq (still the model
// where there is none); anything else picks automatically.
std::unique_ptr<LongRunBackend> CreateBackend(std::string_view choice, const BackendSources& sources = {});

} // namespace nembra::longrun
