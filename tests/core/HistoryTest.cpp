/*
 * Checks how battery readings are taken, kept in history.bin and turned into an estimate of the
 * time left. The first tests use a real temporary folder: one History is offered samples, and
 * another opened over the same folder must find them in the file. The keeping tests use an
 * in-memory file system, which can count whole-file writes and refuse them. The last part needs no
 * file and feeds made-up series to EstimateRemainingSeconds.
 */
#include "core/History.h"

#include "TestPlatform.h"
#include "platform/linux/LocalFileSystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace nembra {
namespace {

using test::MemoryFileSystem;

constexpr int64_t kStart = 1'800'000'000;

HistorySample At(int64_t time, int percent = 50, int source = 0)
{
    return HistorySample{time, percent, source, 9500, 1600};
}

// A history over a real folder, as the program keeps it, with its log lines caught.
class HistoryFileTest : public ::testing::Test {
protected:
    // Two calls within a test act as two runs of the program over one folder. Their log lines land
    // in the same notes, and the callback holds this, so a History must not outlive the fixture.
    History open()
    {
        return History(files, dir.path() + QStringLiteral("/nembra"), [this](const QString& line) { notes << line; });
    }
    QString path() const { return dir.path() + QStringLiteral("/nembra/history.bin"); }
    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setContent(const QByteArray& data) const
    {
        QFile f(path());
        // A failed ASSERT leaves just this helper; the test that called it goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // Four readings, written by one run of the program.
    std::vector<HistorySample> writeFour()
    {
        std::vector<HistorySample> written;
        History h = open();
        // Gives times kStart, +30, +60 and +90 s with 90, 89, 88 and 87 percent and sources 0, 1,
        // 0, 1. A shorter step would be refused by offer.
        for (int i = 0; i < 4; ++i) {
            written.push_back(At(kStart + 30 * i, 90 - i, i % 2));
            EXPECT_TRUE(h.offer(written.back()));
        }
        return written;
    }

    QTemporaryDir dir;
    LocalFileSystem files;
    QStringList notes;
};

TEST_F(HistoryFileTest, ReadingsSurviveARestartAndAreAppendedOneRecordEach)
{
    const std::vector<HistorySample> first = writeFour();
    EXPECT_EQ(content().size(), History::kHeaderSize + 4 * History::kRecordSize);

    History again = open();
    const HistorySample later = At(kStart + 3600, 40, 1);
    EXPECT_TRUE(again.offer(later));
    std::vector<HistorySample> expected = first;
    expected.push_back(later);
    EXPECT_EQ(std::vector<HistorySample>(again.samples().begin(), again.samples().end()), expected);
    EXPECT_EQ(content().size(), History::kHeaderSize + 5 * History::kRecordSize);
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
}

TEST_F(HistoryFileTest, UnknownFiguresRoundTrip)
{
    {
        History h = open();
        // -1 must come back with its sign and 255 must not turn into -1, so the widths and signs
        // of the stored fields matter.
        h.offer(HistorySample{kStart, -1, 255, -1, -1});
    }
    History again = open();
    again.offer(At(kStart + 30));
    ASSERT_EQ(again.samples().size(), 2u);
    EXPECT_EQ(again.samples().front(), (HistorySample{kStart, -1, 255, -1, -1}));
}

TEST_F(HistoryFileTest, ReadingsCloserThanTheIntervalAreNotTaken)
{
    History h = open();
    EXPECT_TRUE(h.offer(At(kStart)));
    EXPECT_FALSE(h.offer(At(kStart + 29)));
    EXPECT_TRUE(h.offer(At(kStart + 30)));
    // A clock set back is taken, in time order, and the interval runs from the new time.
    EXPECT_TRUE(h.offer(At(kStart - 600)));
    // Measured from kStart - 600, the last reading taken: 10 s later is too soon, 30 s later is
    // not. The four then sort as -600, -570, 0 and +30.
    EXPECT_FALSE(h.offer(At(kStart - 590)));
    EXPECT_TRUE(h.offer(At(kStart - 570)));
    ASSERT_EQ(h.samples().size(), 4u);
    EXPECT_EQ(h.samples()[0].time, kStart - 600);
    EXPECT_EQ(h.samples()[1].time, kStart - 570);
    EXPECT_EQ(h.samples()[3].time, kStart + 30);
}

struct Damage {
    const char* name;
    std::function<void(QByteArray&)> spoil;
    std::size_t kept; // of the four readings
};

// Offsets count past the header, then in whole records. One bit flipped in the second record
// leaves 3 of 4 readings; damage to the first and the fourth leaves 2. Five bytes cut from the end
// make the last record incomplete and cost just that one. Damage to the header costs all four,
// even where the records behind it are intact.
const Damage kDamages[] = {
    {"torn last record", [](QByteArray& d) { d.chop(5); }, 3},
    {"one record damaged", [](QByteArray& d) { d[History::kHeaderSize + History::kRecordSize + 3] ^= 0x40; }, 3},
    {"two records damaged", [](QByteArray& d) { d[History::kHeaderSize + 1] ^= 1; d[History::kHeaderSize + 3 * History::kRecordSize + 20] ^= 1; }, 2},
    {"header cut", [](QByteArray& d) { d.truncate(10); }, 0},
    {"empty file", [](QByteArray& d) { d.clear(); }, 0},
    {"other version", [](QByteArray& d) { d[8] = 7; }, 0},
    {"garbage", [](QByteArray& d) {
         for (qsizetype i = 0; i < d.size(); ++i)
             d[i] = char((i * 73 + 11) & 0xff);
     }, 0},
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class HistoryDamageTest : public HistoryFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(HistoryDamageTest, LosesOnlyTheDamagedPartAndRepairsTheFile)
{
    const std::vector<HistorySample> written = writeFour();
    QByteArray data = content();
    GetParam().spoil(data);
    setContent(data);

    History h = open();
    const HistorySample next = At(kStart + 600);
    EXPECT_TRUE(h.offer(next));
    ASSERT_EQ(h.samples().size(), GetParam().kept + 1);
    EXPECT_EQ(h.samples().back(), next);
    // Stops before the last sample, which is next; writing i + 1 on the left keeps the bound from
    // wrapping on an empty list. What survived must equal a written reading, so no record may come
    // back with altered figures.
    for (std::size_t i = 0; i + 1 < h.samples().size(); ++i)
        EXPECT_NE(std::find(written.begin(), written.end(), h.samples()[i]), written.end());
    // One note per damaged file, not per record: the row with two bad records gives one as well.
    EXPECT_EQ(notes.size(), 1) << notes.join(u'\n').toStdString();

    // Rewritten whole: the next run reads it clean, and appends land on a record boundary.
    EXPECT_EQ(content().size(), History::kHeaderSize + qsizetype(GetParam().kept + 1) * History::kRecordSize);
    notes.clear();
    History later = open();
    later.offer(At(kStart + 900));
    EXPECT_EQ(later.samples().size(), GetParam().kept + 2);
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
}

// Test names may hold just letters, digits and underscores, so "torn last record" becomes
// torn_last_record.
INSTANTIATE_TEST_SUITE_P(Files, HistoryDamageTest, ::testing::ValuesIn(kDamages), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST_F(HistoryFileTest, AFolderInTheWayIsNotedAndNeverStopsTheProgram)
{
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file belongs
    History h = open();
    // offer reports that the reading was taken into memory, not that it reached the disk.
    EXPECT_TRUE(h.offer(At(kStart)));
    EXPECT_TRUE(h.offer(At(kStart + 30)));
    EXPECT_EQ(h.samples().size(), 2u);
    EXPECT_GE(notes.size(), 1);
}

// Two days and more of readings, in memory, to count the rewrites.
TEST(HistoryKeeping, HoldsFortyEightHoursWithOneRewriteAnHour)
{
    MemoryFileSystem files;
    QStringList notes;
    const QString folder = QStringLiteral("/home/user/.local/state/nembra");
    History h(files, folder, [&](const QString& line) { notes << line; });
    const int64_t end = kStart + 52 * 3600;
    // Declared outside the loop because it ends 30 s past end, the time of the reading offered to
    // the second History below. The loop offers 52 * 120 + 1 = 6241 readings.
    int64_t t = kStart;
    for (; t <= end; t += 30) {
        h.offer(At(t, int((t / 30) % 101), int((t / 3600) % 2)));
        ASSERT_LE(h.samples().back().time - h.samples().front().time, History::kKept + History::kSlack);
    }
    // One write to make the file, then one compaction each hour past 49 hours: at 49, 50 and 51.
    EXPECT_EQ(files.atomicWrites, 1 + 3);
    // With the bound inside the loop this pins the span from both sides: a compaction may not cut
    // into the kept hours.
    EXPECT_GE(h.samples().back().time - h.samples().front().time, History::kKept);
    const QByteArray data = files.files.at(folder + QStringLiteral("/history.bin"));
    EXPECT_EQ(data.size(), History::kHeaderSize + qsizetype(h.samples().size()) * History::kRecordSize);

    History again(files, folder, [&](const QString& line) { notes << line; });
    again.offer(At(t));
    EXPECT_EQ(again.samples().size(), h.samples().size() + 1);
    EXPECT_TRUE(std::equal(h.samples().begin(), h.samples().end(), again.samples().begin()));
    EXPECT_TRUE(notes.isEmpty());
}

TEST(HistoryKeeping, AFolderThatRefusesWritesKeepsTheReadingsAndIsToldOnce)
{
    MemoryFileSystem files;
    QStringList notes;
    const QString folder = QStringLiteral("/home/user/.local/state/nembra");
    files.readOnly.insert(folder);
    History h(files, folder, [&](const QString& line) { notes << line; });
    for (int i = 0; i < 5; ++i)
        h.offer(At(kStart + 30 * i));
    EXPECT_EQ(h.samples().size(), 5u);
    EXPECT_EQ(notes.size(), 1);
    // Writable again: the next reading brings every one held to the file.
    files.readOnly.clear();
    h.offer(At(kStart + 150));
    EXPECT_EQ(files.files.at(folder + QStringLiteral("/history.bin")).size(), History::kHeaderSize + 6 * History::kRecordSize);
}

// The estimate from series of readings 30 s apart, at kNow.
struct Series {
    const char* name;
    std::vector<HistorySample> samples;
    std::optional<int64_t> minutes;
};

std::vector<HistorySample> Run(int64_t from, int count, double percent, double perMinute, int source = 0)
{
    std::vector<HistorySample> out;
    // Two readings make a minute, hence i / 2.0; adding 0.5 before the cut to int rounds to the
    // nearest percent. From 50 % at 0.2 a minute, the last of 31 readings is 50 - 3 + 0.5 = 47.5,
    // cut to 47. A negative rate rises.
    for (int i = 0; i < count; ++i)
        out.push_back(At(from + 30 * i, int(percent - perMinute * i / 2.0 + 0.5), source));
    return out;
}

template <typename... Parts> std::vector<HistorySample> Join(Parts... parts)
{
    std::vector<HistorySample> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

constexpr int64_t kNow = kStart + 3600;

// 31 readings from kNow - 900 end exactly at kNow; nine from kNow - 240 span 4 minutes. In the
// unplugged row the flat mains part would weaken the slope if counted: the battery part falls to
// 95 at 0.5 a minute, giving 190. In the gap row 160 s part the two runs, and 50 % at 1 a minute
// gives 50. The row with the old reading ends 1800 s before kNow.
const Series kSeries[] = {
    {"steady fall", Run(kNow - 900, 31, 80, 1), 65},                       // 65 % at 1 % a minute
    {"slow fall", Run(kNow - 900, 31, 50, 0.2), 236},                      // 47 % at 0.2 % a minute
    {"on mains", Run(kNow - 900, 31, 80, 1, 1), std::nullopt},
    {"not falling", Run(kNow - 900, 31, 60, 0), std::nullopt},
    {"rising on battery", Run(kNow - 900, 31, 60, -0.5), std::nullopt},
    {"too short", Run(kNow - 240, 9, 80, 1), std::nullopt},
    {"only since unplugged", Join(Run(kNow - 1200, 20, 100, 0, 1), Run(kNow - 600, 21, 100, 0.5)), 190},
    {"only since the gap", Join(Run(kNow - 880, 5, 90, 3), Run(kNow - 600, 21, 60, 1)), 50},
    {"last reading too old", Run(kNow - 2700, 31, 80, 1), std::nullopt},
    {"no readings", {}, std::nullopt},
};

void PrintTo(const Series& s, std::ostream* os)
{
    *os << s.name;
}

class HistoryEstimate : public ::testing::TestWithParam<Series> {};

TEST_P(HistoryEstimate, FromTheRecentFallOnBattery)
{
    std::deque<HistorySample> samples(GetParam().samples.begin(), GetParam().samples.end());
    const std::optional<int64_t> left = EstimateRemainingSeconds(samples, kNow);
    if (!GetParam().minutes) {
        // left is dereferenced just when the expectation fails, which is when it holds a value.
        EXPECT_FALSE(left) << *left;
        return;
    }
    // Stops before the dereference below. The margin is 6 % of the expected minutes, so 65 allows
    // 3.9 either way.
    ASSERT_TRUE(left);
    // Whole percents make the slope a little rough.
    EXPECT_NEAR(double(*left) / 60, double(*GetParam().minutes), *GetParam().minutes * 0.06);
}

INSTANTIATE_TEST_SUITE_P(Series, HistoryEstimate, ::testing::ValuesIn(kSeries), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

} // namespace
} // namespace nembra
