/*
 * Drives the version dialog through its widgets against a fake platform, and checks the text that
 * names the operating system. The fixture fills a temporary program folder, registers version
 * blocks for two files and starts a poll timer. A test adjusts the fake if needed, calls open(),
 * then reads or clicks the form. Opening stops the poll timer and starts the logo, and the close
 * button stays disabled until the logo ends, so tests that visit the component pages call
 * FinishLogo() first. The form pointers in the context are shared state: they tell whether a
 * dialog exists and empty when it is destroyed.
 */
#include "about/FrmOpening.h"
#include "about/FrmVersion.h"
#include "app/MenuWiring.h"
#include "core/AppContext.h"
#include "platform/VersionBlock.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"
#include "shell/MenuCommands.h"

#include "TestPlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace nembra {
namespace {

using test::TestPlatform;
// qWaitFor keeps the event loop running while it polls the condition, so timers fire and deferred
// deletions happen during the wait. It gives false when the time runs out.
bool WaitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

QByteArray Block(const QString& description, const QString& productVersion)
{
    return test::LibraryVersionBlock(description, productVersion);
}

// The program folder in a temporary place: the program and its companion library carry blocks,
// the SSTP library is there without one, the keyboard-hook library is missing.
class FrmVersionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tp.program.folderPath = dir.path();
        // libkeyhook.so is not in this list, which makes it the component whose file cannot be
        // found.
        for (const char* name : {"nembra", "libnembra.so", "libsstp.so"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The length matters to the page tests: 2048 / 1024 gives the "2.00KB (2,048 bytes)"
            // they expect.
            f.write(QByteArray(2048, '\x7f'));
        }
        // Blocks are registered by full path, and libsstp.so gets none, so it exists on disk but
        // has no version.
        tp.versions.blocks[dir.filePath(QStringLiteral("nembra"))] = Block(QStringLiteral("プログラム"), QStringLiteral("2.00.0001"));
        tp.versions.blocks[dir.filePath(QStringLiteral("libnembra.so"))] = Block(QStringLiteral("ライブラリ"), QStringLiteral("2.00.0001"));
        ctx.build.ProductName = QStringLiteral("Nembra XP");
        ctx.build.VersionString = QStringLiteral("2.00.0001");
        // The two parts come out joined by a colon and a space in lblRevision.
        ctx.build.ReleaseLabel = {QStringLiteral("Generic Test container"), QStringLiteral("Evaluation only")};
        ctx.build.LegalCopyright = QStringLiteral("Copyright (C) 2026 Sorvel Components.");
        ctx.build.SiteAddress = QStringLiteral("https://www.sorvel-components.example/nembra/");
        ctx.build.SupportAddress = QStringLiteral("support@sorvel-components.example");
        ctx.PlatformTag = QStringLiteral("WinNT5");
        tp.os.name = QStringLiteral("Debian GNU/Linux 12 (Linux 6.1.0)");
        // The poll timer must be running before a dialog opens; otherwise the tests could not tell
        // a paused timer from one that was never started.
        timMain.setInterval(250);
        timMain.start();
    }
    // A test may end with its dialogs still open. They are destroyed here, while the context, the
    // fake platform and the timer they work with still exist. Each pointer is tested just before
    // its own delete, because it empties by itself once the form is gone.
    void TearDown() override
    {
        if (ctx.forms.frmOpening)
            delete ctx.forms.frmOpening.data();
        if (ctx.forms.frmVersion)
            delete ctx.forms.frmVersion.data();
    }
    // Takes the same route as the menu command, with the fixture's timer as the one to pause.
    // While a dialog exists, a second call gives that dialog back instead of a new one. The result
    // is null if the context holds no form or one of another type.
    FrmVersion* open()
    {
        ShowVersionDialog(ctx, &timMain);
        return qobject_cast<FrmVersion*>(ctx.forms.frmVersion.data());
    }
    // Runs the logo to its end at once.
    static void FinishLogo(FrmVersion* f)
    {
        // With the timer stopped, only the direct calls below move the logo.
        f->timLogoMotion->stop();
        // The enabled close button marks the end of the animation, which takes 15 ticks. The bound
        // of 100 only keeps a logo that never finishes from hanging the test.
        for (int i = 0; i < 100 && !f->cmdClose->isEnabled(); ++i)
            f->timLogoMotion_Timer();
    }
    // The entry must match the list text: findText gives -1 for an unknown one, and the box is
    // then left with no choice at all.
    void choose(FrmVersion* f, const QString& entry) { f->cboFileName->setCurrentIndex(f->cboFileName->findText(entry)); }

    // The order of these members counts: ctx is built from tp, so tp has to come first and is
    // destroyed last.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    QTemporaryDir dir;
    QTimer timMain;
};

TEST_F(FrmVersionTest, OpensOnTheSummaryWithItsLabelsAndTheSystemList)
{
    FrmVersion* f = open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Nembraのバージョン情報"));
    QStringList entries;
    for (int i = 0; i < f->cboFileName->count(); ++i)
        entries << f->cboFileName->itemText(i);
    // The summary entry comes first, then the components. The list keeps the file that is absent
    // and the one without a version, unlike the system list further down.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Nembraの製品情報"), QStringLiteral("nembra"), QStringLiteral("libnembra.so"),
                                    QStringLiteral("libkeyhook.so"), QStringLiteral("libsstp.so")}));
    EXPECT_EQ(f->cboFileName->currentIndex(), 0);
    EXPECT_TRUE(f->picGeneral->isVisible());
    EXPECT_FALSE(f->tstInfo->isVisible());
    EXPECT_FALSE(f->fraInfo[0]->isVisible());
    EXPECT_FALSE(f->fraInfo[1]->isVisible());

    EXPECT_EQ(f->lblProduct->text(), QStringLiteral("Nembra XP"));
    EXPECT_TRUE(f->lblProduct->font().bold());
    // The leading space belongs to the label's text.
    EXPECT_EQ(f->lblVersion->text(), QStringLiteral(" Version 2.00.0001"));
    EXPECT_EQ(f->lblRevision->text(), QStringLiteral("Generic Test container: Evaluation only"));
    EXPECT_EQ(f->lblRevision->palette().color(QPalette::WindowText), QColor(0, 0, 64));
    EXPECT_EQ(f->lblCopyright->text(), ctx.build.LegalCopyright);
    EXPECT_EQ(f->txtURL[0]->text(), ctx.build.SiteAddress);
    EXPECT_EQ(f->txtURL[1]->text(), ctx.build.SupportAddress);
    EXPECT_TRUE(f->txtURL[0]->font().underline());

    // Only libraries with a version get a row: the hook library is missing, the SSTP one has none.
    QStringList names, values;
    for (int i = 0; i < f->lsvGeneral->topLevelItemCount(); ++i) {
        names << f->lsvGeneral->topLevelItem(i)->text(0);
        values << f->lsvGeneral->topLevelItem(i)->text(1);
    }
    // Five fixed rows come first, then the libraries. The program itself has a version block too
    // but gets no row.
    EXPECT_EQ(names, (QStringList{QStringLiteral("OSの種類"), QStringLiteral("物理メモリ"), QStringLiteral("仮想メモリ"),
                                  QStringLiteral("ページ ファイル"), QStringLiteral("開発環境"), QStringLiteral("libnembra.so")}));
    EXPECT_EQ(values[0], QStringLiteral("Debian GNU/Linux 12 (Linux 6.1.0)"));
    // The fake: 1 GiB total, 512 MiB free at a load of 42.
    EXPECT_EQ(values[1], QStringLiteral("1,048,576KB (空き: 524,288KB, 58%)"));
    // The page file row has no percentage. The 58% in the memory row is 100 minus the load of 42,
    // not the free share, which would be 524,288 / 1,048,576 = 50%.
    EXPECT_EQ(values[3], QStringLiteral("2,097,152KB (空き: 1,048,576KB)"));
    EXPECT_EQ(values[5], QStringLiteral("Version 2.00.0001"));
    EXPECT_EQ(f->lsvGeneral->headerItem()->text(0), QStringLiteral("項目名"));
    // The column's key is kept as user data in the header item, apart from the visible caption.
    EXPECT_EQ(f->lsvGeneral->headerItem()->data(1, Qt::UserRole).toString(), QStringLiteral("lvwData"));
    EXPECT_TRUE(f->lsvGeneral->selectedItems().isEmpty());
}

// Out of the task list, a minimised dialog comes back with its command.
TEST_F(FrmVersionTest, AMinimisedDialogComesBackWithItsCommand)
{
    FrmVersion* f = open();
    f->setWindowState(Qt::WindowMinimized);
    // The second call has to restore the existing window, so the same pointer must come back.
    EXPECT_EQ(open(), f);
    EXPECT_FALSE(f->isMinimized());
    EXPECT_TRUE(f->isVisible());
}

// Byte counts above 32 bits must reach the rows whole: 24 GiB is 25,769,803,776 bytes, shown as
// 25,165,824KB.
TEST_F(FrmVersionTest, MemoryRowsShowFiguresBeyondFourGigabytes)
{
    constexpr uint64_t GiB = 1ull << 30;
    // The figures after the load are pairs of total and free: physical memory, page file, virtual
    // memory. The list shows virtual memory before the page file, so the last pair here is row 2
    // and the middle pair row 3.
    tp.memory.status = {sizeof(MemoryStatus), 33, 24 * GiB, 16 * GiB, 8 * GiB, 6 * GiB, 1ull << 47, (1ull << 47) - GiB};
    FrmVersion* f = open();
    EXPECT_EQ(f->lsvGeneral->topLevelItem(1)->text(1), QStringLiteral("25,165,824KB (空き: 16,777,216KB, 67%)"));
    // 2^47 bytes / 1024 = 2^37 = 137,438,953,472KB; the free figure is 1 GiB, or 1,048,576KB,
    // less.
    EXPECT_EQ(f->lsvGeneral->topLevelItem(2)->text(1),
              QStringLiteral("137,438,953,472KB (空き: 137,437,904,896KB)"));
    EXPECT_EQ(f->lsvGeneral->topLevelItem(3)->text(1), QStringLiteral("8,388,608KB (空き: 6,291,456KB)"));
}

TEST_F(FrmVersionTest, WithoutAnyLibraryTheListEndsWithTheDevelopmentRow)
{
    // Has to happen before open(), so that the dialog is built with no version block to find.
    tp.versions.blocks.clear();
    FrmVersion* f = open();
    const int rows = f->lsvGeneral->topLevelItemCount();
    // Stops the test on a wrong count, since the checks below index the last row.
    ASSERT_EQ(rows, 5);
    EXPECT_EQ(f->lsvGeneral->topLevelItem(rows - 1)->text(0), QStringLiteral("開発環境"));
    EXPECT_FALSE(f->lsvGeneral->topLevelItem(rows - 1)->text(1).isEmpty());
}

// Calls OsKindText directly, without a dialog. A recognised tag decides the name, even when the
// system has a name of its own. For other tags the real system's name is used as it is, and if
// that is empty too, a general Windows name. The Windows names get the version in brackets when it
// is known, with the minor number padded to two digits and the build to four, so 4, 0, 950 reads
// 4.00.0950.
TEST_F(FrmVersionTest, TheOsRowNamesTheWindowsOfTheTagOrElseTheRealSystem)
{
    struct Case {
        const char* tag;
        bool versionKnown;
        OsVersionInfo version;
        const char* systemName;
        const char* text;
    };
    // In the second row 0x040003B6 & 0xFFFF = 0x03B6 = 950, the same build as in the first.
    // "WinNT5" is not among the recognised tags, though "WinNT50" and "WinNT51" are, so its rows
    // show the two fallbacks.
    const Case cases[] = {
        {"Win95", true, {4, 0, 950, 1, {}}, "", "Windows 95 (Version 4.00.0950)"},
        {"Win95IE5", true, {4, 0, 0x040003B6, 1, {}}, "", "Windows 95 (Version 4.00.0950)"}, // low 16 bits of the build
        {"Win98", true, {4, 10, 2222, 1, {}}, "", "Windows 98 (Version 4.10.2222)"},
        {"WinMe", false, {}, "", "Windows Me"},
        {"WinNT4IE5", true, {4, 0, 1381, 2, {}}, "", "Windows NT 4.0 (Version 4.00.1381)"},
        {"WinNT50", true, {5, 0, 2195, 2, {}}, "", "Windows 2000 Family (Version 5.00.2195)"},
        {"WinNT51", true, {5, 1, 2600, 2, {}}, "Debian", "Windows XP Family (Version 5.01.2600)"},
        {"winnt51", true, {5, 1, 2600, 2, {}}, "", "32-bit Windows Family (Version 5.01.2600)"}, // tags are compared by case
        {"WinNT5", true, {5, 2, 601, 2, {}}, "Debian GNU/Linux 12 (Linux 6.1.0)", "Debian GNU/Linux 12 (Linux 6.1.0)"},
        {"WinNT5", false, {}, "", "32-bit Windows Family"},
    };
    // Each round sets the tag and all three fake values anew, so nothing carries over from the
    // case before.
    for (const Case& c : cases) {
        ctx.PlatformTag = QLatin1String(c.tag);
        tp.os.ok = c.versionKnown;
        tp.os.info = c.version;
        tp.os.name = QString::fromUtf8(c.systemName);
        EXPECT_EQ(OsKindText(ctx), QString::fromUtf8(c.text)) << c.tag;
    }
}

TEST_F(FrmVersionTest, TheLogoPausesThePollLoopForFifteenTicks)
{
    FrmVersion* f = open();
    EXPECT_FALSE(timMain.isActive());
    EXPECT_FALSE(f->cmdClose->isEnabled());
    EXPECT_TRUE(f->timLogoMotion->isActive());
    EXPECT_EQ(f->timLogoMotion->interval(), 25);
    // Start places: piece 7 at 840 twips, the others spread below it in steps of 579.
    EXPECT_EQ(f->pieceTop(7), 840);
    EXPECT_EQ(f->pieceTop(6), 840 + 579);
    EXPECT_EQ(f->pieceTop(0), 840 + 7 * 579);
    // 840 twips at 15 twips to the pixel are 56 pixels.
    EXPECT_EQ(f->imgLogoMotion[7]->y(), 56);

    // From here the ticks are counted by hand; a tick from the real timer would spoil the count.
    f->timLogoMotion->stop();
    for (int tick = 1; tick <= 14; ++tick)
        f->timLogoMotion_Timer();
    EXPECT_FALSE(f->cmdClose->isEnabled());
    EXPECT_FALSE(timMain.isActive());
    // The fifteenth tick does both things at once: it frees the close button and starts the poll
    // timer again.
    f->timLogoMotion_Timer();
    EXPECT_TRUE(f->cmdClose->isEnabled());
    EXPECT_TRUE(timMain.isActive());
    // Starts at 1 because piece 0 has no move to make.
    for (int k = 1; k < FrmVersion::kPieces; ++k)
        EXPECT_EQ(f->imgLogoMotion[std::size_t(k)]->y(), FrmVersion::kHomeTop[std::size_t(k)]) << k;
    EXPECT_EQ(f->pieceTop(0), 840 + 7 * 579); // piece 0 never moves

    // The real timer, too, ends the animation by itself.
    delete f;
    // The first dialog had to be deleted, or open() would return it with its logo already
    // finished.
    f = open();
    EXPECT_FALSE(timMain.isActive());
    // Fifteen ticks of 25 ms take about 375 ms, so five seconds leave ample room on a slow
    // machine.
    EXPECT_TRUE(WaitFor([&] { return f->cmdClose->isEnabled(); }, 5000));
    EXPECT_TRUE(timMain.isActive());
}

// While the dialog holds the poll timer, every way out has to give it back, including plain
// destruction with no close event.
TEST_F(FrmVersionTest, ThePollLoopRestartsHoweverTheDialogCloses)
{
    // Each function may leave its argument dangling, so the loop below looks only at the context
    // and the timer afterwards.
    const std::pair<const char*, std::function<void(FrmVersion*)>> ways[] = {
        {"close box during the logo", [](FrmVersion* f) { f->close(); }},
        {"destroyed during the logo", [](FrmVersion* f) { delete f; }},
        {"close button after the logo",
         [](FrmVersion* f) {
             // The button ignores clicks while it is disabled, so the logo has to end first. The
             // poll timer is then running again before the click, and closing must leave it so.
             FinishLogo(f);
             QTest::mouseClick(f->cmdClose, Qt::LeftButton);
         }},
        {"Esc after the logo",
         [](FrmVersion* f) {
             FinishLogo(f);
             QTest::keyClick(f, Qt::Key_Escape);
         }},
    };
    for (const auto& [what, closeIt] : ways) {
        FrmVersion* f = open();
        ASSERT_FALSE(timMain.isActive()) << what;
        closeIt(f);
        // The dialog may be destroyed only after control returns to the event loop, so the pointer
        // is polled.
        EXPECT_TRUE(WaitFor([&] { return !ctx.forms.frmVersion; }, 2000)) << what;
        EXPECT_TRUE(timMain.isActive()) << what;
    }

    // Esc waits for the logo, as the close button does.
    FrmVersion* f = open();
    QTest::keyClick(f, Qt::Key_Escape);
    // Lets a close that was merely queued take effect before the dialog is found still open.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ctx.forms.frmVersion);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(FrmVersionTest, AComponentShowsItsFileAndVersionPages)
{
    FrmVersion* f = open();
    FinishLogo(f);
    choose(f, QStringLiteral("nembra"));
    EXPECT_FALSE(f->picGeneral->isVisible());
    EXPECT_TRUE(f->tstInfo->isVisible());
    // The tab is recognised by its data, not by its caption or position.
    EXPECT_EQ(f->tstInfo->tabData(f->tstInfo->currentIndex()).toString(), QStringLiteral("tabSummary"));
    EXPECT_TRUE(f->fraInfo[0]->isVisible());
    EXPECT_FALSE(f->fraInfo[1]->isVisible());
    EXPECT_EQ(f->GetSelectedFilePath(), dir.filePath(QStringLiteral("nembra")));

    EXPECT_EQ(f->txtFileName->text(), QStringLiteral("nembra"));
    EXPECT_EQ(f->txtProperty[1]->text(), QStringLiteral("プログラム"));
    // The folder is shown in its canonical form with a closing slash; the temporary path may lead
    // through a symbolic link.
    EXPECT_EQ(f->txtProperty[2]->text(), QDir(dir.path()).canonicalPath() + u'/');
    EXPECT_EQ(f->txtProperty[3]->text(), QStringLiteral("2.00KB (2,048 bytes)"));
    EXPECT_EQ(f->txtProperty[4]->text(), f->txtProperty[3]->text());
    EXPECT_FALSE(f->txtProperty[6]->text().isEmpty());
    EXPECT_FALSE(f->chkAttribute[0]->isChecked());
    EXPECT_FALSE(f->chkAttribute[1]->isChecked());
    // This box is ticked for a file that exists and stays clear for an absent one. It is disabled,
    // so the user cannot change it.
    EXPECT_TRUE(f->chkAttribute[2]->isChecked());
    EXPECT_FALSE(f->chkAttribute[2]->isEnabled());

    // The first resource item is detailed.
    EXPECT_EQ(f->lstVersionResource->currentRow(), 0);
    EXPECT_EQ(f->lstVersionResource->currentItem()->text(), QStringLiteral("会社名"));
    EXPECT_EQ(f->txtVersionDetail->toPlainText(), QStringLiteral("Sorvel Components"));

    // The two frames take turns with the tabs: showing one hides the other.
    f->tstInfo->setCurrentIndex(1);
    EXPECT_TRUE(f->fraInfo[1]->isVisible());
    EXPECT_FALSE(f->fraInfo[0]->isVisible());
    EXPECT_EQ(f->txtVersion[0]->text(), QStringLiteral("2.00.0001"));
    EXPECT_EQ(f->txtVersion[1]->text(), QStringLiteral("プログラム"));
    EXPECT_EQ(f->txtVersion[2]->text(), QStringLiteral("(C) Sorvel"));

    // 会社名 is row 0 and already current, so it comes last, where choosing it is a real change of
    // row.
    const std::pair<const char*, const char*> details[] = {
        {"言語", "日本語"}, {"商標", "TM Sorvel"}, {"正式ファイル名", "original"},
        {"製品バージョン", "2.00.0001"}, {"製品名", "Nembra XP"}, {"内部名", "inner"}, {"会社名", "Sorvel Components"},
    };
    for (const auto& [item, value] : details) {
        // value(0) yields a null item instead of an out-of-range access when the name is not
        // listed.
        f->lstVersionResource->setCurrentItem(f->lstVersionResource->findItems(QString::fromUtf8(item), Qt::MatchExactly).value(0));
        EXPECT_EQ(f->txtVersionDetail->toPlainText(), QString::fromUtf8(value)) << item;
    }

    // Choosing another file comes back to the first tab and the first item.
    choose(f, QStringLiteral("libnembra.so"));
    // The second tab was current until now, so this shows that a new choice goes back to the
    // first.
    EXPECT_TRUE(f->fraInfo[0]->isVisible());
    EXPECT_EQ(f->lstVersionResource->currentRow(), 0);
    EXPECT_EQ(f->txtProperty[1]->text(), QStringLiteral("ライブラリ"));

    choose(f, QStringLiteral("Nembraの製品情報"));
    EXPECT_TRUE(f->picGeneral->isVisible());
    EXPECT_FALSE(f->tstInfo->isVisible());
}

TEST_F(FrmVersionTest, MissingComponentsAndLibrariesWithoutAVersion)
{
    FrmVersion* f = open();
    FinishLogo(f);
    // An absent file still shows its name. The message takes the place of the first property, and
    // the other fields checked here stay empty.
    choose(f, QStringLiteral("libkeyhook.so"));
    EXPECT_EQ(f->txtFileName->text(), QStringLiteral("libkeyhook.so"));
    EXPECT_EQ(f->txtProperty[0]->text(), QStringLiteral("(ファイルが見つかりません)"));
    EXPECT_TRUE(f->txtProperty[3]->text().isEmpty());
    EXPECT_FALSE(f->chkAttribute[2]->isChecked());
    EXPECT_TRUE(f->txtVersion[0]->text().isEmpty());
    EXPECT_TRUE(f->txtVersionDetail->toPlainText().isEmpty());

    // The file is there, so its size appears, while all that comes from a version block is empty.
    // The message and values of the earlier choice must not linger.
    choose(f, QStringLiteral("libsstp.so"));
    EXPECT_EQ(f->txtProperty[3]->text(), QStringLiteral("2.00KB (2,048 bytes)"));
    EXPECT_TRUE(f->txtProperty[1]->text().isEmpty());
    EXPECT_TRUE(f->txtVersion[0]->text().isEmpty());
    EXPECT_TRUE(f->txtVersion[2]->text().isEmpty());
    EXPECT_TRUE(f->txtVersionDetail->toPlainText().isEmpty());
}

TEST_F(FrmVersionTest, TypingChangesNoTextBox)
{
    FrmVersion* f = open();
    FinishLogo(f);
    choose(f, QStringLiteral("nembra"));
    QLineEdit* boxes[] = {f->txtURL[0], f->txtFileName, f->txtProperty[0], f->txtVersion[0]};
    for (QLineEdit* box : boxes) {
        const QString before = box->text();
        QTest::keyClicks(box, QStringLiteral("xyz"));
        // Backspace covers deletion, which typing letters alone would not.
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), before) << box->objectName().toStdString();
    }
    const QString detail = f->txtVersionDetail->toPlainText();
    QTest::keyClicks(f->txtVersionDetail, QStringLiteral("xyz"));
    EXPECT_EQ(f->txtVersionDetail->toPlainText(), detail);
}

// The logo is still running here, so the address boxes have to answer without waiting for it.
TEST_F(FrmVersionTest, AddressBoxesOpenOnALeftPressAndCopyOnARightOne)
{
    FrmVersion* f = open();
    QTest::mousePress(f->txtURL[0], Qt::LeftButton);
    // The text is selected only while the button is held; the release clears it.
    EXPECT_TRUE(f->txtURL[0]->hasSelectedText());
    QTest::mouseRelease(f->txtURL[0], Qt::LeftButton);
    EXPECT_FALSE(f->txtURL[0]->hasSelectedText());
    QTest::mouseClick(f->txtURL[1], Qt::LeftButton);
    // Two left clicks give exactly two entries, so one click opens an address once. The support
    // address gets a mailto: prefix for opening but is copied without it.
    EXPECT_EQ(tp.services.opened, (QStringList{QStringLiteral("https://www.sorvel-components.example/nembra/"),
                                               QStringLiteral("mailto:support@sorvel-components.example")}));

    QTest::mouseClick(f->txtURL[1], Qt::RightButton);
    EXPECT_EQ(tp.services.clipboard, QStringList{QStringLiteral("support@sorvel-components.example")});
    EXPECT_EQ(tp.services.opened.size(), 2);
    EXPECT_EQ(f->txtURL[0]->toolTip(), QStringLiteral("左クリックするとこのアドレスを開きます。右クリックで追加の処理が可能です。"));
    EXPECT_EQ(f->txtURL[0]->palette().color(QPalette::Text), QColor(0, 0, 128));
}

TEST_F(FrmVersionTest, NothingStaysSelectedInTheSystemList)
{
    FrmVersion* f = open();
    QTreeWidgetItem* row = f->lsvGeneral->topLevelItem(1);
    // Items are painted on the viewport and visualItemRect uses its coordinates, so the click goes
    // there and not to the tree itself.
    QTest::mouseClick(f->lsvGeneral->viewport(), Qt::LeftButton, {}, f->lsvGeneral->visualItemRect(row).center());
    row->setSelected(true);
    EXPECT_TRUE(f->lsvGeneral->selectedItems().isEmpty());
    f->lsvGeneral->setCurrentItem(row);
    // A selection is undone at once, but the current item is cleared later, from the event loop,
    // hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !f->lsvGeneral->currentItem(); }, 1000));
}

TEST_F(FrmVersionTest, OnlyShiftAndCtrlOnTheHiddenCornerRollTheCredits)
{
    FrmVersion* f = open();
    FinishLogo(f);
    // The modifiers must match exactly, so adding Alt to the right pair is refused. The accepted
    // case has to be last: once the splash is open, its pointer stays set and the refused cases
    // could not be told apart.
    const std::pair<Qt::KeyboardModifiers, bool> cases[] = {
        {Qt::NoModifier, false},
        {Qt::ShiftModifier, false},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::ShiftModifier | Qt::ControlModifier, true},
    };
    for (const auto& [modifiers, rolls] : cases) {
        QTest::mouseRelease(f->imgEaster, Qt::LeftButton, modifiers);
        QTest::mouseDClick(f->imgEaster, Qt::LeftButton, modifiers);
        EXPECT_EQ(bool(ctx.forms.frmOpening), rolls) << int(modifiers);
    }
    auto* splash = qobject_cast<FrmOpening*>(ctx.forms.frmOpening.data());
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isModal());
    EXPECT_TRUE(splash->timEaster->isActive());
    EXPECT_EQ(splash->timEaster->interval(), 4500);
    EXPECT_EQ(splash->lblInfo[0]->text(), QStringLiteral("Please wait..."));

    // The roll, sped up, ends by itself with the empty heading and "AND YOU...".
    QStringList headings, texts;
    // Slots run in the order they were connected, so a handler the splash connected earlier has
    // already changed the labels when they are read here.
    QObject::connect(splash->timEaster, &QTimer::timeout, splash, [&] {
        headings << splash->lblInfo[0]->text();
        texts << splash->lblInfo[1]->text();
    });
    // At 4500 ms a step, the 18 steps would take 81 seconds.
    splash->timEaster->setInterval(1);
    EXPECT_TRUE(WaitFor([&] { return !ctx.forms.frmOpening; }, 5000));
    // The checks below index up to 16, so a short roll has to stop the test here.
    ASSERT_EQ(texts.size(), 18);
    EXPECT_EQ(texts[0], QStringLiteral("STAFF"));
    EXPECT_EQ(headings[16], QString());
    EXPECT_EQ(texts[16], QStringLiteral("AND YOU..."));
    EXPECT_TRUE(ctx.forms.frmVersion);
}

TEST_F(FrmVersionTest, TheVersionCommandOpensOneDialogAtATime)
{
    FrmVersion* first = open();
    FrmVersion* again = open();
    EXPECT_EQ(first, again);
    first->close();
    // The pointer must be empty before the next open(), which would otherwise find the old dialog.
    EXPECT_TRUE(WaitFor([&] { return !ctx.forms.frmVersion; }, 2000));
    FrmVersion* fresh = open();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->cboFileName->currentIndex(), 0);
}

// The popup menu's version item opens the dialog over the real poll timer of frmMain.
TEST_F(FrmVersionTest, TheMenuItemOpensTheDialogAndPausesTheMainTimer)
{
    ctx.env.LayerAlpha = 75;
    MakeGradColor(ctx);
    FrmMain frmMain(ctx);
    // Both forms live on the stack and the context only points to them, so the dialog must be gone
    // before this test returns.
    ctx.forms.frmMain = &frmMain;
    FrmIndicator indicator(ctx);
    ctx.forms.frmIndicator = &indicator;
    // Triggering an action that has no handler does nothing, so the commands are connected before
    // the trigger.
    ConnectShellCommands(ctx, frmMain, indicator);
    ConnectAppMenuCommands(ctx, frmMain);
    frmMain.timMain->setInterval(250);
    frmMain.timMain->start();

    frmMain.mnuVersionInfo->trigger();
    auto* f = qobject_cast<FrmVersion*>(ctx.forms.frmVersion.data());
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(frmMain.timMain->isActive());
    f->close();
    // Checked without a wait: the timer restarts during close(), not when the dialog is destroyed
    // later.
    EXPECT_TRUE(frmMain.timMain->isActive());
    EXPECT_TRUE(WaitFor([&] { return !ctx.forms.frmVersion; }, 2000));
}

} // namespace
} // namespace nembra
