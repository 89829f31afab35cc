#include "FakeKernel.h"

#include <cerrno>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace nembra::longrun::test {

namespace {

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

bool listed(const std::filesystem::path& file, std::string_view value)
{
    std::ifstream in(file);
    for (std::string word; in >> word;)
        if (word == value)
            return true;
    return false;
}

long long number(std::string_view text)
{
    try {
        return std::stoll(std::string(text));
    } catch (...) {
        return -1;
    }
}

} // namespace

SysfsWriter FakeKernel::writer()
{
    return [this](const std::string& path, std::string_view value) { return write(path, value); };
}

void FakeKernel::switchTurbo(const std::string& cpufreqRoot, bool on)
{
    namespace fs = std::filesystem;
    for (const auto& [policy, offTop] : turboOffTop) {
        const fs::path folder = fs::path(cpufreqRoot) / policy;
        const std::string key = folder.string();
        const long long cpuMax = number(readFile(folder / "cpuinfo_max_freq"));
        if (!topWithTurbo_.count(key))
            topWithTurbo_[key] = turboOnTop.count(policy) ? turboOnTop.at(policy) : cpuMax;
        if (!asked_.count(key))
            asked_[key] = number(readFile(folder / "scaling_max_freq"));
        const long long top = on ? topWithTurbo_[key] : offTop;
        WriteSysfsValue((folder / "cpuinfo_max_freq").string(), std::to_string(top));
        WriteSysfsValue((folder / "scaling_max_freq").string(), std::to_string(std::min(asked_[key], top)));
    }
}

int FakeKernel::write(const std::string& path, std::string_view value)
{
    const std::filesystem::path file(path);
    const std::filesystem::path policy = file.parent_path();
    const std::string name = file.filename().string();
    const std::string relative = policy.filename().string() + "/" + name;
    writes.push_back(relative + "=" + std::string(value));
    if (refuseAll != 0)
        return refuseAll;
    if (const auto it = refuse.find(relative); it != refuse.end())
        return it->second;

    if (relative == "intel_pstate/no_turbo" || relative == "cpufreq/boost") {
        if (value != "0" && value != "1")
            return EINVAL;
        const int error = WriteSysfsValue(path, value);
        if (error == 0)
            switchTurbo(relative == "cpufreq/boost" ? policy.string() : (policy.parent_path() / "cpufreq").string(),
                        (value == "1") == (relative == "cpufreq/boost"));
        return error;
    }
    if (name == "scaling_governor" && !listed(policy / "scaling_available_governors", value)) {
        if (!loadableGovernors.count(std::string(value)))
            return EINVAL;
        std::string list;
        std::ifstream in(policy / "scaling_available_governors");
        std::getline(in, list);
        WriteSysfsValue((policy / "scaling_available_governors").string(), list + " " + std::string(value));
    }
    if (name == "energy_performance_preference") {
        if (!listed(policy / "energy_performance_available_preferences", value))
            return EINVAL;
        if (readFile(policy / "scaling_governor") == "performance")
            return EBUSY;
    }
    if (name == "scaling_min_freq" || name == "scaling_max_freq") {
        const long long kHz = number(value);
        const long long cpuMin = number(readFile(policy / "cpuinfo_min_freq"));
        long long cpuMax = number(readFile(policy / "cpuinfo_max_freq"));
        const auto withTurbo = topWithTurbo_.find(policy.string());
        if (withTurbo != topWithTurbo_.end())
            cpuMax = std::max(cpuMax, withTurbo->second);
        if (kHz < cpuMin || kHz > cpuMax)
            return EINVAL;
        if (name == "scaling_min_freq" && kHz > number(readFile(policy / "scaling_max_freq")))
            return EINVAL;
        if (name == "scaling_max_freq" && kHz < number(readFile(policy / "scaling_min_freq")))
            return EINVAL;
        if (const auto cap = capMax.find(policy.filename().string()); name == "scaling_max_freq" && cap != capMax.end())
            return WriteSysfsValue(path, std::to_string(std::min(kHz, cap->second)));
        if (name == "scaling_max_freq" && turboOffTop.count(policy.filename().string())) {
            // The request is kept; what shows is held under the present top.
            asked_[policy.string()] = kHz;
            const long long top = number(readFile(policy / "cpuinfo_max_freq"));
            return WriteSysfsValue(path, std::to_string(std::min(kHz, top)));
        }
    }
    return WriteSysfsValue(path, value);
}

} // namespace nembra::longrun::test
