/*
 * Writes made-up kernel statistics into a temporary file and checks the busy percentage that
 * ProcStatLoad works out between two samples. The reader takes its first sample when it is built
 * and another at each busyPercent() call, so the tests write the file, build the reader, rewrite
 * the file and then ask. An answer of -1 means that no percentage could be worked out.
 */
#include "ProcStatLoad.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Owns a temporary file with a unique name and deletes it when the test ends.
class StatFile {
public:
    StatFile()
    {
        // mkstemp overwrites the six X characters in this string with the chosen name, which is
        // why the string becomes the path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "nembra-stat-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        ::close(fd);
        path_ = pattern;
    }
    ~StatFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }
    // In place, as the kernel regenerates the file: the reader's descriptor must see the new text.
    void write(const std::string& text) const { std::ofstream(path_, std::ios::trunc) << text; }

private:
    std::string path_;
};

// Follows the total line in the table cases. Its cpu0 line looks much like the total, so the
// reader must not add it in.
const char* const RestOfFile = "cpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345 0 0\nctxt 99\n";

// The first text is in the file when the reader is built, the second when it is asked.
struct LoadCase {
    const char* name;
    std::string before;
    std::string after;
    int32_t busy;
};

class ProcStatLoadDelta : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProcStatLoadDelta, BusyShareOfTheJiffiesBetweenSamples)
{
    const auto& c = GetParam();
    StatFile file;
    file.write(c.before + RestOfFile);
    // Must come between the two writes, because the constructor takes the baseline.
    ProcStatLoad load(file.path());
    file.write(c.after + RestOfFile);
    EXPECT_EQ(load.busyPercent(), c.busy);
}

// The share is busy time over total time, counting idle and iowait as not busy. In Half, user and
// system grow by 50 each and idle by 100, so 100 of 200 gives 50. Guest time is already part of
// user time: adding it again would turn 50 of 100 into 100 of 150. One third rounds to 33 and two
// thirds to 67. Five numbers are enough for a line, four are not.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProcStatLoadDelta,
    ::testing::Values(
        LoadCase{"Half", "cpu  100 0 100 800 0 0 0 0 0 0\n", "cpu  150 0 150 900 0 0 0 0 0 0\n", 50},
        LoadCase{"IowaitIsIdle", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  10 0 0 40 50 0 0 0 0 0\n", 10},
        LoadCase{"IrqSoftirqStealAreBusy", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  0 0 0 50 0 10 10 30 0 0\n", 50},
        LoadCase{"GuestCountedOnceInsideUser", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  50 0 0 50 0 0 0 0 50 0\n", 50},
        LoadCase{"NiceIsBusy", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  0 25 0 75 0 0 0 0 0 0\n", 25},
        LoadCase{"RoundsDown", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  1 0 0 2 0 0 0 0 0 0\n", 33},
        LoadCase{"RoundsUp", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  2 0 0 1 0 0 0 0 0 0\n", 67},
        LoadCase{"AllBusy", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  70 0 30 0 0 0 0 0 0 0\n", 100},
        LoadCase{"AllIdle", "cpu  5 0 5 0 0 0 0 0 0 0\n", "cpu  5 0 5 100 0 0 0 0 0 0\n", 0},
        LoadCase{"ShortOldLine", "cpu 0 0 0 0 0\n", "cpu 30 0 0 70 0\n", 30},
        LoadCase{"NoTimePassed", "cpu  1 2 3 4 5 6 7 8 0 0\n", "cpu  1 2 3 4 5 6 7 8 0 0\n", -1},
        LoadCase{"CountersWentBack", "cpu  100 0 0 100 0 0 0 0 0 0\n", "cpu  90 0 0 100 0 0 0 0 0 0\n", -1},
        LoadCase{"NotAStatLine", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu0 1 1 1 1 1 1 1 1\n", -1},
        LoadCase{"TooFewFields", "cpu  0 0 0 0\n", "cpu  10 0 0 10\n", -1},
        LoadCase{"Garbage", "garbage\n", "more garbage\n", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcStatLoad, EachCallMeasuresFromThePreviousOne)
{
    StatFile file;
    file.write("cpu  0 0 0 0 0 0 0 0 0 0\n");
    ProcStatLoad load(file.path());
    file.write("cpu  100 0 0 0 0 0 0 0 0 0\n");
    EXPECT_EQ(load.busyPercent(), 100);
    file.write("cpu  100 0 0 100 0 0 0 0 0 0\n");
    EXPECT_EQ(load.busyPercent(), 0);
    // A sample that went back becomes the new baseline instead of poisoning the next one.
    file.write("cpu  50 0 0 100 0 0 0 0 0 0\n");
    EXPECT_EQ(load.busyPercent(), -1);
    file.write("cpu  75 0 0 125 0 0 0 0 0 0\n");
    // Measured from the sample that went back: user grew from 50 to 75 and idle from 100 to 125,
    // so 25 of 50. Against the older baseline of 100, user time would still seem to run backwards.
    EXPECT_EQ(load.busyPercent(), 50);
}

// An empty file at construction gives no baseline, and the reader must recover by itself once the
// file has content.
TEST(ProcStatLoad, UnreadableAtFirstThenReadable)
{
    StatFile file;
    file.write("");
    ProcStatLoad load(file.path());
    file.write("cpu  10 0 0 10 0 0 0 0 0 0\n");
    EXPECT_EQ(load.busyPercent(), -1); // first good sample: a baseline, nothing to compare yet
    file.write("cpu  20 0 0 20 0 0 0 0 0 0\n");
    EXPECT_EQ(load.busyPercent(), 50);
}

// Building the reader on a missing path must not throw; the failure shows up as the answer -1.
TEST(ProcStatLoad, MissingFileIsUnknown)
{
    ProcStatLoad load("/nonexistent/stat");
    EXPECT_EQ(load.busyPercent(), -1);
}

} // namespace
} // namespace nembra::longrun::test
