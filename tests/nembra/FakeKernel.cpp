#include "FakeKernel.h"

#include <cerrno>
#include <filesystem>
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

int FakeKernel::write(const std::string& path, std::string_view value)
{
    const std::filesystem::path file(path);
    const std::filesystem::path policy = file.parent_path();
    const std::string name = file.filename().string();
    const std::string relative = policy.filename().string() + "/" + name;
    writes.push_back(relative + "=" + std::string(value));
    if (const auto it = refuse.find(relative); it != refuse.end())
        return it->second;

    if (name == "scaling_governor" && !listed(policy / "scaling_available_governors", value))
        return EINVAL;
    if (name == "energy_performance_preference") {
        if (!listed(policy / "energy_performance_available_preferences", value))
            return EINVAL;
        if (readFile(policy / "scaling_governor") == "performance")
            return EBUSY;
    }
    if (name == "scaling_min_freq" || name == "scaling_max_freq") {
        const long long kHz = number(value);
        const long long cpuMin = number(readFile(policy / "cpuinfo_min_freq"));
        const long long cpuMax = number(readFile(policy / "cpuinfo_max_freq"));
        if (kHz < cpuMin || kHz > cpuMax)
            return EINVAL;
        if (name == "scaling_min_freq" && kHz > number(readFile(policy / "scaling_max_freq")))
            return EINVAL;
        if (name == "scaling_max_freq" && kHz < number(readFile(policy / "scaling_min_freq")))
            return EINVAL;
    }
    return WriteSysfsValue(path, value);
}

} // namespace nembra::longrun::test
