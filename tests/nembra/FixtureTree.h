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

// A private copy of one machine's cpu folder under tests/fixtures/cpufreq, so tests can write to
// it; removed again at the end. root() is its cpufreq folder, and paths are relative to that
// ("policy0/scaling_governor", "../online"). An empty name gives an empty cpufreq folder.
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
    // Every file of the copy, the cpu folder's too.
    Snapshot snapshot() const;

    // A policy whose CPUs went offline answers every read with an error, which an empty file
    // plays here; back online it shows what it held before.
    void takeOffline(const std::string& policy);
    void bringOnline(const std::string& policy);
    // A policy that was never online before appears as a copy of another one of the fixture.
    void addPolicy(const std::string& policy, const std::string& like, const std::string& cpus);

private:
    std::string fixtureName_;
    std::filesystem::path base_;
    std::filesystem::path root_;
    std::map<std::string, Files> offline_;
};

// The snapshot with some files replaced.
Snapshot Changed(Snapshot snapshot, const Files& files);

} // namespace nembra::longrun::test
