#include "FixtureTree.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nembra::longrun::test {

FixtureTree::FixtureTree(std::string_view fixture)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nembra-fixture-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    if (!fixture.empty())
        std::filesystem::copy(std::filesystem::path(NEMBRA_CPUFREQ_FIXTURES) / fixture, root_,
                              std::filesystem::copy_options::recursive);
}

FixtureTree::~FixtureTree()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
        if (entry.is_regular_file()) {
            const std::string relative = std::filesystem::relative(entry.path(), root_).string();
            files[relative] = read(relative);
        }
    return files;
}

Snapshot Changed(Snapshot snapshot, const Files& files)
{
    for (const auto& [relative, value] : files)
        snapshot[relative] = value;
    return snapshot;
}

} // namespace nembra::longrun::test
