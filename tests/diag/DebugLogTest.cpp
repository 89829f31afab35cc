/*
 * Checks the diagnostic log from both ends: what WriteLog puts into the context's log, and what
 * SaveLog makes of it on disk. The first tests write entries and read them back with at() or
 * lineAt(), covering the line format, the capacity limit and the table of names. The later ones
 * save, then look at the returned path, the file's bytes and the message boxes recorded by the
 * platform double. DebugLogTest works on files held in memory and a clock that stands still until
 * a test moves it, so file names can be spelled out in full. LogFileTest swaps in the real file
 * system for links, permissions, pruning and a full disk.
 */
#include "diag/DebugLog.h"
#include "debugwin/LogListModel.h"

#include "SmallDisk.h"
#include "TestPlatform.h"
#include "platform/linux/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::TestPlatform;

// Gives each test its own double and context, so a test starts with an unused log and with the
// clock at 2026-12-21 09:05:31.
class DebugLogTest : public ::testing::Test {
protected:
    TestPlatform tp;
    // Built from tp, so tp has to be declared first: members are made in declaration order and
    // destroyed in reverse, which keeps the double alive for as long as the context.
    AppContext ctx{tp.platform()};
};

TEST_F(DebugLogTest, LineFormat)
{
    // No text is passed, because the Started event brings its own sentence. As the first write
    // into a new log, the entry lands at index 0.
    WriteLog(ctx, logcat::Application, logev::Started, QStringLiteral("mdlCommon"), QStringLiteral("LoadEnv"));
    EXPECT_EQ(ctx.log.at(0), QStringLiteral("Application\t26.12.21 09:05:31\tmdlCommon: (LoadEnv) Operation started."));
}

TEST_F(DebugLogTest, CategoriesAndEvents)
{
    struct Case {
        int16_t category, event;
        const char* text;
        const char* expected; // line without the time
    };
    // Spaces around module, procedure and text are trimmed. Events 1 and 2 have a fixed sentence
    // and drop the text; 3 and 4 put it after "; ". A category without a name (7, -1) leaves its
    // column empty but keeps the tab, and the unknown event 9 is written like plain text. The tab
    // inside "a,\tb" survives, so a line can hold more tabs than the two that part its columns.
    const Case cases[] = {
        {0, 0, "x", "Custom\tm: (p) x"},
        {1, 0, "  padded  ", "System\tm: (p) padded"},
        {2, 1, "ignored", "Application\tm: (p) Operation started."},
        {3, 2, "ignored", "User\tm: (p) Operation completed."},
        {2, 3, " bad ", "Application\tm: (p) Detected Error; bad"},
        {1, 4, "worse", "System\tm: (p) Detected Critical error; worse"},
        {7, 0, "odd", "\tm: (p) odd"},
        {-1, 9, "a,\tb", "\tm: (p) a,\tb"},
    };
    for (const Case& c : cases) {
        WriteLog(ctx, c.category, c.event, QStringLiteral(" m "), QStringLiteral(" p "), QString::fromUtf8(c.text));
        // The log grows from case to case, so just the last line belongs to the current one.
        const QStringList lines = test::LogWithoutTimes(ctx);
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.expected)) << c.category << "/" << c.event;
    }
}

// Entries are kept in pieces and put together when read: every kind of piece must come back as the
// line it was written as.
TEST_F(DebugLogTest, EntriesReadBackAsTheirLines)
{
    struct Case {
        QDateTime when;
        const char* module;
        const char* text;
        const char* expected;
    };
    const QDateTime morning(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The time column keeps two digits of the year, so 1999 reads 99 and 2100 reads 00. An invalid
    // time leaves the column empty between its two tabs. With module and text both empty the line
    // ends right after "(p)", with no space left behind. The Japanese rows hold characters outside
    // Latin-1, the others do not.
    const Case cases[] = {
        {morning, "mdlCommon", "plain", "Custom\t26.01.02 03:04:05\tmdlCommon: (p) plain"},
        {morning, "frmMain", "Ünïcödé Latin-1", "Custom\t26.01.02 03:04:05\tfrmMain: (p) Ünïcödé Latin-1"},
        {morning, "frmMain", "設定.0 を適用, 1", "Custom\t26.01.02 03:04:05\tfrmMain: (p) 設定.0 を適用, 1"},
        {morning, "", "", "Custom\t26.01.02 03:04:05\t: (p)"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), "m", "x", "Custom\t99.12.31 23:59:59\tm: (p) x"},
        {QDateTime(QDate(2100, 10, 9), QTime(0, 0, 0)), "m", "x", "Custom\t00.10.09 00:00:00\tm: (p) x"},
        {QDateTime(), "m", "no clock", "Custom\t\tm: (p) no clock"},
        {QDateTime(QDate(12345, 1, 1), QTime(1, 2, 3)), "m", "far", nullptr},
    };
    for (const Case& c : cases) {
        // The entry takes its time from the clock at the moment it is written, so the clock has to
        // be set first.
        tp.clock.now = c.when;
        WriteLog(ctx, logcat::Custom, logev::Text, QString::fromUtf8(c.module), QStringLiteral("p"), QString::fromUtf8(c.text));
        // Just the row for the year 12345 has no expected text. Its line is built with Qt's own
        // date format, so the test asks for the same result as toString() without fixing how a
        // five-digit year is shortened.
        const QString expected = c.expected ? QString::fromUtf8(c.expected)
                                            : QStringLiteral("Custom\t") + c.when.toString(QStringLiteral("yy.MM.dd HH:mm:ss"))
                + QStringLiteral("\tm: (p) far");
        EXPECT_EQ(ctx.log.at(ctx.log.size() - 1), expected) << c.text;
    }
}

// Where the log says a line's pieces lie, they are what splitting the line finds.
TEST_F(DebugLogTest, KnownPiecesAreWhereTheSplitFindsThem)
{
    struct Case {
        int16_t category, event;
        const char* module;
        const char* procedure;
        const char* text;
    };
    // Besides ordinary lines, the rows put the characters that mark out a line (colon, brackets,
    // comma, tab) inside the names and the text, where a search for the pieces could stop at the
    // wrong place. Others leave the names, the text or the category's name empty.
    const Case cases[] = {
        {2, 1, "mdlCommon", "LoadEnv", ""},
        {3, 0, "frmMain", "mnuDebug_Click", ", -> Checked; True"},
        {2, 0, "m", "p", "Requested popup menus on mode 1 by user., 12"},
        {2, 0, "m", "p", "a (b) c, d, e"},
        {2, 3, "m", "p", ""},
        {2, 4, "m", "p", "worse, 7"},
        {9, 0, "", "", "no names"},
        {0, 0, "a:b", "p", "colon in the module, 1"},
        {0, 0, "m", "p)q", "bracket in the procedure, 2"},
        {0, 0, "m", "p(q", "open bracket, 3"},
        {1, 0, "m", "p", "tab\tin the text, 4"},
        {1, 0, "m", "p", "設定, 5"},
        {1, 0, "m", "p", ","},
    };
    for (const Case& c : cases) {
        WriteLog(ctx, c.category, c.event, QString::fromUtf8(c.module), QString::fromUtf8(c.procedure),
                 QString::fromUtf8(c.text));
        QString line;
        LogSpans spans;
        // lineAt() may answer false, meaning it does not vouch for the spans. The line itself has
        // to be right in either case, so it is compared before the spans are skipped.
        const bool known = ctx.log.lineAt(ctx.log.size() - 1, line, spans);
        EXPECT_EQ(line, ctx.log.at(ctx.log.size() - 1));
        if (!known)
            continue;
        const LogLineFields f = SplitLogLine(line);
        // The order here is the order of the spans: index 0 is the module, index 5 the time. A
        // change to the order in LogSpans has to be made here too. The entries are views, so f and
        // line must stay alive and unchanged until the loop is done.
        const QStringView expected[] = {f.module, f.procedure, f.category, f.value, f.content, f.dateTime};
        for (std::size_t i = 0; i < spans.size(); ++i)
            EXPECT_EQ(QStringView(line).mid(spans[i].at, spans[i].size), expected[i]) << c.text << " piece " << i;
    }
}

// The texts share one buffer that gives back its front as old entries go: entries of every length,
// several times the capacity, must each keep their own text.
TEST_F(DebugLogTest, TextsSurviveManyTurnsOfTheLog)
{
    // The number at the end makes each text different, so an entry that picked up a neighbour's
    // text would show. For i = 100 the padding is 100 % 97 = 3 letters of 'a' + 100 % 26 = 'w',
    // giving "www100"; for i = 99, a multiple of 3, it is two wide characters, giving "語語99".
    const auto textOf = [](int i) {
        // Lengths from 0 to 96, some outside Latin-1.
        return QString(i % 97, QChar(i % 3 == 0 ? u'語' : u'a' + i % 26)) + QString::number(i);
    };
    // The extra 17 keeps the total from being a whole multiple of the capacity, so the entries
    // left at the end do not start on a full turn.
    const int total = int(DebugLog::kCapacity) * 3 + 17;
    for (int i = 0; i < total; ++i)
        WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("m"), QStringLiteral("p"), textOf(i));
    ASSERT_EQ(ctx.log.size(), DebugLog::kCapacity);
    // Looks at the oldest entry, the one after it, the middle and the newest.
    for (const std::size_t k : {std::size_t(0), std::size_t(1), DebugLog::kCapacity / 2, DebugLog::kCapacity - 1}) {
        // Entry k of a full log is write number total - kCapacity + k: the oldest is 2 * kCapacity
        // + 17, the newest total - 1.
        const int i = total - int(DebugLog::kCapacity) + int(k);
        // The "(p) " in front ties the match to the start of the text; without it, stray
        // characters before the right ending would pass.
        EXPECT_TRUE(ctx.log.at(k).endsWith(QStringLiteral("(p) ") + textOf(i))) << k;
    }
}

// A table of names has room for 65536; what comes after is still logged, as the whole line.
TEST_F(DebugLogTest, NamesPastTheTableStillLog)
{
    // Uses 65536 different module names, "0" to "65535", which is as many as a table takes.
    for (int i = 0; i < 65536; ++i)
        WriteLog(ctx, logcat::Application, logev::Started, QString::number(i), QStringLiteral("p"));
    WriteLog(ctx, logcat::User, logev::Error, QStringLiteral("late"), QStringLiteral("q"), QStringLiteral("oops"));
    // Module "7" was seen while there was still room, so this entry checks that an old name keeps
    // working once the table is full.
    WriteLog(ctx, logcat::Application, logev::Completed, QStringLiteral("7"), QStringLiteral("p"));
    // Positions are counted back from the end, so they hold whether or not the loop ran past the
    // log's capacity and pushed old entries out.
    const std::size_t n = ctx.log.size();
    EXPECT_EQ(ctx.log.at(n - 2), QStringLiteral("User\t26.12.21 09:05:31\tlate: (q) Detected Error; oops"));
    EXPECT_EQ(ctx.log.at(n - 1), QStringLiteral("Application\t26.12.21 09:05:31\t7: (p) Operation completed."));
    EXPECT_EQ(ctx.log.at(n - 3), QStringLiteral("Application\t26.12.21 09:05:31\t65535: (p) Operation started."));
    // A reset begins the table again.
    ctx.log.reset();
    // The entry is expected at index 0, so reset() also has to bring back the state of a new log,
    // whose first write fills the waiting element.
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("again"), QStringLiteral("r"), QStringLiteral("v"));
    EXPECT_EQ(ctx.log.at(0), QStringLiteral("User\t26.12.21 09:05:31\tagain: (r) v"));
}

// A new log already reports one element, an empty line, and the first write fills it instead of
// adding a second. A size of 1 therefore does not tell an unused log from one with a single entry;
// the line at index 0 does.
TEST_F(DebugLogTest, FirstEntryFillsTheEmptyElement)
{
    EXPECT_EQ(ctx.log.size(), 1u);
    EXPECT_TRUE(ctx.log.at(0).isEmpty());
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("one"));
    EXPECT_EQ(ctx.log.size(), 1u);
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("two"));
    EXPECT_EQ(ctx.log.size(), 2u);
    EXPECT_TRUE(ctx.log.at(1).endsWith(QStringLiteral("two")));
}

// append() stores a line as given, without category or time, so the lines are the bare numbers 0
// to kCapacity + 4. Five more than fit means 0 to 4 are gone, "5" is the oldest, and dropped()
// says 5.
TEST_F(DebugLogTest, KeepsTheNewestAtCapacity)
{
    for (int i = 0; i < int(DebugLog::kCapacity) + 5; ++i)
        ctx.log.append(QString::number(i));
    EXPECT_EQ(ctx.log.size(), DebugLog::kCapacity);
    EXPECT_EQ(ctx.log.at(0), QStringLiteral("5"));
    EXPECT_EQ(ctx.log.at(DebugLog::kCapacity - 1), QString::number(DebugLog::kCapacity + 4));
    EXPECT_EQ(ctx.log.dropped(), 5u);
    // and the program goes on logging
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("still here"));
    EXPECT_TRUE(ctx.log.at(DebugLog::kCapacity - 1).endsWith(QStringLiteral("still here")));
}

TEST_F(DebugLogTest, SavePrefixesAndMessages)
{
    struct Case {
        int16_t automatic, core;
        const char* prefix;
        bool message;
    };
    // The two flags act separately. core decides the prefix first, so with both set the name
    // starts with CORE_ and not AutoSaved_. automatic decides whether the user is told, so the
    // same row shows no message.
    const Case cases[] = {
        {kTrue, kFalse, "AutoSaved_", false},
        {kFalse, kTrue, "CORE_", true},
        {kTrue, kTrue, "CORE_", false},
        {kFalse, kFalse, "Debug_", true},
    };
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("entry"));
    for (const Case& c : cases) {
        // Boxes from the case before would upset the count below.
        tp.messages.shown.clear();
        tp.files.files.clear(); // each case's own name, not the next free one
        const QString path = SaveLog(ctx, c.automatic, c.core);
        const QString expected = QStringLiteral("/opt/nembra/") + QLatin1String(c.prefix) + QStringLiteral("20261221-090531.log");
        EXPECT_EQ(path, expected);
        // Has to stop the test on a mismatch, since shown[0] is read next.
        ASSERT_EQ(tp.messages.shown.size(), c.message ? 1u : 0u) << c.prefix;
        if (c.message) {
            EXPECT_EQ(tp.messages.shown[0].text, QStringLiteral("ファイル名を \"") + expected + QStringLiteral("\" として保存しました。"));
            EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("'Nembra 2' - デバッグ ログの保存"));
            EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Information);
        }
    }
}

// The file is the log's lines in order, each closed by CR LF, the last one included. Comparing
// whole byte arrays also rules out a byte order mark, which toUtf8() does not add. Saving must not
// empty or shorten the log, hence the size check at the end.
TEST_F(DebugLogTest, FileIsUtf8WithCrLfAndLeavesTheLogAlone)
{
    WriteLog(ctx, 2, 0, QStringLiteral("frmMain"), QStringLiteral("p"), QStringLiteral("日本語"));
    WriteLog(ctx, 3, 0, QStringLiteral("frmMain"), QStringLiteral("q"), QStringLiteral("two"));
    const QString path = SaveLog(ctx, kTrue, kFalse);
    const QByteArray bytes = tp.files.files.at(path);
    EXPECT_EQ(bytes, (ctx.log.at(0) + QStringLiteral("\r\n") + ctx.log.at(1) + QStringLiteral("\r\n")).toUtf8());
    EXPECT_EQ(ctx.log.size(), 2u);
}

// The last argument of WriteLog asks for a save straight after the write. A plain 1 does not count
// as set, although C++ would take it as true; kTrue does. The save then uses the automatic prefix.
TEST_F(DebugLogTest, SaveFlagOnlyOnMinusOne)
{
    for (const int16_t flag : {int16_t(0), int16_t(1)}) {
        WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), {}, flag);
        EXPECT_TRUE(tp.files.files.empty()) << flag;
    }
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), {}, kTrue);
    EXPECT_EQ(tp.files.files.count(QStringLiteral("/opt/nembra/AutoSaved_20261221-090531.log")), 1u);
}

// The clock does not move between the two saves, so both want the same name. The second gets "-2"
// before the extension, and the first file must still hold its old contents, without the entry
// written in between.
TEST_F(DebugLogTest, SameSecondTakesTheNextFreeName)
{
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("first"));
    const QString a = SaveLog(ctx, kTrue, kFalse);
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("second"));
    const QString b = SaveLog(ctx, kTrue, kFalse);
    EXPECT_EQ(a, QStringLiteral("/opt/nembra/AutoSaved_20261221-090531.log"));
    EXPECT_EQ(b, QStringLiteral("/opt/nembra/AutoSaved_20261221-090531-2.log"));
    EXPECT_FALSE(tp.files.files.at(a).contains("second"));
    EXPECT_TRUE(tp.files.files.at(b).contains("second"));
}

// Real files: the program's folder in a temporary folder.
class LogFileTest : public DebugLogTest {
protected:
    // Runs after the members, real among them, have been built, so the folders have to be looked
    // up when a log is saved. The fallback folder is named but not created here; a save that goes
    // there has to make it.
    void SetUp() override
    {
        tp.program.folderPath = programDir.path();
        tp.program.fallback = stateDir.path() + QStringLiteral("/nembra");
    }
    Platform withRealFiles()
    {
        // Takes the double's platform and replaces just its file system, so clock, messages and
        // process stay under the test's control.
        Platform p = tp.platform();
        p.files = &files;
        return p;
    }
    QTemporaryDir programDir;
    QTemporaryDir stateDir;
    LocalFileSystem files;
    // Declared last because its initialiser hands out the address of files. Moving it above files
    // would make the context before the object it points to, and destroy it after.
    AppContext real{withRealFiles()};
};

TEST_F(LogFileTest, PlantedLinksAreNeverFollowed)
{
    const QString victim = stateDir.path() + QStringLiteral("/victim");
    {
        // The inner block closes the file, so its bytes are on disk before the links are tried.
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Log names are predictable to the second: links wait at the name and at the next one.
    const QString name = programDir.path() + QStringLiteral("/Debug_20261221-090531.log");
    ASSERT_TRUE(QFile::link(victim, name));
    ASSERT_TRUE(QFile::link(victim, FileSystem::NumberedName(name, 2)));
    // A link whose target is missing looks absent to QFileInfo::exists(), yet opening it for
    // writing would create the target. The name still has to count as taken, so the log ends up
    // under number 4.
    ASSERT_TRUE(QFile::link(stateDir.path() + QStringLiteral("/dangling"), FileSystem::NumberedName(name, 3)));
    WriteLog(real, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("entry"));
    const QString written = SaveLog(real, kFalse, kFalse);
    EXPECT_EQ(written, FileSystem::NumberedName(name, 4));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo::exists(stateDir.path() + QStringLiteral("/dangling")));
    QFile log(written);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("entry\r\n"));
}

TEST_F(LogFileTest, AutoSavedLogsArePrivateAndOnlyTheNewestHundredStay)
{
    // Makes an empty file, as just the names matter here. A failed ASSERT leaves the lambda and
    // not the test.
    const auto make = [&](const QString& name) {
        QFile f(programDir.path() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // 120 older saves, two in one second, and files that only look alike.
    for (int i = 0; i < 119; ++i)
        make(QStringLiteral("AutoSaved_2026%1-120000.log").arg(1001 + i, 4, 10, QChar(u'0')));
    // Counts as the second save of the second on the first name. The loop above gives 1001 to 1119
    // as month and day, some of them no real dates, such as 1032, so what is checked is the order
    // of the names.
    make(QStringLiteral("AutoSaved_20261001-120000-2.log"));
    const QStringList strangers = {QStringLiteral("AutoSaved_notes.log"), QStringLiteral("AutoSaved_20200101-000000-x.log"),
                                   QStringLiteral("Debug_20200101-000000.log"), QStringLiteral("CORE_20200101-000000.log")};
    for (const QString& name : strangers)
        make(name);

    // With the new file there are 121 saves, so 21 have to go: the two of 1001 and the nineteen
    // from 1002 to 1020. That leaves 1021 to 1119, which is 99, plus the new one.
    const QString written = SaveLog(real, kTrue, kFalse);
    // On Unix the User flags tell what the current user may do, which depends on who runs the
    // test. They are masked out, leaving read and write for the owner and nothing for group or
    // others.
    EXPECT_EQ(QFileInfo(written).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner));
    const QStringList left = QDir(programDir.path()).entryList({QStringLiteral("AutoSaved_2*.log")}, QDir::Files, QDir::Name);
    // The pattern above also matches the stranger ending in "-000000-x", so the saves are picked
    // out by their times of day.
    const QStringList ours = left.filter(QStringLiteral("-120000")) + left.filter(QStringLiteral("-090531"));
    ASSERT_EQ(ours.size(), 100);
    EXPECT_TRUE(ours.contains(QFileInfo(written).fileName()));
    // The oldest went first, the second save of a second after its first.
    EXPECT_FALSE(left.contains(QStringLiteral("AutoSaved_20261001-120000.log")));
    EXPECT_FALSE(left.contains(QStringLiteral("AutoSaved_20261001-120000-2.log")));
    EXPECT_FALSE(left.contains(QStringLiteral("AutoSaved_20261020-120000.log")));
    EXPECT_TRUE(left.contains(QStringLiteral("AutoSaved_20261021-120000.log")));
    for (const QString& name : strangers)
        EXPECT_TRUE(QFileInfo::exists(programDir.path() + u'/' + name)) << name.toStdString();

    // A log saved by hand prunes nothing.
    make(QStringLiteral("AutoSaved_20000101-000000.log"));
    // The file just made is older than the 100 saves still there and would be the first to go if
    // this save pruned as well.
    SaveLog(real, kFalse, kFalse);
    EXPECT_TRUE(QFileInfo::exists(programDir.path() + QStringLiteral("/AutoSaved_20000101-000000.log")));
}

TEST_F(LogFileTest, FullProgramFolderSendsTheLogToTheFallback)
{
    test::SmallDisk disk;
    // Without a small disk to fill, the case cannot be set up, so the test is skipped and gives
    // the reason.
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    tp.program.folderPath = disk.path();
    disk.fill();
    // 200 lines of up to 48 bytes make about 9.5 KB, so the log does not fit into a few bytes left
    // over on the full disk.
    for (int i = 0; i < 200; ++i)
        WriteLog(real, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("entry %1").arg(i));
    const QString written = SaveLog(real, kFalse, kFalse);
    EXPECT_EQ(written, tp.program.fallback + QStringLiteral("/Debug_20261221-090531.log"));
    QFile log(written);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("entry 199\r\n"));
    // No empty or half log is left where the disk was full.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(tp.messages.shown[0].text.contains(written));
}

// When the program's folder refuses the file, the log keeps its name and goes to the fallback
// folder. The user must be told the path actually used, and the log in memory stays as it was.
TEST_F(DebugLogTest, UnwritableFolderFallsBackAndSaysWhere)
{
    tp.files.readOnly << QStringLiteral("/opt/nembra");
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("kept"));
    const QString path = SaveLog(ctx, kFalse, kFalse);
    EXPECT_EQ(path, QStringLiteral("/home/user/.local/state/nembra/Debug_20261221-090531.log"));
    EXPECT_TRUE(tp.files.files.at(path).contains("kept"));
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(tp.messages.shown[0].text.contains(path));
    EXPECT_EQ(ctx.log.size(), 1u);
}

TEST_F(DebugLogTest, NothingWritableKeepsTheLogAndTells)
{
    // The fallback lies under /home/user, so naming that folder shuts it off too and leaves
    // SaveLog nowhere to write. It then returns an empty path.
    tp.files.readOnly << QStringLiteral("/opt/nembra") << QStringLiteral("/home/user");
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("kept"));
    EXPECT_TRUE(SaveLog(ctx, kFalse, kFalse).isEmpty());
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(SaveLog(ctx, kTrue, kFalse).isEmpty()); // the exit's save stays silent
    EXPECT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_TRUE(ctx.log.at(0).endsWith(QStringLiteral("kept")));
}

// The mirror receives the entry without category and time, and only while SSTPMonitoring is set.
// The log itself takes both entries, whatever the flag says.
TEST_F(DebugLogTest, MirrorsOnlyWhileMonitoring)
{
    QStringList mirrored;
    ctx.log.mirror = [&](const QString& m) { mirrored << m; };
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("quiet"));
    ctx.SSTPMonitoring = true;
    WriteLog(ctx, 2, 0, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("loud"));
    EXPECT_EQ(mirrored, QStringList{QStringLiteral("m: (p) loud")});
    EXPECT_EQ(ctx.log.size(), 2u);
}

} // namespace
} // namespace nembra
