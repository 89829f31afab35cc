/*
 * Checks which backend CreateBackend hands out for a choice string and a cpufreq root. The cpufreq
 * backend is expected only where the root holds a usable policy and the choice is not "model"; the
 * other cases expect the LongRun model, even when cpufreq was asked for by name. The two are told
 * apart by name().
 */
#include "BackendFactory.h"

#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace nembra::longrun::test {
namespace {

// Cases print by name, so test listings stay readable.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct ChoiceCase {
    const char* name;
    const char* fixture; // nullptr: a root that does not exist
    const char* choice;
    const char* backend;
};

class BackendChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BackendChoice, PicksCpufreqWhereUsableElseTheModel)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture ? c.fixture : "");
    // A null fixture still builds a tree, so the absent path lies inside a directory the test
    // owns.
    const auto root = c.fixture ? tree.root() : tree.root() / "absent";
    const auto backend = CreateBackend(c.choice, {root, "/proc/stat", nullptr});
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->name(), c.backend);
}

// Choices are matched with case: "Model" is not "model", so it counts as automatic and finds
// cpufreq.
INSTANTIATE_TEST_SUITE_P(
    Roots, BackendChoice,
    ::testing::Values(ChoiceCase{"CpufreqByDefault", "epp-2policy", "", "cpufreq"},
                      ChoiceCase{"CpufreqAskedFor", "governors-only", "cpufreq", "cpufreq"},
                      ChoiceCase{"ModelForced", "epp-2policy", "model", "LongRun model"},
                      ChoiceCase{"UnknownChoiceIsAutomatic", "governors-only", "Model", "cpufreq"},
                      ChoiceCase{"NoUsablePolicy", "broken", "", "LongRun model"},
                      ChoiceCase{"CpufreqAskedForWhereThereIsNone", "broken", "cpufreq", "LongRun model"},
                      ChoiceCase{"EmptyRoot", "", "", "LongRun model"},
                      ChoiceCase{"MissingRoot", nullptr, "", "LongRun model"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackendChoice, ModelLimitsThroughTheFactory)
{
    const auto backend = CreateBackend("model");
    EXPECT_EQ(backend->minClock(), 300);
    EXPECT_EQ(backend->maxClock(), 600);
}

} // namespace
} // namespace nembra::longrun::test
