#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nembra::longrun::test {

// Files of a tree, relative path to content without the trailing line break.
using Files = std::vector<std::pair<std::string, std::string>>;
using Snapshot = std::map<std::string, std::string>;

// A private copy of one tree under tests/fixtures/cpufreq, so tests can write to it; removed
// again at the end. An empty name gives an empty folder.
class FixtureTree {
public:
    explicit FixtureTree(std::string_view fixture);
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string read(const std::string& relative) const;
    void write(const std::string& relative, const std::string& value) const;
    void write(const Files& files) const;
    Snapshot snapshot() const;

private:
    std::filesystem::path root_;
};

// The snapshot with some files replaced.
Snapshot Changed(Snapshot snapshot, const Files& files);

} // namespace nembra::longrun::test
