#include "FixtureTree.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nembra::longrun::test {

FixtureTree::FixtureTree(std::string_view fixture) : fixtureName_(fixture)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nembra-fixture-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    base_ = pattern;
    root_ = base_ / "cpufreq";
    if (!fixture.empty())
        std::filesystem::copy(std::filesystem::path(NEMBRA_CPUFREQ_FIXTURES) / fixture, base_,
                              std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(root_);
}

FixtureTree::~FixtureTree()
{
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

std::string FixtureTree::read(const std::string& relative) const
{
    std::ifstream in(root_ / relative);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    while (!content.empty() && content.back() == '\n')
        content.pop_back();
    return content;
}

void FixtureTree::write(const std::string& relative, const std::string& value) const
{
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::trunc) << value << '\n';
}

void FixtureTree::write(const Files& files) const
{
    for (const auto& [relative, value] : files)
        write(relative, value);
}

Snapshot FixtureTree::snapshot() const
{
    Snapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base_))
        if (entry.is_regular_file()) {
            const std::string relative = std::filesystem::relative(entry.path(), root_).string();
            files[relative] = read(relative);
        }
    return files;
}

void FixtureTree::takeOffline(const std::string& policy)
{
    Files& saved = offline_[policy];
    for (const auto& entry : std::filesystem::directory_iterator(root_ / policy)) {
        const std::string relative = policy + "/" + entry.path().filename().string();
        saved.emplace_back(relative, read(relative));
        std::ofstream(entry.path(), std::ios::trunc);
    }
}

void FixtureTree::bringOnline(const std::string& policy)
{
    write(offline_[policy]);
    offline_.erase(policy);
}

void FixtureTree::addPolicy(const std::string& policy, const std::string& like, const std::string& cpus)
{
    std::filesystem::copy(std::filesystem::path(NEMBRA_CPUFREQ_FIXTURES) / fixtureName_ / "cpufreq" / like,
                          root_ / policy, std::filesystem::copy_options::recursive);
    write(policy + "/affected_cpus", cpus);
    write(policy + "/related_cpus", cpus);
}

Snapshot Changed(Snapshot snapshot, const Files& files)
{
    for (const auto& [relative, value] : files)
        snapshot[relative] = value;
    return snapshot;
}

} // namespace nembra::longrun::test
