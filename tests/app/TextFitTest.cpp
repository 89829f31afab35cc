/*
 * Opens the program's windows and reports each checked text that is wider than the room its
 * control leaves for it. Main starts the program on a test platform with real fonts and a real
 * locale, and the test then opens the dialogs and boxes and leaves them open together.
 * ClippedOnEveryPage steps through the tab pages of a window and calls Clipped for each state,
 * which returns one line of text per finding. The test passes when the collected list is empty.
 * Events must be processed between a change and its measurement, so that widths are read after the
 * layout has settled.
 */
#include "app/Startup.h"

#include "LocaleFonts.h"
#include "TestPlatform.h"
#include "about/FrmVersion.h"
#include "core/AppContext.h"
#include "dialogs/FrmConfigulation.h"
#include "dialogs/FrmOption.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "notify/FrmCountdown.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/LinuxSystemLocale.h"
#include "platform/linux/QtMessageBoxes.h"
#include "platform/VersionBlock.h"
#include "profiles/FrmProfile.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace nembra {
namespace {

using test::TestPlatform;

// The text a control shows, without its mnemonic marks.
QString Shown(QString text)
{
    // A doubled mark stands for a real ampersand, so it is set aside before the single marks are
    // removed. "&Save && Quit" becomes "Save & Quit"; without this step the ampersand would be
    // lost and the text measured too narrow.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A text of several lines needs the width of its longest line, and an empty text needs 0.
int Widest(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Every label, button, check box and list column of a window whose text is wider than its box,
// in the font the control really draws with.
QStringList Clipped(QWidget* window)
{
    QStringList found;
    const auto where = [window](const QWidget* w) {
        // Controls without an object name are reported by their class name, so a finding can still
        // be traced.
        return window->objectName() + QLatin1Char('/') + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Child dialogs are also found as descendants, but they are windows of their own and are
        // measured separately. Controls on a tab page that is not in front count as hidden here,
        // which is why every page has to be chosen in turn.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A wrapped label breaks its text to fit, and rich text contains markup that is never
            // drawn, so the width of the plain string says nothing about either.
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText
                || Qt::mightBeRichText(label->text()))
                continue;
            // QLabel uses a negative indent for "not set", which must not add room. With a
            // contents width of 100, a margin of 2 and an indent of -1, the room is 100 - 4 - 0 =
            // 96.
            const int room = label->contentsRect().width() - 2 * std::max(label->margin(), 0) - std::max(label->indent(), 0);
            const int need = Widest(label->fontMetrics(), Shown(label->text()));
            if (need > room)
                found << QStringLiteral("%1 \"%2\" needs %3, has %4").arg(where(label), label->text()).arg(need).arg(room);
        } else if (auto* check = qobject_cast<QCheckBox*>(w); check || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QStyle::SubElement element = check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            // The style is asked for the part of the control that holds the text, so the space
            // taken by the box or the round mark is already left out.
            const int room = button->style()->subElementRect(element, &option, button).width();
            const int need = Widest(button->fontMetrics(), Shown(button->text()));
            if (!button->text().isEmpty() && need > room)
                found << QStringLiteral("%1 \"%2\" needs %3, has %4").arg(where(button), button->text()).arg(need).arg(room);
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (push->text().isEmpty())
                continue;
            // The product is divided again, so the style's margin is taken off once: a width of 80
            // and a margin of 6 leave 74.
            const int room = push->width() - 2 * push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) / 2;
            // An icon stands beside the text and takes its own width plus a gap of 4.
            const int need = Widest(push->fontMetrics(), Shown(push->text()))
                + (push->icon().isNull() ? 0 : push->iconSize().width() + 4);
            if (need > room)
                found << QStringLiteral("%1 \"%2\" needs %3, has %4").arg(where(push), push->text()).arg(need).arg(room);
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            // With any other echo mode the box does not draw its text as it is, so measuring that
            // text would be meaningless.
            if (box->text().isEmpty() || box->echoMode() != QLineEdit::Normal)
                continue;
            QStyleOptionFrame option;
            option.initFrom(box);
            // A box without a frame gets line width 0; otherwise the style would take off space
            // for a border that is not drawn.
            option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
            const QRect r = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
            const QMargins m = box->textMargins();
            const int room = r.width() - m.left() - m.right() - 4; // Qt's own horizontal margin, 2 each side
            const int need = box->fontMetrics().horizontalAdvance(box->text());
            if (need > room)
                found << QStringLiteral("%1 \"%2\" needs %3, has %4").arg(where(box), box->text()).arg(need).arg(room);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QHeaderView* header = nullptr;
            if (auto* table = qobject_cast<QTableView*>(view))
                header = table->horizontalHeader();
            else if (auto* tree = qobject_cast<QTreeView*>(view))
                header = tree->header();
            QAbstractItemModel* model = view->model();
            // Views without a header have no columns to compare. When the last column stretches,
            // the whole view is passed over.
            if (!header || !model || header->stretchLastSection())
                continue;
            const QFontMetrics fm(view->font());
            // Qt's item delegate leaves the focus margin plus one pixel on both sides of a cell's
            // text. A focus margin of 2 gives 2 * (2 + 1) = 6.
            const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            for (int c = 0; c < model->columnCount(); ++c) {
                // An entry's free text may be of any length: its column keeps its width and the
                // list scrolls.
                if (header->isSectionHidden(c) || model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("ログの内容"))
                    continue;
                const int room = header->sectionSize(c) - margin;
                // At most 200 rows are read, which bounds the time spent on a long list.
                for (int r = 0; r < std::min(model->rowCount(), 200); ++r) {
                    const QString text = model->index(r, c).data().toString();
                    const int need = fm.horizontalAdvance(text);
                    if (need > room) {
                        found << QStringLiteral("%1 column %2 row %3 \"%4\" needs %5, has %6").arg(where(view)).arg(c).arg(r).arg(text).arg(need).arg(room);
                        // One finding per column is enough, so the search goes on with the next
                        // column.
                        break;
                    }
                }
            }
        }
    }
    return found;
}

// The same on every page: each combination of the window's tab strips chosen in turn.
QStringList ClippedOnEveryPage(QWidget* window)
{
    QList<QTabBar*> bars;
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        // Tab strips of other windows are left out, since they do not change what this window
        // shows.
        if (bar->window() == window)
            bars << bar;
    }
    QStringList found;
    // Each level of the recursion handles one tab strip, and the window is measured once a page
    // has been chosen in all of them. Strips with 3 and 2 pages give 6 measurements; a window
    // without strips is measured once.
    std::function<void(int)> walk = [&](int depth) {
        if (depth == bars.size()) {
            for (const QString& line : Clipped(window)) {
                // Controls outside the changing pages are measured again for every combination, so
                // the same line would otherwise be listed many times.
                if (!found.contains(line))
                    found << line;
            }
            return;
        }
        QTabBar* bar = bars[depth];
        const int keep = bar->currentIndex();
        for (int i = 0; i < bar->count(); ++i) {
            bar->setCurrentIndex(i);
            QCoreApplication::processEvents();
            walk(depth + 1);
        }
        // The page that was in front is chosen again, so the window is left as it was found.
        bar->setCurrentIndex(keep);
    };
    walk(0);
    return found;
}

QByteArray Block(const QString& description)
{
    return test::LibraryVersionBlock(description);
}

// Every window the program shows, at the scale and under the locale this run has (the test runs
// at 1 and at 2, under C.UTF-8 and ja_JP.UTF-8), with the longest texts it puts in them: a
// four-digit clock range, the long procedure names and the dates of the debug list, the libraries'
// own descriptions. The fonts are the program's own: the real catalog and the system's locale
// choose them, so the texts are measured in the faces a user sees, and those hold one CJK face.
TEST(TextFit, NoControlCutsItsText)
{
    // Without the requested locale the run would measure texts under a different one, so it is
    // skipped with the reason.
    if (const std::string missing = test::RequestedLocaleMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    // The platform keeps pointers to these two objects, so they are declared before the context
    // that uses it and outlive it.
    QtFontCatalog fonts;
    LinuxSystemLocale locale;
    TestPlatform tp;
    Platform platform = tp.platform();
    platform.fonts = &fonts;
    platform.locale = &locale;
    AppContext ctx{platform};
    QTemporaryDir dir;
    tp.program.folderPath = dir.path();
    for (const char* name : {"nembra", "libnembra.so", "libsstp.so", "libkeyhook.so"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, '\x7f'));
    }
    // The descriptions the build gives its binaries.
    tp.versions.blocks[dir.filePath(QStringLiteral("nembra"))] = Block(QStringLiteral("Nembra XP power utility"));
    tp.versions.blocks[dir.filePath(QStringLiteral("libnembra.so"))]
        = Block(QStringLiteral("Nembra companion library (Linux cpufreq, or the LongRun model)"));
    tp.versions.blocks[dir.filePath(QStringLiteral("libsstp.so"))] = Block(QStringLiteral("Nembra SSTP SEND/1.1 library"));
    tp.versions.blocks[dir.filePath(QStringLiteral("libkeyhook.so"))] = Block(QStringLiteral("Nembra keyboard-hook library"));
    // The clock values are set before Main, which reads the range while starting.
    tp.longRun.maxClock = 4700;
    tp.longRun.minClock = 400;
    tp.longRun.clock = 4700;
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\General]\nEnableDebugInterface=True\n"));
    Main(ctx);
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    ASSERT_NE(frmMain, nullptr);
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmIndicator"), QStringLiteral("imgBatteryPercentage_MouseUp"),
             QStringLiteral(", vbLeftButton"));
    QTest::qWait(600); // two ticks fill the figures

    mnuProperty_Click(ctx, *frmMain);
    ShowOptionsDialog(ctx, *frmMain);
    ShowProfileEditor(ctx, *frmMain);
    ShowVersionDialog(ctx, frmMain->timMain);
    mnuDebug_Click(ctx, *frmMain);
    auto* firstRun = new FrmConfigulation(ctx, *frmMain);
    firstRun->show();
    auto* countdown = new FrmCountdown(ctx);
    countdown->begin(3, QStringLiteral("休止状態にします。"), 120);
    // The boxes the program's own texts go in: the error handler's, and a notice.
    QtMessageBoxes boxes;
    boxes.notice(ErrorMessageText(11, QStringLiteral("Division by zero"), QStringLiteral("frmIndicator"),
                                  QStringLiteral("imgBatteryPercentage_MouseUp")),
                 MsgIcon::Critical, QStringLiteral("'Nembra 2' - 未定義のエラー"));
    boxes.notice(QStringLiteral("Keyhook.dllの読み込みに失敗しました。関連機能が使用できなくなります。"), MsgIcon::Information,
                 QStringLiteral("Nembra起動時の情報"));
    // The windows opened above need time to be shown and laid out before their widths mean
    // anything.
    QTest::qWait(600);

    QStringList clipped;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The version dialog is left out here because its texts depend on the chosen file; it is
        // measured below once for each file.
        if (window->isVisible() && window != ctx.forms.frmVersion.data())
            clipped << ClippedOnEveryPage(window);
    }
    // The version dialog's file pages, one binary after another.
    auto* version = qobject_cast<FrmVersion*>(ctx.forms.frmVersion.data());
    ASSERT_NE(version, nullptr);
    for (int i = 0; i < version->cboFileName->count(); ++i) {
        version->cboFileName->setCurrentIndex(i);
        QCoreApplication::processEvents();
        clipped << ClippedOnEveryPage(version);
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    // The count of font files means something only where the program's CJK face is installed.
    if (QFontDatabase::hasFamily(QLatin1String(QtFontCatalog::kCjkFace))) {
        const QStringList cjk = test::MappedCjkFiles();
        EXPECT_EQ(cjk.size(), 1) << cjk.join(QLatin1Char(' ')).toStdString();
    }
    // The countdown has to stay open while the windows are measured, and is stopped only now.
    countdown->halt();
}

} // namespace
} // namespace nembra
