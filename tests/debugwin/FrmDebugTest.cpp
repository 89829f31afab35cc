/*
 * Drives the debug window the way its user does and reads back what it shows. Lines go into
 * ctx.log, ReloadLogs turns the new ones into rows of logModel, and the tests compare cells,
 * header pictures, selection and signals; other tests click the controls and look at flags,
 * message boxes and what was sent. FrmDebugTest runs on the doubles of TestPlatform, while
 * FrmDebugFixturePeers swaps in the real library, shared memory and sockets. In both, the columns
 * are set up first and ensureControls then builds the widgets, which the tests reach directly.
 */
#include "debugwin/FrmDebug.h"

#include "TestPlatform.h"
#include "app/Startup.h"
#include "diag/DebugLog.h"
#include "debugwin/LogListModel.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"
#include "FixtureMascot.h"
#include "FixtureSstpServer.h"
#include "platform/linux/DlSstpLibrary.h"
#include "platform/linux/PosixSharedMemory.h"
#include "platform/linux/UnixWindowMessages.h"
#include "sstp/AnsiText.h"
#include "sstp/SakuraScript.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

// frmMain (for its menu) and the debug window over a fresh context with an empty log.
class FrmDebugTest : public ::testing::Test {
protected:
    // frmMain is entered in ctx.forms because closing the debug window has to uncheck its menu
    // item. InitLogColumns leaves the debug window in ctx.forms.frmDebug; dbg then owns it while
    // the context keeps pointing to it. The reset at the end drops whatever the set-up logged, so
    // the first line a test adds is number 1.
    FrmDebugTest()
    {
        frmMain = std::make_unique<FrmMain>(ctx);
        ctx.forms.frmMain = frmMain.get();
        InitLogColumns(ctx);
        dbg.reset(qobject_cast<FrmDebug*>(ctx.forms.frmDebug.data()));
        dbg->ensureControls();
        frmMain->mnuDebug->setChecked(false); // as Main leaves it
        ctx.log.reset();
    }

    // A log line as WriteLog shapes it, for a message of the caller's choosing.
    static QString Line(const QString& message, const QString& category = QStringLiteral("Application"))
    {
        // Three parts separated by tabs, which the list splits on: category, time, message. The
        // time is fixed, so expected cells can be written out.
        return category + QStringLiteral("\t26.12.21 09:05:31\t") + message;
    }

    // The list's cells of one row, columns 1 to 7.
    QStringList Row(int row) const
    {
        // The indexes run from 0, so cell 0 is the number, 1 the module, 2 the procedure, 3 the
        // event ID, 4 the value, 5 the content and 6 the date.
        QStringList cells;
        for (int c = 0; c < dbg->logModel->columnCount(); ++c)
            cells << dbg->logModel->text(row, c);
        return cells;
    }

    QStringList Column(int column) const
    {
        QStringList cells;
        for (int r = 0; r < dbg->logModel->rowCount(); ++r)
            cells << dbg->logModel->text(r, column);
        return cells;
    }

    // The header picture of a column, by its key in imlDebug.
    QString HeaderPicture(int column) const
    {
        // Copies of a QIcon share their cache key, so the header's icon can be traced back to the
        // entry it was copied from. An icon that isn't in imlDebug gives a question mark, which
        // fails the comparison instead of matching a real key.
        const qint64 key = dbg->logModel->headerIcon(column).cacheKey();
        for (const auto& [name, icon] : dbg->imlDebug)
            if (icon.cacheKey() == key)
                return name;
        return QStringLiteral("?");
    }

    QStringList HeaderPictures() const
    {
        QStringList out;
        for (int c = 0; c < dbg->logModel->columnCount(); ++c)
            out << HeaderPicture(c);
        return out;
    }

    static bool WaitFor(const std::function<bool()>& condition)
    {
        // The event loop must turn while waiting, or timers such as the automatic reload would not
        // fire. The condition is tested before the deadline, so one that already holds costs no
        // wait; after 5 s the answer is false.
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The order matters: members are destroyed from the last to the first, so the two forms go
    // before the context they were built on, and the context before the doubles it uses.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    std::unique_ptr<FrmMain> frmMain;
    std::unique_ptr<FrmDebug> dbg;
};

TEST_F(FrmDebugTest, ColumnsHaveTheirHeadersKeysAndWidths)
{
    const LogListModel& model = *dbg->logModel;
    ASSERT_EQ(model.columnCount(), 7);
    const char* expected[][2] = {{"No.", "lvwNo"},          {"モジュール名", "lvwModule"}, {"プロシージャ名", "lvwProc"},
                                 {"イベントID", "lvwID"},    {"関連する値", "lvwValue"},   {"ログの内容", "lvwData"},
                                 {"日時", "lvwDate"}};
    const int widths[] = {48, 96, 160, 80, 128, 360, 96};
    // columns() holds the designed width, columnWidth the one in use; they are checked apart
    // because the view may widen a column to suit its font.
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(expected[c][0]));
        EXPECT_EQ(model.columns()[std::size_t(c)].key, QLatin1String(expected[c][1]));
        EXPECT_EQ(model.columns()[std::size_t(c)].width, widths[c]) << c;
        // Never narrower than designed; wider where the font needs it.
        EXPECT_GE(dbg->lsvLogs->columnWidth(c), widths[c]) << c;
    }
    // Line numbers are padded to six digits, so six zeros must fit.
    EXPECT_GE(dbg->lsvLogs->columnWidth(0), dbg->lsvLogs->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
}

struct SplitCase {
    const char* name;
    const char* line;
    // module, procedure, category, value, content, date and time
    const char* cells[6];
};

TEST_F(FrmDebugTest, ReloadSplitsEachLineIntoItsColumns)
{
    // The module stands before the colon and the procedure in the brackets after it, so mdl(1)
    // keeps its own brackets. Of the rest, the content ends at the first comma and the value
    // begins after the last: "picked, AC: True; Mode: 0, Return: 3" gives "picked" and "Return:
    // 3", and the middle part is shown in neither cell. With no comma the whole rest is content. A
    // line without tabs goes to the category cell and leaves the others blank.
    const SplitCase cases[] = {
        {"plain", "Application\t26.12.21 09:05:31\tmdlCommon: (LoadEnv) Operation started.",
         {"mdlCommon", "LoadEnv", "Application", "", "Operation started.", "26.12.21 09:05:31"}},
        {"only a value", "User\t26.12.21 09:05:31\tfrmMain: (mnuDebug_Click) , -> Checked; True",
         {"frmMain", "mnuDebug_Click", "User", "-> Checked; True", "", "26.12.21 09:05:31"}},
        {"content before the first comma, value after the last",
         "Application\t26.12.21 09:05:31\tmdlCommon: (GetRandomSakuraScript) picked, AC: True; Mode: 0, Return: 3",
         {"mdlCommon", "GetRandomSakuraScript", "Application", "Return: 3", "picked", "26.12.21 09:05:31"}},
        {"procedure after the module's colon", "Application\t26.12.21 09:05:31\tmdl(1): (Proc) text (a)",
         {"mdl(1)", "Proc", "Application", "", "text (a)", "26.12.21 09:05:31"}},
        {"colon in the message", "System\t26.12.21 09:05:31\tmdlCommon: (Main) Target: Debian",
         {"mdlCommon", "Main", "System", "", "Target: Debian", "26.12.21 09:05:31"}},
        {"no category", "\t26.12.21 09:05:31\tm: (p) x", {"m", "p", "", "", "x", "26.12.21 09:05:31"}},
        {"no tabs at all", "garbage", {"", "", "garbage", "", "", ""}},
        {"blank", "", {"", "", "", "", "", ""}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A reset log holds one blank line, and the first append fills it instead of adding a
        // second, hence one row numbered 000001 in each case.
        ctx.log.reset();
        ctx.log.append(QString::fromUtf8(c.line));
        dbg->ReloadLogs();
        ASSERT_EQ(dbg->logModel->rowCount(), 1);
        QStringList expected{QStringLiteral("000001")};
        for (const char* cell : c.cells)
            expected << QString::fromUtf8(cell);
        EXPECT_EQ(Row(0), expected);
    }
}

TEST_F(FrmDebugTest, ReloadListsNewestFirstWithTheNumberColumnsPicture)
{
    // The message of each entry is its own index, so column 5 shows the order independently of the
    // line numbers in column 0.
    for (int i = 0; i < 3; ++i)
        WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("m"), QStringLiteral("p"), QString::number(i));
    dbg->ReloadLogs();
    EXPECT_EQ(Column(0), (QStringList{"000003", "000002", "000001"}));
    EXPECT_EQ(Column(5), (QStringList{"2", "1", "0"}));
    EXPECT_EQ(HeaderPictures(), (QStringList{"ilsDown", "ilsNone", "ilsNone", "ilsNone", "ilsNone", "ilsNone", "ilsNone"}));
    EXPECT_TRUE(dbg->lsvLogs->selectionModel()->selectedIndexes().isEmpty());
}

// Rows out of sight are measured after the reload: the long names of the oldest entries, at the
// bottom of the list, widen their columns all the same, in Latin and Japanese alike.
TEST_F(FrmDebugTest, ColumnsGrowToTheLongNamesOutOfSightToo)
{
    const QString latin = QStringLiteral("mdlAVeryLongModuleNameWithWideLettersWWWMMM");
    const QString japanese = QStringLiteral("とても長いプロシージャの名前です");
    const QString value = QStringLiteral("Requested popup menus on mode 3 by user., -> Checked; True; WWWW");
    WriteLog(ctx, logcat::Application, logev::Text, latin, japanese, QStringLiteral("x"));
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("m"), QStringLiteral("p"), value);
    // The two long entries were logged first; 400 short ones on top push them to the last two
    // rows, far below the part in sight.
    for (int i = 0; i < 400; ++i)
        WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("m"), QStringLiteral("p"), QString::number(i));
    dbg->show();
    dbg->ReloadLogs();
    QCoreApplication::processEvents();
    dbg->lsvLogs->scrollToBottom();
    QCoreApplication::processEvents();
    const QFontMetrics fm(dbg->lsvLogs->font());
    const int bottom = dbg->logModel->rowCount() - 1;
    for (int c = 1; c <= 4; ++c) {
        const QString text = dbg->logModel->text(bottom, c);
        if (text == latin || text == japanese) {
            EXPECT_GT(dbg->lsvLogs->columnWidth(c), fm.horizontalAdvance(text)) << c;
        }
    }
    for (int c = 1; c <= 4; ++c) {
        const QString text = dbg->logModel->text(bottom - 1, c);
        // Picks out the value cell, 22 characters long: what follows the last comma of value.
        if (text.size() > 20) {
            EXPECT_GT(dbg->lsvLogs->columnWidth(c), fm.horizontalAdvance(text)) << c;
        }
    }
    EXPECT_EQ(dbg->logModel->text(bottom, 1), latin);
    // Measured as drawn: unkerned, in the form's own face and size.
    EXPECT_FALSE(dbg->lsvLogs->font().kerning());
    EXPECT_EQ(dbg->lsvLogs->font().family(), dbg->font().family());
    EXPECT_EQ(dbg->lsvLogs->font().pointSizeF(), dbg->font().pointSizeF());
    dbg->hide();
}

// Modules b, A, c, a in log order; numbers 1 to 4.
class SortTest : public FrmDebugTest {
protected:
    SortTest()
    {
        // Compared without regard to case, the modules come in the order A, a, b, c, that is
        // numbers 2, 4, 1, 3. A and a count as equal, which tests how ties are kept.
        for (const char* module : {"b", "A", "c", "a"})
            ctx.log.append(Line(QString::fromLatin1(module) + QStringLiteral(": (p) x")));
        dbg->ReloadLogs();
    }
};

TEST_F(SortTest, ColumnClicksToggleTheOrderAndThePictures)
{
    // Descending by module gives 3 1 2 4, not the plain reverse 3 1 4 2: A and a are equal, so 2
    // stays before 4. Since each step builds on the sort left by the one before, the rows can't be
    // reordered without working out the expectations again.
    struct Click {
        int column; // 1-based
        const char* numbers;
        const char* pictures; // one letter per column: - none, u up, d down
    };
    // Each step follows the one before it: a second click on a column reverses it, another column
    // starts ascending. Equal texts keep the order of their numbers.
    const Click clicks[] = {
        {2, "2 4 1 3", "-u-----"},
        {2, "3 1 2 4", "-d-----"},
        {2, "2 4 1 3", "-u-----"},
        {3, "1 2 3 4", "--u----"},
        {1, "1 2 3 4", "u------"},
        {1, "4 3 2 1", "d------"},
        {2, "2 4 1 3", "-u-----"},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " -> " << c.numbers);
        // Emits the header's own signal, so the connection to the click handler is tested too;
        // sections count from 0 while the table counts from 1.
        dbg->lsvLogs->horizontalHeader()->sectionClicked(c.column - 1);
        QStringList numbers;
        for (const QString& n : Column(0))
            numbers << QString::number(n.toInt());
        EXPECT_EQ(numbers.join(u' '), QLatin1String(c.numbers));
        QString pictures;
        for (const QString& p : HeaderPictures())
            pictures += p == QLatin1String("ilsUp") ? u'u' : p == QLatin1String("ilsDown") ? u'd' : u'-';
        EXPECT_EQ(pictures, QLatin1String(c.pictures));
        // The tag remembers the clicked column counted from 0, so column 2 leaves 1.
        EXPECT_EQ(dbg->lsvLogsTag(), QString::number(c.column - 1));
    }
}

TEST_F(SortTest, ReloadGoesBackToDescendingByNumberAndKeepsTheClickedColumn)
{
    dbg->lsvLogs_ColumnClick(2);
    dbg->ReloadLogs();
    EXPECT_EQ(Column(0), (QStringList{"000004", "000003", "000002", "000001"}));
    EXPECT_EQ(HeaderPicture(0), QLatin1String("ilsDown"));
    EXPECT_EQ(HeaderPicture(1), QLatin1String("ilsNone"));
    EXPECT_EQ(dbg->lsvLogsTag(), QLatin1String("1"));
    // The remembered column, but the order is descending now: the click sorts ascending.
    dbg->lsvLogs_ColumnClick(2);
    EXPECT_EQ(Column(1), (QStringList{"A", "a", "b", "c"}));
}

TEST_F(SortTest, SelectionFollowsItsRowThroughASort)
{
    dbg->lsvLogs->selectRow(0); // number 4, module a
    dbg->lsvLogs_ColumnClick(2);
    // Sorting ascending by module puts a after A, so the row moves from 0 to 1; the selection is
    // therefore checked by its number and not by its place.
    const QModelIndexList selected = dbg->lsvLogs->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(dbg->logModel->text(selected[0].row(), 0), QLatin1String("000004"));
}

TEST_F(FrmDebugTest, ReloadReadsOnlyWhatTheLogGained)
{
    for (int i = 0; i < 5; ++i)
        ctx.log.append(Line(QStringLiteral("m: (p) ") + QString::number(i)));
    dbg->ReloadLogs();
    dbg->lsvLogs->selectRow(2); // number 3
    QSignalSpy resets(dbg->logModel, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(dbg->logModel, &QAbstractItemModel::rowsInserted);

    ctx.log.append(Line(QStringLiteral("m: (p) 5")));
    ctx.log.append(Line(QStringLiteral("m: (p) 6")));
    dbg->ReloadLogs();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // The arguments are parent, first row and last row: both new lines go in at the top, as rows 0
    // and 1, in a single insertion. The selected row slides from 2 to 4 and keeps its number.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(Column(0).first(), QLatin1String("000007"));
    const QModelIndexList selected = dbg->lsvLogs->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(dbg->logModel->text(selected[0].row(), 0), QLatin1String("000003"));

    // Nothing new: nothing happens.
    dbg->ReloadLogs();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(FrmDebugTest, TheFirstEntryFillsTheBlankRowInPlace)
{
    // An empty log still shows one row, its blank line. The first entry takes that line over, so
    // the count of lines doesn't change and the reload has to notice the new content by other
    // means.
    dbg->ReloadLogs();
    ASSERT_EQ(dbg->logModel->rowCount(), 1);
    EXPECT_EQ(Row(0)[5], QString());
    WriteLog(ctx, logcat::Application, logev::Started, QStringLiteral("mdlCommon"), QStringLiteral("Main"));
    dbg->ReloadLogs();
    ASSERT_EQ(dbg->logModel->rowCount(), 1);
    EXPECT_EQ(Row(0)[1], QLatin1String("mdlCommon"));
    EXPECT_EQ(Row(0)[5], QLatin1String("Operation started."));
}

// A log begun again is read afresh whether it now holds fewer, as many or more lines than the list.
TEST_F(FrmDebugTest, AResetLogIsReadAfresh)
{
    // The pairs cover a log that got shorter, stayed as long and grew. When it holds 2 lines, is
    // reset and then holds 3, its length alone looks like one line gained, so a list that went by
    // length would keep the two old rows.
    for (int before : {4, 2, 1}) {
        for (int after : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << before << " lines, then " << after);
            ctx.log.reset();
            for (int i = 0; i < before; ++i)
                ctx.log.append(Line(QStringLiteral("m: (p) old %1").arg(i + 1)));
            dbg->ReloadLogs();
            ctx.log.reset();
            for (int i = 0; i < after; ++i)
                ctx.log.append(Line(QStringLiteral("m: (p) new %1").arg(i + 1)));
            dbg->ReloadLogs();
            ASSERT_EQ(dbg->logModel->rowCount(), after);
            for (int r = 0; r < after; ++r) {
                EXPECT_EQ(Row(r)[0], QStringLiteral("%1").arg(after - r, 6, 10, QChar(u'0')));
                EXPECT_EQ(Row(r)[5], QStringLiteral("new %1").arg(after - r));
            }
        }
    }
}

// The cells drawn are kept by line number, which a reset starts again at 1.
TEST_F(FrmDebugTest, AResetLogIsPaintedAfresh)
{
    // Both windows go through the same steps before they are grabbed, so a difference in the
    // pixels points to the lines drawn.
    dbg->RefreshDebugWindow();
    dbg->show();
    for (const char* module : {"old1", "old2"})
        ctx.log.append(Line(QLatin1String(module) + QStringLiteral(": (p) x")));
    dbg->ReloadLogs();
    QCoreApplication::processEvents();
    const QImage before = dbg->lsvLogs->viewport()->grab().toImage(); // the cells are laid out and kept now
    ctx.log.reset();
    // These lines get the numbers 1 and 2 again, so cells still kept under those numbers would
    // show old1 and old2.
    for (const char* module : {"new1", "new2"})
        ctx.log.append(Line(QLatin1String(module) + QStringLiteral(": (p) x")));
    dbg->ReloadLogs();
    QCoreApplication::processEvents();
    const QImage after = dbg->lsvLogs->viewport()->grab().toImage();
    dbg->hide();

    // A window that never saw the old lines, over the same log.
    FrmDebug fresh(ctx);
    fresh.InitLogColumns();
    fresh.RefreshDebugWindow();
    fresh.show();
    fresh.ReloadLogs();
    QCoreApplication::processEvents();
    const QImage expected = fresh.lsvLogs->viewport()->grab().toImage();
    fresh.hide();
    ASSERT_NE(before, expected) << "the old and new lines must look different for this case to mean anything";
    EXPECT_EQ(after, expected);
}

TEST_F(FrmDebugTest, AtTheLogsLimitRowsKeepTheirNumbersAndMatchAFullRead)
{
    // The one argument replaces each %1, so entry(8) reads "mdl1: (p1) entry 1, v1", and the texts
    // repeat every seven lines.
    const auto entry = [](std::size_t i) { return Line(QStringLiteral("mdl%1: (p%1) entry %1, v%1").arg(i % 7)); };
    for (std::size_t i = 0; i < DebugLog::kCapacity; ++i)
        ctx.log.append(entry(i));
    dbg->ReloadLogs();
    ASSERT_EQ(dbg->logModel->rowCount(), int(DebugLog::kCapacity));
    // Attached once the log is full: the three lines added next push three old ones out, and the
    // list has to drop those rows in one removal.
    QSignalSpy removed(dbg->logModel, &QAbstractItemModel::rowsRemoved);

    for (std::size_t i = 0; i < 3; ++i)
        ctx.log.append(entry(DebugLog::kCapacity + i));
    dbg->ReloadLogs();
    ASSERT_EQ(dbg->logModel->rowCount(), int(DebugLog::kCapacity));
    ASSERT_EQ(removed.count(), 1);
    // The capacity is 32768, so the newest line is number 32771 and the oldest one left is 4.
    // Numbers count lines since the last reset, not places in the log.
    EXPECT_EQ(Row(0)[0], QLatin1String("032771"));
    EXPECT_EQ(Row(int(DebugLog::kCapacity) - 1)[0], QLatin1String("000004"));

    // The same log read from scratch gives the same list, cell by cell.
    LogListModel fresh;
    for (const auto& column : dbg->logModel->columns())
        fresh.addColumn(column.header, column.key, column.width);
    fresh.reload(ctx.log);
    ASSERT_EQ(fresh.rowCount(), dbg->logModel->rowCount());
    // Every 97th row is enough to spot a shift: 97 has no factor in common with 7, so the samples
    // pass through all seven texts. The loop after it adds the rows at the top, where lines came
    // in, and the last, where lines went out.
    for (int r = 0; r < fresh.rowCount(); r += 97)
        for (int c = 0; c < 7; ++c)
            ASSERT_EQ(fresh.text(r, c), dbg->logModel->text(r, c)) << r << "," << c;
    for (int r : {0, 1, 2, 3, fresh.rowCount() - 1})
        for (int c = 0; c < 7; ++c)
            ASSERT_EQ(fresh.text(r, c), dbg->logModel->text(r, c)) << r << "," << c;
}

TEST_F(FrmDebugTest, MonitoringCheckBoxDrivesTheFlagAndShowsIt)
{
    // The flag and the box are tied in both directions: a click writes ctx.SSTPMonitoring at once,
    // and showing the window reads it, so a change made while it was hidden is picked up.
    dbg->show();
    EXPECT_FALSE(dbg->chkUseSSTP->isChecked());
    dbg->chkUseSSTP->click();
    EXPECT_TRUE(ctx.SSTPMonitoring);
    dbg->chkUseSSTP->click();
    EXPECT_FALSE(ctx.SSTPMonitoring);

    dbg->hide();
    ctx.SSTPMonitoring = true;
    dbg->show();
    EXPECT_TRUE(dbg->chkUseSSTP->isChecked());
}

TEST_F(FrmDebugTest, AutomaticReloadRunsOnlyWhileShown)
{
    // Takes the blank line of the log, so that the two lines added later make two rows; without it
    // they would make one.
    ctx.log.append(Line(QStringLiteral("m: (p) zero")));
    dbg->show();
    dbg->chkAutoReload->click();
    EXPECT_TRUE(dbg->timDebugLogs->isActive());
    EXPECT_EQ(dbg->timDebugLogs->interval(), 250);
    EXPECT_FALSE(dbg->cmdUpdates->isEnabled());

    const int before = dbg->logModel->rowCount();
    ctx.log.append(Line(QStringLiteral("m: (p) one")));
    ctx.log.append(Line(QStringLiteral("m: (p) two")));
    EXPECT_TRUE(WaitFor([&] { return dbg->logModel->rowCount() == before + 2; }));

    dbg->hide();
    // Hiding stops the timer but leaves the box checked, which is why the next show starts it
    // again.
    EXPECT_FALSE(dbg->timDebugLogs->isActive());
    dbg->show();
    EXPECT_TRUE(dbg->timDebugLogs->isActive());

    dbg->chkAutoReload->click();
    EXPECT_FALSE(dbg->timDebugLogs->isActive());
    EXPECT_TRUE(dbg->cmdUpdates->isEnabled());
}

TEST_F(FrmDebugTest, UpdateButtonReloads)
{
    ctx.log.append(Line(QStringLiteral("m: (p) zero")));
    dbg->show();
    const int before = dbg->logModel->rowCount();
    ctx.log.append(Line(QStringLiteral("m: (p) one")));
    dbg->cmdUpdates->click();
    EXPECT_EQ(dbg->logModel->rowCount(), before + 1);
}

TEST_F(FrmDebugTest, SaveWritesADebugFileAndNamesIt)
{
    ctx.log.append(Line(QStringLiteral("m: (p) one")));
    dbg->cmdSaveAs->click();
    // The name comes from the clock of the test platform: 21 December 2026, 09:05:31 becomes
    // 20261221-090531. The file is UTF-8 with CR LF after the line.
    const QString path = QStringLiteral("/opt/nembra/Debug_20261221-090531.log");
    ASSERT_TRUE(tp.files.files.count(path));
    EXPECT_EQ(tp.files.files[path], Line(QStringLiteral("m: (p) one")).toUtf8() + "\r\n");
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].text, QStringLiteral("ファイル名を \"") + path + QStringLiteral("\" として保存しました。"));
}

TEST_F(FrmDebugTest, ControlsHaveTheirCaptionsAndEnabledStates)
{
    struct Control {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // The widgets are looked up by object name; members of a control array carry their index in
    // brackets. The star is what a status label shows before its button has been used.
    const Control controls[] = {
        {"lblInfo", "詳しい知識がない限り、このウィンドウのオプション制御は行わないほうが無難です。", true},
        {"lblOptionInfo(0)", "セッション全体に影響するデバッグオプションを制御します。", true},
        {"chkUseSSTP", "SSTPプロトコル通信による挙動監視(&S)", true},
        {"chkDonotSaveAnyLog", "セッション終了時のデバッグ ログ保存を無効化(&B)", false},
        {"chkCleanupOldLogs", "一定期間が経過したデバッグ ログを自動削除(&E):", false},
        {"txtOldDay", "14", false},
        {"lblOptionInfo(1)", "日", false},
        {"cmdMakeScript", "スクリプト生成(&G)", true},
        {"chkSendToAllServer", "全サーバー宛(&A)", true},
        {"cmdSSTPTest(0)", "SEND/1.1(&N)", true},
        {"cmdSSTPTest(1)", "Direct SSTP(&R)", true},
        {"fraSSTPEvents", "イベント反応テスト", true},
        {"optSSTPPower(0)", "AC(&C)", true},
        {"optSSTPPower(1)", "DC(&D)", true},
        {"optSSTPEvents(0)", "変更(&C)", true},
        {"optSSTPEvents(1)", "100%(&1)", true},
        {"optSSTPEvents(2)", "80%(&8)", true},
        {"optSSTPEvents(3)", "60%(&6)", true},
        {"optSSTPEvents(4)", "40%(&4)", true},
        {"optSSTPEvents(5)", "20%(&2)", true},
        {"cmdEventTest", "実行(&I)", true},
        {"lblSSTPStatus", "*", true},
        {"cmdHotkeyLoad", "ロード(&L)", false},
        {"lblHotkeyLoadStatus", "*", false},
        {"cmdHotkeyUnload", "アンロード(&U)", false},
        {"lblHotkeyUnloadStatus", "*", false},
        {"lblLogInfo", "デバッグ ログを閲覧または制御します。", true},
        {"cmdUpdates", "更新(&U)", true},
        {"chkAutoReload", "自動更新(&A)", true},
        {"cmdSaveAs", "保存(&S)...", true},
        {"cmdClose", "閉じる(&C)", true},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = dbg->findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(w, nullptr);
        QString caption;
        // Check boxes, option buttons and push buttons are all QAbstractButtons, so one cast
        // covers them; a widget of none of these four kinds leaves the caption empty and fails the
        // comparison.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            caption = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            caption = e->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            caption = g->title();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(w->isEnabled(), c.enabled);
    }
    EXPECT_TRUE(dbg->chkAutoReload->isCheckable());
    EXPECT_TRUE(dbg->cmdClose->isDefault());
    EXPECT_EQ(dbg->txtOldDay->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(dbg->timDebugLogs->isActive());
    for (const char* key : {"ilsNone", "ilsUp", "ilsDown", "lt"})
        EXPECT_TRUE(dbg->imlDebug.count(QString::fromLatin1(key))) << key;

    const auto tabs = [](const QTabBar* strip) {
        QStringList out;
        for (int i = 0; i < strip->count(); ++i)
            out << strip->tabText(i) + u'=' + strip->tabData(i).toString();
        return out;
    };
    EXPECT_EQ(tabs(dbg->tstDebug), (QStringList{"デバッグ オプション(&O)=tabOptions", "デバッグ ログ(&L)=tabLogs"}));
    EXPECT_EQ(tabs(dbg->tstDebugOptions), (QStringList{"SSTP 拡張(&T)=tabSSTPEx", "Hotkey拡張(&H)=tabHotkeyEx"}));
}

TEST_F(FrmDebugTest, WindowIsAFixedToolWindowWithoutMinimiseOrMaximise)
{
    EXPECT_EQ(dbg->windowTitle(), QStringLiteral("Nembra XP - デバッグ ウィンドウ"));
    const Qt::WindowFlags flags = dbg->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dbg->minimumSize(), dbg->maximumSize());
}

TEST_F(FrmDebugTest, TabStripsShowOnePageEach)
{
    dbg->show();
    const struct {
        QTabBar* strip;
        const char* key;
        std::array<QFrame*, 2> pages;
        int shown;
    } cases[] = {
        {dbg->tstDebug, "tabOptions", dbg->fraContainer, 0},
        {dbg->tstDebug, "tabLogs", dbg->fraContainer, 1},
        {dbg->tstDebugOptions, "tabHotkeyEx", dbg->fraOptionsContainer, 1},
        {dbg->tstDebugOptions, "tabSSTPEx", dbg->fraOptionsContainer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        FrmDebug::SelectTab(c.strip, QString::fromLatin1(c.key));
        // isHidden tells whether the page itself is switched off; isVisible would be false as well
        // whenever a parent is hidden.
        EXPECT_EQ(!c.pages[0]->isHidden(), c.shown == 0);
        EXPECT_EQ(!c.pages[1]->isHidden(), c.shown == 1);
    }
}

TEST_F(FrmDebugTest, ClosingHidesUnchecksTheMenuAndReopensOnTheLogTab)
{
    // The first argument says who closes: 0 is the user's close box, 1 the program's end. Setting
    // cancel keeps the window alive, merely hidden.
    const auto viaCloseBox = [this] {
        bool cancel = false;
        dbg->Form_QueryUnload(0, cancel);
        EXPECT_TRUE(cancel);
    };
    const auto viaButton = [this] { dbg->cmdClose->click(); };
    const auto viaEscape = [this] {
        // Sent to the list and not to the window, so the key must also work while a control inside
        // has the focus.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dbg->lsvLogs, &esc);
    };
    const std::pair<const char*, std::function<void()>> closes[] = {
        {"close box", viaCloseBox}, {"cmdClose", viaButton}, {"Escape", viaEscape}};
    for (const auto& [how, close] : closes) {
        SCOPED_TRACE(how);
        mnuDebug_Click(ctx, *frmMain);
        ASSERT_TRUE(dbg->isVisible());
        EXPECT_TRUE(frmMain->mnuDebug->isChecked());
        EXPECT_EQ(FrmDebug::SelectedTabKey(dbg->tstDebug), QLatin1String("tabLogs"));
        EXPECT_TRUE(dbg->fraContainer[1]->isVisible());
        // Leaves the other tab chosen, so the next opening proves that the window returns to the
        // log by itself.
        FrmDebug::SelectTab(dbg->tstDebug, QStringLiteral("tabOptions"));

        close();
        EXPECT_FALSE(dbg->isVisible());
        EXPECT_FALSE(frmMain->mnuDebug->isChecked());
        EXPECT_EQ(ctx.forms.frmDebug.data(), dbg.get());
    }
    // The program's end closes it for good.
    mnuDebug_Click(ctx, *frmMain);
    bool cancel = false;
    dbg->Form_QueryUnload(1, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(dbg->close());
    EXPECT_FALSE(dbg->isVisible());
    // The menu handler goes by the check mark: unchecked shows the window, checked hides it. The
    // direct close above isn't relied on to clear the mark, so it is cleared here and the next
    // click opens.
    frmMain->mnuDebug->setChecked(false);

    // From the menu, a checked item hides the window.
    mnuDebug_Click(ctx, *frmMain);
    mnuDebug_Click(ctx, *frmMain);
    EXPECT_FALSE(dbg->isVisible());
    EXPECT_FALSE(frmMain->mnuDebug->isChecked());
}

TEST_F(FrmDebugTest, ActivatingAShownWindowKeepsItsTab)
{
    dbg->show();
    FrmDebug::SelectTab(dbg->tstDebug, QStringLiteral("tabOptions"));
    // On a window already open the refresh must leave the tab alone, unlike an opening from the
    // menu, which goes to the log.
    dbg->RefreshDebugWindow();
    EXPECT_EQ(FrmDebug::SelectedTabKey(dbg->tstDebug), QLatin1String("tabOptions"));
}

TEST_F(FrmDebugTest, SendToAllDisablesTheSendOneOneTest)
{
    dbg->chkSendToAllServer->click();
    // Index 0 is SEND/1.1, index 1 Direct SSTP; sending to all goes by Direct SSTP, so just the
    // other button is turned off.
    EXPECT_FALSE(dbg->cmdSSTPTest[0]->isEnabled());
    EXPECT_TRUE(dbg->cmdSSTPTest[1]->isEnabled());
    dbg->chkSendToAllServer->click();
    EXPECT_TRUE(dbg->cmdSSTPTest[0]->isEnabled());
    EXPECT_TRUE(dbg->cmdSSTPTest[1]->isEnabled());
}

TEST_F(FrmDebugTest, HookButtonsShowTheLoadAndReleaseResults)
{
    struct Case {
        const char* name;
        bool useHotkeys;
        bool missing;
        QString loaded;
        QString released;
    };
    // The load label shows the handle as a number, 0 for a failed load and -1 when nothing was
    // tried; the release label shows 0 after a release and -1 when there was nothing to release.
    const QString handle = QString::number(test::FakeModules::handleOf(QStringLiteral("Keyhook.dll")));
    const Case cases[] = {
        {"loads and releases", true, false, handle, QStringLiteral("0")},
        {"option off: nothing to load or release", false, false, QStringLiteral("-1"), QStringLiteral("-1")},
        {"library missing", true, true, QStringLiteral("0"), QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tp.modules.references.clear();
        tp.modules.missing.clear();
        if (c.missing)
            tp.modules.missing.insert(QStringLiteral("Keyhook.dll"));
        ctx.env.UseHotkeys = c.useHotkeys;
        ctx.KeyhookInstalled = false;
        dbg->cmdHotkeyLoad_Click();
        EXPECT_EQ(dbg->lblHotkeyLoadStatus->text(), c.loaded);
        dbg->cmdHotkeyUnload_Click();
        EXPECT_EQ(dbg->lblHotkeyUnloadStatus->text(), c.released);
        EXPECT_TRUE(tp.modules.references.empty() || tp.modules.references.begin()->second == 0);
    }
}

// Goes out by SEND/1.1 when there is no line to send. The expectations put \h\s0 before it and
// \w8\s0 after it, as they do for a picked line.
const QString kEmptyNotice = QStringLiteral(u"\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8");
const QString kInitFaultText = QStringLiteral(
    "何か。(仮) が起動してない, ポート番号が 9801 か 11000 じゃない, そもそもSSTPが使えない, Winsock2が腐ってる... そんなとこ。");
const QString kDirectFaultText = QStringLiteral(
    "何か。(仮) phase \"inverse\" 30.00以降じゃない, 何か。(仮) がタイム クリティカル セッション中, "
    "SSTPが有効になってない, そもそも 何か。(仮) が起動してない, ... 多分そんなとこ。");

// The "Sakura" block with one mascot window per handle: a handle line and a name line each.
QByteArray SakuraBlock(std::initializer_list<uint32_t> windows)
{
    return QByteArray::fromStdString(fixture::FixtureMascot::BlockFor(std::vector<uint32_t>(windows)));
}

// The SEND/1.1 path looks at check first; sendResult counts just when check is 1. The Direct path
// goes by mascot alone. sendToAll moves the event button from the first path to the second.
struct SstpCase {
    const char* name;
    enum Button { SendOneOne, Direct, Event } button;
    bool sendToAll;
    int16_t check;        // the server check: 1 answers, 0 none
    int16_t sendResult;   // the library's send result, 0 sent
    bool mascot;          // a mascot window (handle 501) listed in the block
    int power;            // -1 none selected, 0 AC, 1 DC
    int event;            // -1 none selected
    const char* label;
    const char* boxTitle; // empty: no message box
};

// The test buttons against the library and the mascot doubles: labels, message boxes, what went out.
TEST_F(FrmDebugTest, SstpTestsReportThroughTheLabelAndTheirBoxes)
{
    // A box appears just when one of the two test buttons finds no server or no mascot; a refused
    // send and the faults of the event button stay on the label. Rows with -1 leave the option
    // buttons as they are, and the window is shared by all rows, so they stand before the rows
    // that choose.
    const SstpCase cases[] = {
        {"SEND/1.1, no server", SstpCase::SendOneOne, false, 0, 0, false, -1, -1, "SSTP SEND/1.1: INIT Fault.",
         "SSTP SEND/1.1 失敗"},
        {"SEND/1.1, sent", SstpCase::SendOneOne, false, 1, 0, false, -1, -1, "SSTP SEND/1.1: Succeed.; SSTP/1.1 200 OK", ""},
        {"SEND/1.1, refused", SstpCase::SendOneOne, false, 1, 400, false, -1, -1,
         "SSTP SEND/1.1: SEND Fault.; SSTP/1.1 200 OK", ""},
        {"Direct, no mascot", SstpCase::Direct, false, 0, 0, false, -1, -1, "Direct SSTP: Fault.", "Direct SSTP 失敗"},
        {"Direct, a mascot", SstpCase::Direct, false, 0, 0, true, -1, -1, "Direct SSTP: Succeed.", ""},
        {"event by SEND/1.1, no server: no box", SstpCase::Event, false, 0, 0, false, 0, 0, "SSTP SEND/1.1: INIT Fault.", ""},
        {"event by SEND/1.1", SstpCase::Event, false, 1, 0, false, 0, 0, "SSTP SEND/1.1: Succeed.; SSTP/1.1 200 OK", ""},
        {"event to all, no mascot: no box", SstpCase::Event, true, 0, 0, false, 0, 0, "Direct SSTP: Fault.", ""},
        {"event to all, a mascot", SstpCase::Event, true, 0, 0, true, 1, 0, "Direct SSTP: Succeed.", ""},
    };
    for (const SstpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The doubles outlive a row, so results are set and records cleared before the click, and
        // what is counted afterwards belongs to this row.
        tp.sstp.checkResult = c.check;
        tp.sstp.sendResult = c.sendResult;
        tp.sstp.sent.clear();
        tp.messages.shown.clear();
        tp.windowMessages.messages.clear();
        tp.windowMessages.windows.clear();
        tp.sharedMemory.objects.clear();
        if (c.mascot) {
            // A mascot needs both: an entry in the shared block that names window 501 and a window
            // with that number to take the message.
            tp.sharedMemory.objects[QStringLiteral("Sakura")] = SakuraBlock({501});
            tp.windowMessages.windows[501] = 1;
        }
        if (dbg->chkSendToAllServer->isChecked() != c.sendToAll)
            dbg->chkSendToAllServer->click();
        if (c.power >= 0)
            dbg->optSSTPPower[std::size_t(c.power)]->setChecked(true);
        if (c.event >= 0)
            dbg->optSSTPEvents[std::size_t(c.event)]->setChecked(true);

        if (c.button == SstpCase::SendOneOne)
            dbg->cmdSSTPTest[0]->click();
        else if (c.button == SstpCase::Direct)
            dbg->cmdSSTPTest[1]->click();
        else
            dbg->cmdEventTest->click();

        EXPECT_EQ(dbg->lblSSTPStatus->text(), QString::fromUtf8(c.label));
        if (*c.boxTitle) {
            ASSERT_EQ(tp.messages.shown.size(), 1u);
            EXPECT_EQ(tp.messages.shown[0].title, QString::fromUtf8(c.boxTitle));
            EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(tp.messages.shown[0].text, c.button == SstpCase::Direct ? kDirectFaultText : kInitFaultText);
        } else {
            EXPECT_TRUE(tp.messages.shown.empty());
        }
        // Every message names the debug window as its sender.
        const uint32_t handle = tp.windowMessages.windowHandle(dbg.get());
        for (const auto& sent : tp.sstp.sent)
            EXPECT_EQ(uint32_t(sent.hwnd), handle);
        for (const auto& m : tp.windowMessages.messages)
            EXPECT_EQ(m.wParam, handle);
    }
}

TEST_F(FrmDebugTest, TheSendOneOneTestSendsTheEmptyScriptNotice)
{
    tp.sstp.checkResult = 1;
    dbg->cmdSSTPTest[0]->click();
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(tp.sstp.sent[0].host, QByteArray("localhost"));
    // The script is compared as bytes after conversion by ToAnsi, since that is the form handed to
    // the library.
    EXPECT_EQ(tp.sstp.sent[0].script, ToAnsi(QStringLiteral("\\h\\s0") + kEmptyNotice + QStringLiteral("\\w8\\s0")));
    // Opened for the test and closed after it.
    EXPECT_EQ(QStringList(tp.sstp.calls.begin(), tp.sstp.calls.end()),
              (QStringList{"InitWinsock", "CheckSSTPServer", "SSTPSendMessage", "GetLastStatus", "CloseWinsock"}));
}

TEST_F(FrmDebugTest, EventTestPicksALineOfTheChosenTable)
{
    tp.sstp.checkResult = 1;
    // Fills the tables GetRandomSakuraScript draws from, so it has to run before the draws.
    MakeSakuraScript(ctx);
    QStringList acChange;
    // The pick is random, so the table is learnt by drawing: the loop stops at five different
    // lines or after 200 draws, whichever comes first. -1 stands for AC and 0 for the first event,
    // matching the option buttons chosen below.
    for (int i = 0; i < 200 && acChange.size() < 5; ++i) {
        const QString line = GetRandomSakuraScript(ctx, -1, 0);
        if (!acChange.contains(line))
            acChange << line;
    }
    dbg->optSSTPPower[0]->setChecked(true);
    dbg->optSSTPEvents[0]->setChecked(true);
    dbg->cmdEventTest->click();
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    bool known = false;
    for (const QString& line : acChange)
        known = known || tp.sstp.sent[0].script == ToAnsi(QStringLiteral("\\h\\s0") + line + QStringLiteral("\\w8\\s0"));
    EXPECT_TRUE(known);
}

TEST_F(FrmDebugTest, WithNoEventChosenTheEventTestAsksForEventSix)
{
    // By SEND/1.1: no line for event 6, so the empty-script notice goes out.
    tp.sstp.checkResult = 1;
    // The event buttons count from 0 to 5, so 6 means none is chosen; the log entry shows it as
    // Mode: 6, with Return: -1 for no line found.
    dbg->cmdEventTest->click();
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(tp.sstp.sent[0].script, ToAnsi(QStringLiteral("\\h\\s0") + kEmptyNotice + QStringLiteral("\\w8\\s0")));
    EXPECT_TRUE(LogWithoutTimes(ctx).join(u'\n').contains(QStringLiteral("Mode: 6; Return: -1")));

    // To all mascots: each gets a bare end of script.
    tp.sharedMemory.objects[QStringLiteral("Sakura")] = SakuraBlock({501});
    tp.windowMessages.windows[501] = 1;
    dbg->chkSendToAllServer->click();
    dbg->cmdEventTest->click();
    ASSERT_EQ(tp.windowMessages.messages.size(), 1u);
    // The one listed window gets one message, and its script ends with \e where the SEND/1.1
    // script ends with \s0.
    EXPECT_TRUE(tp.windowMessages.messages[0].data.contains("\r\nScript: \\w8\\e\r\n"));
}

// The same buttons against the fixture SSTP server through the real library, and against the
// fixture mascot through the real shared memory and sockets.
class FrmDebugFixturePeers : public ::testing::Test {
protected:
    // Takes the double platform and swaps three services for real ones, so files and message boxes
    // stay under the test's control. The context is made after the swap, which is why it is held
    // by pointer and not as a plain member.
    FrmDebugFixturePeers()
    {
        Platform p = tp.platform();
        p.sstp = &library;
        p.sharedMemory = &sharedMemory;
        p.windowMessages = &messages;
        ctx = std::make_unique<AppContext>(p);
        InitLogColumns(*ctx);
        dbg.reset(qobject_cast<FrmDebug*>(ctx->forms.frmDebug.data()));
        dbg->ensureControls();
    }
    // The variable belongs to the process, not the fixture, and would otherwise steer later tests
    // to a port that is closed by then.
    ~FrmDebugFixturePeers() override { ::unsetenv("NEMBRA_SSTP_PORTS"); }

    // Called after the library object is made and again for each server, so the port has to be
    // read afresh for each test click.
    static void UsePort(uint16_t port) { ::setenv("NEMBRA_SSTP_PORTS", std::to_string(port).c_str(), 1); }

    QTemporaryDir folder;
    std::string prefix = "/nembra-dbgtest-" + std::to_string(::getpid()) + "-";
    TestPlatform tp;
    DlSstpLibrary library{QStringLiteral(NEMBRA_SSTP_LIBRARY)};
    PosixSharedMemory sharedMemory{prefix};
    UnixWindowMessages messages{folder.path(), std::chrono::milliseconds(500)};
    // Declared after the services and therefore destroyed before them, with the window going
    // before the context it was built on.
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<FrmDebug> dbg;
};

TEST_F(FrmDebugFixturePeers, SendOneOneReachesTheServerAndShowsItsStatus)
{
    using fixture::FixtureSstpServer;
    {
        // The end of the block takes the server down before the next one starts, so each click can
        // reach just the server meant.
        FixtureSstpServer server(FixtureSstpServer::Mode::ReplyAndClose, "SSTP/1.1 200 OK\r\nCharset: Shift_JIS\r\n\r\n");
        UsePort(server.port());
        dbg->cmdSSTPTest[0]->click();
        EXPECT_EQ(dbg->lblSSTPStatus->text(), QStringLiteral("SSTP SEND/1.1: Succeed.; SSTP/1.1 200 OK"));
        const auto requests = server.requests();
        // The last request is searched because the server check may have made one of its own
        // before the send.
        ASSERT_FALSE(requests.empty());
        EXPECT_NE(requests.back().find(ToAnsi(kEmptyNotice).toStdString()), std::string::npos);
        EXPECT_TRUE(tp.messages.shown.empty());
    }
    {
        FixtureSstpServer server(FixtureSstpServer::Mode::ReplyAndClose, "SSTP/1.1 400 Bad Request\r\n\r\n");
        UsePort(server.port());
        dbg->cmdSSTPTest[0]->click();
        const QString label = dbg->lblSSTPStatus->text();
        // A server that answers, but refuses: either the check or the send says so.
        EXPECT_TRUE(label == QStringLiteral("SSTP SEND/1.1: INIT Fault.")
                    || label == QStringLiteral("SSTP SEND/1.1: SEND Fault.; SSTP/1.1 400 Bad Request"))
            << label.toStdString();
    }
    {
        fixture::RefusedPort nobody;
        UsePort(nobody.port());
        // The refusing server above may have led to a box, so the list is emptied before boxes are
        // counted.
        tp.messages.shown.clear();
        dbg->cmdSSTPTest[0]->click();
        EXPECT_EQ(dbg->lblSSTPStatus->text(), QStringLiteral("SSTP SEND/1.1: INIT Fault."));
        ASSERT_EQ(tp.messages.shown.size(), 1u);
        EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("SSTP SEND/1.1 失敗"));
    }
}

TEST_F(FrmDebugFixturePeers, DirectSstpReachesTheMascotFromTheDebugWindow)
{
    fixture::FixtureMascot mascot{prefix + "Sakura", folder.path().toStdString()};
    // The mascot object exists but has published nothing yet, so the window finds no one to send
    // to and reports the fault with a box.
    dbg->cmdSSTPTest[1]->click();
    EXPECT_EQ(dbg->lblSSTPStatus->text(), QStringLiteral("Direct SSTP: Fault."));
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("Direct SSTP 失敗"));

    mascot.publish(fixture::FixtureMascot::BlockFor({501, 502}));
    mascot.listen({501, 502});
    dbg->chkSendToAllServer->click();
    dbg->optSSTPPower[0]->setChecked(true);
    dbg->optSSTPEvents[0]->setChecked(true);
    dbg->cmdEventTest->click();
    EXPECT_EQ(dbg->lblSSTPStatus->text(), QStringLiteral("Direct SSTP: Succeed."));
    const auto frames = mascot.frames();
    ASSERT_EQ(frames.size(), 2u);
    const uint32_t sender = messages.windowHandle(dbg.get());
    for (const auto& f : frames) {
        EXPECT_EQ(f.wParam, sender);
        // The sender's handle goes out twice, as wParam and as the HWnd line in the text; both
        // must name this window.
        EXPECT_NE(f.data.find("HWnd:" + std::to_string(sender) + "\r\n"), std::string::npos);
    }
}

TEST_F(FrmDebugTest, MainLoadsTheWindowHiddenWithItsColumnsBeforeTheFirstEntry)
{
    // A separate context, because the fixture's window already has its controls and this test is
    // about a window that hasn't.
    TestPlatform other;
    AppContext fresh{other.platform()};
    other.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
    Main(fresh);
    auto* form = qobject_cast<FrmDebug*>(fresh.forms.frmDebug.data());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->logModel->columnCount(), 7);
    // Nothing but the columns until the window is first shown.
    EXPECT_EQ(form->lsvLogs, nullptr);
    // This is why the fixtures call ensureControls before touching a control: until the controls
    // are built, pointers such as lsvLogs are null.
    EXPECT_TRUE(form->findChildren<QWidget*>().isEmpty());
    auto* main = qobject_cast<FrmMain*>(fresh.forms.frmMain.data());
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->mnuDebug->isChecked());

    mnuDebug_Click(fresh, *main);
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->lsvLogs, nullptr);
    EXPECT_TRUE(form->fraContainer[1]->isVisible());
    for (int c = 0; c < 7; ++c)
        EXPECT_GE(form->lsvLogs->columnWidth(c), form->logModel->columns()[std::size_t(c)].width) << c;
    // Everything up to the show; mnuDebug_Click's own entry comes after it.
    EXPECT_EQ(form->logModel->rowCount(), int(fresh.log.size()) - 1);

    // The forms Main made go with the test, not with the application.
    for (QWidget* w : {fresh.forms.frmOpening.data(), fresh.forms.frmMain.data(), fresh.forms.frmIndicator.data(),
                       fresh.forms.frmDebug.data(), fresh.forms.frmVersion.data()})
        delete w;
}

} // namespace
} // namespace nembra
