/*
 * Checks the twelve tables of mascot lines and the random pick from them. The tables live in the
 * context, six events for mains power followed by the same six for battery, and are built either
 * by MakeSakuraScript or by the first pick that needs one. A pick returns only its text, so the
 * tests take the chosen index from the log entry it leaves and compare the text with that slot.
 * Each test has a context of its own and so starts without tables.
 */
#include "sstp/SakuraScript.h"

#include "TestPlatform.h"
#include "sstp/AnsiText.h"

#include <QSet>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

// Shared by all log lines of a pick. The one with the result goes on with ", AC:", which tells it
// apart from the started and completed lines.
const QString kRandomPrefix = QStringLiteral("Application\tmdlCommon: (GetRandomSakuraScript) ");

class SakuraScriptTest : public ::testing::Test {
protected:
    TestPlatform tp;
    AppContext ctx{tp.platform()};

    // Mains tables are 0 to 5 and battery tables 6 to 11, so table(false, 3) is number 9. at()
    // throws if the tables have not been built.
    const std::vector<QString>& table(bool ac, int event) { return ctx.SakuraScript.at(std::size_t((ac ? 0 : 6) + event)); }
    // The index logged by the last draw.
    int loggedChoice()
    {
        const QStringList log = LogWithoutTimes(ctx);
        // Searches from the end, so that earlier picks in the same test are passed over.
        for (qsizetype i = log.size() - 1; i >= 0; --i)
            if (log[i].startsWith(kRandomPrefix + QStringLiteral(", AC:")))
                return log[i].section(QStringLiteral("Return: "), 1).toInt();
        // Outside both the valid 0 to 4 and the -1 of a pick without a table, so a missing log
        // line cannot pass for a result.
        return -99;
    }
};

TEST_F(SakuraScriptTest, TablesHoldTheirLinesAndTheRestIsEmpty)
{
    MakeSakuraScript(ctx);
    ASSERT_EQ(ctx.SakuraScript.size(), 12u);
    for (int power = 0; power < 2; ++power) {
        for (int event = 0; event < 6; ++event) {
            // Power 0 stands for mains in this loop, the reverse of the flag that
            // GetRandomSakuraScript takes.
            const auto& t = table(power == 0, event);
            ASSERT_EQ(t.size(), 5u);
            // Only tables 0, 1 and 6 have text. The others still hold five empty strings, so a
            // pick from them logs a valid index and returns an empty script.
            const bool filled = event == 0 || (event == 1 && power == 0);
            for (const QString& line : t)
                EXPECT_EQ(line.isEmpty(), !filled) << "power " << power << " event " << event;
        }
    }
    // Lines with the characters that are easy to get wrong: U+2025, U+2026, U+30FB, U+FF5E and the
    // one-character backslashes.
    EXPECT_EQ(table(true, 0)[0], QStringLiteral(u"\\h\\s0充電開始?"));
    EXPECT_EQ(table(true, 0)[2], QStringLiteral(u"\\h\\s0電気だね\\w2\u2026\\w2。\\w4\\u文明のレキやね\\w2\u2025\\2\u2025\\w2。"));
    EXPECT_EQ(table(false, 0)[3], QStringLiteral(u"\\h\\s0バッテリーで稼働中だよ\uFF5E。"));
    EXPECT_EQ(table(false, 0)[4], QStringLiteral(u"\\h\\s0'Nembra 2'は、SSP対応してないんだよね。\\u\\w4それが何の関係があるんだよお前。"));
    EXPECT_EQ(table(true, 1)[2], QStringLiteral(u"\\u充電しすぎると、火ぃ噴くんや。\\h\\s0\u2025\\w2\u2025\\w2\u2025\\w4嘘、教えてるよね。\\u\\n\\n\u30FB\u30FB\u30FB。"));
    // Nine characters are five for \h\s0, three for %ms and one kana; the remainder of the line is
    // not compared here.
    EXPECT_EQ(table(true, 1)[4].left(9), QStringLiteral(u"\\h\\s0%msが"));

    // Every line reaches a mascot whole: nothing is lost in Shift-JIS.
    for (const auto& t : ctx.SakuraScript)
        for (const QString& line : t)
            EXPECT_EQ(FromAnsi(ToAnsi(line)), line);
}

TEST_F(SakuraScriptTest, RunningAgainRebuildsTheTables)
{
    MakeSakuraScript(ctx);
    const auto before = ctx.SakuraScript;
    // Changes the very first and the very last slot, so a rebuild that kept existing tables or
    // stopped early would differ from the copy.
    ctx.SakuraScript[0][0] = QStringLiteral("changed");
    ctx.SakuraScript[11][4] = QStringLiteral("changed");
    MakeSakuraScript(ctx);
    EXPECT_EQ(ctx.SakuraScript, before);
    const QStringList log = LogWithoutTimes(ctx);
    // Only the last two entries, because the first build logged the same pair.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("Application\tmdlCommon: (MakeSakuraScript) Operation started."),
                                                    QStringLiteral("Application\tmdlCommon: (MakeSakuraScript) Operation completed.")}));
}

TEST_F(SakuraScriptTest, EachPowerFlagAndEventPicksFromItsTable)
{
    struct Case {
        int16_t power;
        int16_t event;
        // The event itself for power -1, six more for any other power. Power 1 with event 0
        // therefore reads table 6 although the log says AC: True.
        int tableIndex; // -1: no table is read
        const char* acText;
    };
    const Case cases[] = {
        {-1, 0, 0, "True"}, {0, 0, 6, "False"}, {1, 0, 6, "True"}, // 1 is true, but only -1 means mains
        {-1, 1, 1, "True"}, {0, 1, 7, "False"}, {-1, 5, 5, "True"}, {0, 5, 11, "False"},
        {-1, 6, -1, "True"}, {0, -1, -1, "False"},
    };
    MakeSakuraScript(ctx);
    for (const Case& c : cases) {
        const QString script = GetRandomSakuraScript(ctx, c.power, c.event);
        const int choice = loggedChoice();
        // The index is random, so the expected line is built from the logged one; the table
        // comparison below then ties that index to the returned text.
        const QString expectedLog = kRandomPrefix + QStringLiteral(", AC: %1; Mode: %2; Return: %3")
                                                        .arg(QLatin1String(c.acText))
                                                        .arg(c.event)
                                                        .arg(choice);
        EXPECT_TRUE(LogWithoutTimes(ctx).contains(expectedLog)) << expectedLog.toStdString();
        if (c.tableIndex < 0) {
            // Events outside 0 to 5 have no table: the pick logs -1 and returns an empty script.
            EXPECT_EQ(choice, -1);
            EXPECT_TRUE(script.isEmpty());
        } else {
            ASSERT_GE(choice, 0);
            ASSERT_LE(choice, 4);
            EXPECT_EQ(script, ctx.SakuraScript[std::size_t(c.tableIndex)][std::size_t(choice)]);
        }
    }
}

TEST_F(SakuraScriptTest, EveryLineOfTheTableComesUp)
{
    MakeSakuraScript(ctx);
    QSet<int> seen;
    // If the five lines are equally likely, the chance that 200 picks miss one is about 5 times
    // 0.8 to the power 200, or 2 in 10 to the 19th.
    for (int i = 0; i < 200; ++i) {
        const QString script = GetRandomSakuraScript(ctx, -1, 0);
        const int choice = loggedChoice();
        ASSERT_GE(choice, 0);
        ASSERT_LE(choice, 4);
        EXPECT_EQ(script, table(true, 0)[std::size_t(choice)]);
        seen.insert(choice);
    }
    EXPECT_EQ(seen, (QSet<int>{0, 1, 2, 3, 4}));
}

TEST_F(SakuraScriptTest, FirstUseBuildsTheTablesAndSaysSo)
{
    const QString script = GetRandomSakuraScript(ctx, -1, 0);
    ASSERT_EQ(ctx.SakuraScript.size(), 12u);
    EXPECT_FALSE(script.isEmpty());
    const int choice = loggedChoice();
    // The build's two entries sit inside the pick's own, after the notice and before the result,
    // so the tables are complete when the line is chosen.
    const QStringList expected = {
        kRandomPrefix + QStringLiteral("Operation started."),
        kRandomPrefix + QStringLiteral("Detected Error; Value is not initialized. Now initialize."),
        QStringLiteral("Application\tmdlCommon: (MakeSakuraScript) Operation started."),
        QStringLiteral("Application\tmdlCommon: (MakeSakuraScript) Operation completed."),
        kRandomPrefix + QStringLiteral(", AC: True; Mode: 0; Return: %1").arg(choice),
        kRandomPrefix + QStringLiteral("Operation completed."),
    };
    QStringList log = LogWithoutTimes(ctx);
    EXPECT_EQ(log, expected);

    // Only the first use: the tables exist now.
    GetRandomSakuraScript(ctx, 0, 0);
    log = LogWithoutTimes(ctx);
    // Counts over the whole log: the one notice is from the first pick, and the battery pick uses
    // the tables built then.
    EXPECT_EQ(log.filter(QStringLiteral("not initialized")).size(), 1);
}

TEST_F(SakuraScriptTest, AnEventWithoutATableNeedsNoTables)
{
    // The event is checked before the tables are, so an event out of range does not trigger a
    // build.
    EXPECT_TRUE(GetRandomSakuraScript(ctx, -1, 6).isEmpty());
    EXPECT_TRUE(ctx.SakuraScript.empty());
    EXPECT_EQ(LogWithoutTimes(ctx).filter(QStringLiteral("not initialized")).size(), 0);
    EXPECT_EQ(loggedChoice(), -1);
}

} // namespace
} // namespace nembra
