/*
 * Builds and runs the version dialog: a summary page with product data, system facts and an
 * animated logo, and a two-tab property sheet for the program's own component files. The
 * constructor lays out both views, connects the signals and then runs Form_Load, which fills
 * everything through InitVersionDialog. The combo box drives the view: its text is matched against
 * paths_, and an empty result means the summary, while a path refills the property sheet. Opening
 * the dialog stops the caller's poll timer, and resumePolling starts it again when the logo has
 * settled or the dialog goes, whichever comes first.
 */
#include "about/FrmVersion.h"

#include "about/FrmOpening.h"
#include "about/clsFileInfo.h"
#include "about/clsFileVersionInfo.h"
#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "dialogs/OpenURL.h"
#include "diag/DebugLog.h"
#include "platform/DesktopServices.h"
#include "platform/DesktopShell.h"
#include "platform/FileInformation.h"
#include "platform/OsVersion.h"
#include "platform/ProgramFile.h"
#include "shell/WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmVersion");
// Logo positions and speeds are kept in twips and turned into pixels in movePiece, so rounding for
// the screen does not build up from tick to tick.
constexpr int kTwips = 15; // per pixel
constexpr int kLogoLeft = 6;
constexpr int kLogoWidth = 80;
// Bottom edge of piece 0, the lowest of the stack; the other pieces end where the piece below them
// begins.
constexpr int kLogoBottom = 350;
constexpr int kWidth = 560;
// Width of both views: 560 less a margin of 8 on either side, so 544.
constexpr int kPage = kWidth - 16;

// These texts are also the keys that lstVersionResource_Click looks up in its own table. An item
// reworded here but not there finds no getter, and the detail box keeps the previous value.
const char* const kResourceItems[] = {"会社名", "言語", "商標", "正式ファイル名", "製品バージョン", "製品名", "内部名"};

// The parent owns the label, so callers may drop the returned pointer. Without a name the object
// name stays empty.
QLabel* Label(QWidget* parent, const QString& text, QRect geometry, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

QLineEdit* ReadOnlyBox(QWidget* parent, const QString& name, QRect geometry)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setGeometry(geometry);
    // A property sheet's value: text on the page's own colour.
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    box->setPalette(p);
    return box;
}

// The left edge is fixed at 16, in line with the captions; a width of kPage - 36 leaves about the
// same margin on the right.
QFrame* Rule(QWidget* parent, int y, int width)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(16, y, width, 2);
    return line;
}

// Returns an empty string when the file has no version data, which the caller takes as the sign to
// leave the row out.
QString VersionRow(AppContext& ctx, const QString& path)
{
    clsFileVersionInfo v(*ctx.platform.versions, *ctx.platform.fileInfo);
    v.setFullPathName(path);
    return v.Available() ? v.ProductVersion().trimmed() : QString();
}

} // namespace

// Both resolutions go into one icon, so paintEvent can draw whichever suits the screen's pixel
// ratio. The piece lets mouse events through, so clicks reach the widgets under it even while it
// moves.
LogoPiece::LogoPiece(int index, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgLogoMotion(%1)").arg(index));
    const QString path = QStringLiteral(":/logo%1.png").arg(index);
    picture_.addFile(path);
    picture_.addFile(QStringLiteral(":/logo%1@2x.png").arg(index));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LogoPiece::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    picture_.paint(&p, rect());
}

EasterArea::EasterArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgEaster"));
    setGeometry(0, 0, 45, 45);
}

// Qt delivers a double-click as press, release, double-click, release. The first release therefore
// decides whether the double-click that follows counts. The modifiers must equal Shift+Ctrl
// exactly: with Alt held as well, the area is not armed.
void EasterArea::mouseReleaseEvent(QMouseEvent* event)
{
    armed = event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier);
    event->accept();
}

void EasterArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (armed)
        Q_EMIT rollCredits();
}

// The band is 6 * 2 + 80 + 8 = 100 pixels wide, and the gradient reaches white at that same x, so
// no edge shows. The texts start at 104, just clear of it.
void SummaryPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A band behind the logo, fading into the page.
    QLinearGradient band(0, 0, kLogoLeft * 2 + kLogoWidth + 8, 0);
    band.setColorAt(0, QColor(0xDD, 0xE8, 0xF8));
    band.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, kLogoLeft * 2 + kLogoWidth + 8, height()), band);
}

FrmVersion::FrmVersion(AppContext& ctx, QTimer* timMain, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx), timMain_(timMain)
{
    setObjectName(QStringLiteral("frmVersion"));
    setWindowTitle(QStringLiteral("Nembraのバージョン情報"));
    // Closing deletes the dialog, which is why ShowVersionDialog can create it with new and leave
    // it to itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, 424);

    lblFileList = Label(this, QStringLiteral("依存情報(&L):"), {8, 12, 90, 22}, "lblFileList");
    cboFileName = new QComboBox(this);
    cboFileName->setObjectName(QStringLiteral("cboFileName"));
    cboFileName->setEditable(false);
    cboFileName->setGeometry(100, 10, 256, 26);
    lblFileList->setBuddy(cboFileName);
    cmdClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(kWidth - 92, 10, 84, 26);
    cmdClose->setDefault(true);
    cmdClose->setAutoDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    buildSummaryPage();
    buildFilePages();

    timLogoMotion = new QTimer(this);
    timLogoMotion->setObjectName(QStringLiteral("timLogoMotion"));
    connect(timLogoMotion, &QTimer::timeout, this, &FrmVersion::timLogoMotion_Timer);

    // These signals fire on a change and not when the same entry is set again, so the code that
    // sets a selection blocks them and calls the handler itself.
    connect(cboFileName, &QComboBox::currentIndexChanged, this, [this] { cboFileName_Click(); });
    connect(tstInfo, &QTabBar::currentChanged, this, [this] { tstInfo_Click(); });
    connect(lstVersionResource, &QListWidget::currentRowChanged, this, [this] { lstVersionResource_Click(); });
    for (LinkField* box : txtURL) {
        box->open = [this](const QString& text) { OpenURL(ctx_, text); };
        box->copy = [this](const QString& text) {
            if (QWidget* grabber = QWidget::mouseGrabber())
                grabber->releaseMouse();
            if (ctx_.platform.desktopServices)
                ctx_.platform.desktopServices->setClipboardText(text);
        };
    }
    connect(imgEaster, &EasterArea::rollCredits, this, &FrmVersion::rollCredits);

    // Must come last: it fills the widgets built above and starts timLogoMotion, so both pages,
    // the timer and the connections have to exist.
    Form_Load();
}

FrmVersion::~FrmVersion()
{
    // However the dialog goes, the poll loop must not stay paused.
    resumePolling();
}

// Creates the summary widgets with fixed geometry but mostly without text; InitVersionDialog fills
// in the values. Coordinates are relative to picGeneral, not to the dialog.
void FrmVersion::buildSummaryPage()
{
    picGeneral = new SummaryPage(this);
    picGeneral->setObjectName(QStringLiteral("picGeneral"));
    picGeneral->setGeometry(8, 44, kPage, 372);
    QWidget* page = picGeneral;

    // The text column starts right of the logo band: x is 104 and w is 544 - 104 - 8 = 432.
    const int x = 104, w = kPage - x - 8;
    lblProduct = Label(page, {}, {x, 8, w, 26}, "lblProduct");
    QFont bold = lblProduct->font();
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(12);
    lblProduct->setFont(title);
    lblVersion = Label(page, {}, {x, 34, w, 18}, "lblVersion");
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRevision = Label(page, {}, {x, 52, w, 28}, "lblRevision");
    lblRevision->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCopyright = Label(page, {}, {x, 84, w, 30}, "lblCopyright");
    lblCopyright->setWordWrap(true);
    lblCopyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label(page, QString(), {x, 116, w, 4}, "lblFixed(0)");
    QLabel* support = Label(page, QStringLiteral("オンライン サポート :"), {x, 120, w, 18}, "lblFixed(1)");
    support->setFont(bold);
    QLabel* web = Label(page, QStringLiteral("Webサイト(&W):"), {x + 12, 142, 112, 20}, "lblURL(0)");
    QLabel* mail = Label(page, QStringLiteral("メール アドレス(&E):"), {x + 12, 166, 112, 20}, "lblURL(1)");
    for (int i = 0; i < 2; ++i) {
        auto* box = new LinkField(page);
        box->setObjectName(QStringLiteral("txtURL(%1)").arg(i));
        box->setToolTip(QStringLiteral("左クリックするとこのアドレスを開きます。右クリックで追加の処理が可能です。"));
        QPalette p = box->palette();
        p.setColor(QPalette::Text, QColor(0, 0, 128));
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
        txtURL[std::size_t(i)] = box;
        // Rows sit at y 142 and 166, level with their captions. The box starts at 104 + 126 = 230,
        // just past the captions, which end at 116 + 112 = 228.
        txtURL[std::size_t(i)]->setGeometry(x + 126, 142 + 24 * i, w - 126, 20);
    }
    // The buddies make the mnemonics in the captions, Alt+W and Alt+E, move the focus to the
    // address boxes.
    web->setBuddy(txtURL[0]);
    mail->setBuddy(txtURL[1]);
    QLabel* more = Label(page, QStringLiteral("追加情報 :"), {x, 194, w, 18}, "lblFixed(2)");
    more->setFont(bold);

    lsvGeneral = new QTreeWidget(page);
    lsvGeneral->setObjectName(QStringLiteral("lsvGeneral"));
    lsvGeneral->setGeometry(x, 214, w, 150);
    lsvGeneral->setRootIsDecorated(false);
    lsvGeneral->setSelectionMode(QAbstractItemView::NoSelection);
    lsvGeneral->setFocusPolicy(Qt::NoFocus);
    lsvGeneral->setSortingEnabled(false);
    lsvGeneral->header()->setSectionsClickable(false);
    lsvGeneral->header()->setStretchLastSection(true);
    // Nothing stays chosen, however it was chosen.
    connect(lsvGeneral, &QTreeWidget::itemSelectionChanged, lsvGeneral, [this] {
        // clearSelection raises this signal again; the test for an empty selection ends the
        // recursion.
        if (!lsvGeneral->selectedItems().isEmpty())
            lsvGeneral->clearSelection();
    });
    connect(lsvGeneral, &QTreeWidget::currentItemChanged, lsvGeneral, [this](QTreeWidgetItem* item) {
        // The reset waits for the event loop so the current item is not changed from inside its
        // own change signal. Setting it to null raises the signal once more, with a null item, and
        // the test stops there. With lsvGeneral as context, a pending reset is dropped if the list
        // is destroyed first.
        if (item)
            QTimer::singleShot(0, lsvGeneral, [this] { lsvGeneral->setCurrentItem(nullptr); lsvGeneral->clearSelection(); });
    });

    for (int k = 0; k < kPieces; ++k) {
        auto* piece = new LogoPiece(k, page);
        // The pieces are stacked upwards: piece 0 reaches down to 350, and piece k ends at the
        // home top of piece k - 1. Their heights thus follow from kHomeTop, and at home they join
        // without gaps.
        const int bottom = k == 0 ? kLogoBottom : kHomeTop[std::size_t(k - 1)];
        piece->setGeometry(kLogoLeft, kHomeTop[std::size_t(k)], kLogoWidth, bottom - kHomeTop[std::size_t(k)]);
        imgLogoMotion[std::size_t(k)] = piece;
    }
    imgEaster = new EasterArea(page);
    // Keeps the click area above the logo pieces, which share the page's left edge with it.
    imgEaster->raise();
}

// Creates the property sheet: the tab bar, the pane behind it and one frame per tab. The two
// frames lie on the same spot, and tstInfo_Click decides which one shows.
void FrmVersion::buildFilePages()
{
    tstInfo = new QTabBar(this);
    tstInfo->setObjectName(QStringLiteral("tstInfo"));
    tstInfo->setGeometry(8, 44, kPage, 28);
    tstInfo->setDrawBase(false);
    tstInfo->setExpanding(false);
    tstInfo->addTab(QStringLiteral("全般"));
    // tstInfo_Click recognises a tab by this key, not by its index or its translated caption.
    tstInfo->setTabData(0, QStringLiteral("tabSummary"));
    tstInfo->addTab(QStringLiteral("バージョン情報"));
    tstInfo->setTabData(1, QStringLiteral("tabVersionInfo"));

    fraTabPane = new QFrame(this);
    fraTabPane->setObjectName(QStringLiteral("fraTabPane"));
    fraTabPane->setFrameShape(QFrame::StyledPanel);
    // The pane starts at 71 while the tab bar ends at 44 + 28 = 72, so they overlap by one pixel.
    // Lowering the pane lets the tabs cover its top border there.
    fraTabPane->setGeometry(8, 71, kPage, 345);
    fraTabPane->lower();

    for (int i = 0; i < 2; ++i) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("fraInfo(%1)").arg(i));
        frame->setFrameShape(QFrame::NoFrame);
        // Two pixels inside the pane on every side, so the pane's border stays visible: 8 to 552
        // across for the pane, 10 to 550 for the frame.
        frame->setGeometry(10, 73, kPage - 4, 341);
        fraInfo[std::size_t(i)] = frame;
    }

    QFrame* file = fraInfo[0];
    picIcon = new QLabel(file);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(16, 12, 32, 32);
    txtFileName = ReadOnlyBox(file, QStringLiteral("txtFileName"), {64, 17, kPage - 84, 22});
    Rule(file, 54, kPage - 36);
    const char* const rows[] = {"ファイルの種類 :", "説明 :", "場所 :", "サイズ :", "ディスク上のサイズ :",
                                "作成日時 :", "更新日時 :", "アクセス日 :"};
    for (int i = 0; i < 8; ++i) {
        // Rows are 26 apart, with 8 extra before rows 3 and 5 to make room for the rules. Row 2 is
        // at 116, row 3 at 64 + 78 + 8 = 150, row 5 at 64 + 130 + 16 = 210, and row 7 at 262.
        const int y = 64 + 26 * i + (i >= 3 ? 8 : 0) + (i >= 5 ? 8 : 0);
        Label(file, QString::fromUtf8(rows[i]), {16, y, 132, 22});
        txtProperty[std::size_t(i)] = ReadOnlyBox(file, QStringLiteral("txtProperty(%1)").arg(i), {150, y, kPage - 170, 22});
    }
    // The rules fall at 138, 198 and 284, exactly where rows 2, 4 and 7 end (22 high from 116, 176
    // and 262). They do not follow the row formula by themselves: a changed row height or gap has
    // to be carried over here.
    Rule(file, 60 + 26 * 3, kPage - 36);
    Rule(file, 68 + 26 * 5, kPage - 36);
    Rule(file, 276 + 8, kPage - 36);
    Label(file, QStringLiteral("属性 :"), {16, 296, 132, 22});
    const char* const attributes[] = {"読み取り専用(&R)", "隠しファイル(&H)", "アーカイブ(&I)"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(attributes[i]), file);
        box->setObjectName(QStringLiteral("chkAttribute(%1)").arg(i));
        box->setGeometry(150 + 124 * i, 296, 122, 22);
        // The boxes report the file's attributes and cannot be used to change them.
        box->setEnabled(false);
        chkAttribute[std::size_t(i)] = box;
    }

    QFrame* version = fraInfo[1];
    const char* const versionRows[] = {"ファイル バージョン :", "説明 :", "著作権 :"};
    for (int i = 0; i < 3; ++i) {
        Label(version, QString::fromUtf8(versionRows[i]), {16, 14 + 26 * i, 132, 22});
        txtVersion[std::size_t(i)] = ReadOnlyBox(version, QStringLiteral("txtVersion(%1)").arg(i), {150, 14 + 26 * i, kPage - 170, 22});
    }
    fraDetail = new QGroupBox(QStringLiteral("詳細"), version);
    fraDetail->setObjectName(QStringLiteral("fraDetail"));
    fraDetail->setGeometry(16, 100, kPage - 36, 232);
    Label(fraDetail, QStringLiteral("項目 :"), {12, 22, 150, 20});
    lstVersionResource = new QListWidget(fraDetail);
    lstVersionResource->setObjectName(QStringLiteral("lstVersionResource"));
    lstVersionResource->setGeometry(12, 44, 170, 176);
    Label(fraDetail, QStringLiteral("値 :"), {194, 22, 150, 20});
    txtVersionDetail = new QPlainTextEdit(fraDetail);
    txtVersionDetail->setObjectName(QStringLiteral("txtVersionDetail"));
    txtVersionDetail->setReadOnly(true);
    txtVersionDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The width is 544 - 36 - 206 = 302, so the box ends at 496 and leaves 12 pixels inside the
    // 508 wide group.
    txtVersionDetail->setGeometry(194, 44, kPage - 36 - 206, 176);
}

void FrmVersion::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    ApplyFormFont(ctx_, this);
    CenterForm(this);
    // Override cursors form a stack, so the set and restore pair inside tstInfo_Click can nest in
    // this one. Every set needs its own restore, or the wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    InitVersionDialog();
    QApplication::restoreOverrideCursor();
    scope.complete();
}

// The order of the steps matters: InitLogoMotion reads the home places, the combo box is filled
// from paths_, and cboFileName_Click expects the combo box to be filled already.
void FrmVersion::InitVersionDialog()
{
    // 1. The logo: home places, speeds, start places.
    for (int k = 0; k < kPieces; ++k) {
        homeTop_[std::size_t(k)] = kHomeTop[std::size_t(k)] * kTwips;
        homeLeft_[std::size_t(k)] = kLogoLeft * kTwips;
        // Pixels per tick: piece 1 moves 2, piece 7 moves 8.
        speed_[std::size_t(k)] = k + 1;
    }
    InitLogoMotion();

    // 2.
    InitFilePaths();

    // 3.
    for (const char* item : kResourceItems)
        lstVersionResource->addItem(QString::fromUtf8(item));

    // 4. The summary first; the components by their file names on this system.
    {
        // Adding the first item to an empty combo box makes it current and would run
        // cboFileName_Click while the list is still half filled.
        const QSignalBlocker quiet(cboFileName);
        // This text equals no component's file name, so GetSelectedFilePath returns an empty path
        // for it, and that selects the summary.
        cboFileName->addItem(QStringLiteral("Nembraの製品情報"));
        // The first four of the eight paths become entries: the program and its three libraries.
        for (int i = 0; i < 4; ++i)
            cboFileName->addItem(QFileInfo(paths_[std::size_t(i)]).fileName());
        cboFileName->setCurrentIndex(0);
    }
    cboFileName_Click();

    // 5.
    lblProduct->setText(ctx_.build.ProductName);
    lblVersion->setText(QStringLiteral(" Version ") + ctx_.build.VersionString);
    lblRevision->setText(ctx_.build.ReleaseLabel[0] + QStringLiteral(": ") + ctx_.build.ReleaseLabel[1]);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(14.25);
    lblRevision->setFont(arial);
    QPalette navy = lblRevision->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 64));
    lblRevision->setPalette(navy);
    lblCopyright->setText(ctx_.build.LegalCopyright);
    txtURL[0]->setText(ctx_.build.SiteAddress);
    txtURL[1]->setText(ctx_.build.SupportAddress);
    for (LinkField* box : txtURL) {
        QFont link = box->font();
        link.setPointSizeF(9);
        link.setUnderline(true);
        box->setFont(link);
        // Shows an address that is too long for its box from its beginning, not from its end.
        box->setCursorPosition(0);
    }

    // 6. The system list.
    lsvGeneral->setColumnCount(2);
    auto* header = new QTreeWidgetItem;
    header->setText(0, QStringLiteral("項目名"));
    header->setData(0, Qt::UserRole, QStringLiteral("lvwName"));
    header->setText(1, QStringLiteral("値"));
    header->setData(1, Qt::UserRole, QStringLiteral("lvwData"));
    lsvGeneral->setHeaderItem(header);
    // Integer division: 1184 / 15 gives 78 pixels and 3569 / 15 gives 237. The last column is
    // stretched, so its own width is a starting value.
    lsvGeneral->setColumnWidth(0, 1184 / kTwips);
    lsvGeneral->setColumnWidth(1, 3569 / kTwips);
    const auto row = [this](const QString& name, const QString& value) {
        auto* item = new QTreeWidgetItem(lsvGeneral, {name, value});
        item->setToolTip(1, value);
    };
    row(QStringLiteral("OSの種類"), OsKindText(ctx_));
    const MemoryStatus m = GetMemoryStatus(ctx_);
    // dwMemoryLoad is the percentage in use, while the row states what is free: a load of 37 is
    // shown as 63%.
    row(QStringLiteral("物理メモリ"), FormatKilobytes(m.ullTotalPhys) + QStringLiteral("KB (空き: ") + FormatKilobytes(m.ullAvailPhys)
                                      + QStringLiteral("KB, ") + QString::number(100 - int(m.dwMemoryLoad)) + QStringLiteral("%)"));
    row(QStringLiteral("仮想メモリ"), FormatKilobytes(m.ullTotalVirtual) + QStringLiteral("KB (空き: ")
                                      + FormatKilobytes(m.ullAvailVirtual) + QStringLiteral("KB)"));
    row(QStringLiteral("ページ ファイル"), FormatKilobytes(m.ullTotalPageFile) + QStringLiteral("KB (空き: ")
                                           + FormatKilobytes(m.ullAvailPageFile) + QStringLiteral("KB)"));
    row(QStringLiteral("開発環境"), DevelopmentEnvironment());
    // Starts at 1 because the program's own version already stands at the top of the page. A
    // library without version data gets no row.
    for (int i = 1; i < 4; ++i) {
        const QString version = VersionRow(ctx_, paths_[std::size_t(i)]);
        if (!version.isEmpty())
            row(QFileInfo(paths_[std::size_t(i)]).fileName(), QStringLiteral("Version ") + version);
    }
    // The names' column is as wide as designed, or as its longest name where the font needs more.
    lsvGeneral->resizeColumnToContents(0);
    // The 4 pixels keep the longest name off the next column. If the names need 120 the column
    // becomes 124; if they need 60 it stays at 78.
    lsvGeneral->setColumnWidth(0, std::max(lsvGeneral->columnWidth(0) + 4, 1184 / kTwips));
    lsvGeneral->setCurrentItem(nullptr);
    lsvGeneral->clearSelection();

    // 7. The animation, with the poll loop paused while it runs.
    imgEaster->armed = false;
    cmdClose->setEnabled(false);
    // pollPaused_ records that this dialog stopped the timer. Without a timer it stays false, and
    // resumePolling then does nothing.
    if (timMain_) {
        timMain_->stop();
        pollPaused_ = true;
    }
    timLogoMotion->setInterval(25);
    timLogoMotion->start();
    cboFileName_Click();
}

// The order is relied on elsewhere: index 0 is the program, 1 to 3 are the libraries offered in
// the combo box and listed with their versions.
void FrmVersion::InitFilePaths()
{
    const QString folder = ctx_.platform.program->folder();
    const QString name = ctx_.platform.program->executableName();
    const QString system = ctx_.platform.fileInfo->GetSystemDirectoryA();
    paths_ = {folder + u'/' + name,
              folder + QStringLiteral("/lib") + name + QStringLiteral(".so"),
              folder + QStringLiteral("/libkeyhook.so"),
              folder + QStringLiteral("/libsstp.so"),
              system + QStringLiteral("/CasBios.ocx"),
              system + QStringLiteral("/GxMini.vxd"),
              system + QStringLiteral("32/Drivers/Cx5530.sys"),
              system + QStringLiteral("/HkeyHndr.exe")};
}

// Spreads the pieces evenly above their homes, with piece 7 on top at 840 twips, or 56 pixels. If
// piece 0's home were 4620, the step would be (4620 - 840) / 7 = 540, putting piece 3 at 840 + 4 *
// 540 = 3000 and piece 0 at 4620.
void FrmVersion::InitLogoMotion()
{
    constexpr int first = 840;
    // Rounding the step can leave piece 0 up to 3 twips off its home. That is a fifth of a pixel,
    // so movePiece still rounds it to the home pixel, which it needs because the timer does not
    // move piece 0.
    const int step = qRound(double(homeTop_[0] - first) / 7);
    for (int k = 0; k < kPieces; ++k)
        movePiece(k, first + (7 - k) * step);
}

// top_ keeps the exact twips for the next tick and for the arrival test; the widget gets the
// rounded pixels.
void FrmVersion::movePiece(int k, int topTwips)
{
    top_[std::size_t(k)] = topTwips;
    LogoPiece* piece = imgLogoMotion[std::size_t(k)];
    piece->move(homeLeft_[std::size_t(k)] / kTwips, qRound(double(topTwips) / kTwips));
}

// One animation step, every 25 ms: each piece from 1 up that is not yet home drops by its own
// speed.
void FrmVersion::timLogoMotion_Timer()
{
    for (int k = 1; k < kPieces; ++k) {
        if (top_[std::size_t(k)] == homeTop_[std::size_t(k)])
            continue;
        int top = top_[std::size_t(k)] + speed_[std::size_t(k)] * kTwips;
        // Stops the piece exactly at home. With a home of 3000, piece 2 at 2990 would go to 2990 +
        // 45 = 3035 and is set to 3000. The arrival tests compare for equality, so without this a
        // piece could step past its home and fall on.
        if (top >= homeTop_[std::size_t(k)])
            top = homeTop_[std::size_t(k)];
        movePiece(k, top);
    }
    // Piece 7 alone decides that the animation is over. From then on the close button and Esc
    // work, and polling runs again.
    if (top_[7] == homeTop_[7]) {
        cmdClose->setEnabled(true);
        timLogoMotion->stop();
        resumePolling();
    }
}

// Reached from the last animation step, from closeEvent and from the destructor. The flag lets the
// first call restart the timer and turns later ones into no-ops. The logo timer is stopped too,
// for a dialog that closes in mid-animation.
void FrmVersion::resumePolling()
{
    if (!pollPaused_)
        return;
    pollPaused_ = false;
    if (timLogoMotion)
        timLogoMotion->stop();
    if (timMain_)
        timMain_->start();
}

// Compares file names without regard to case and returns the first match. An empty result is no
// error: it stands for the summary entry.
QString FrmVersion::GetSelectedFilePath() const
{
    // The entries are the components' own file names.
    const QString chosen = cboFileName->currentText().toLower();
    for (const QString& path : paths_)
        if (!path.isEmpty() && QFileInfo(path).fileName().toLower() == chosen)
            return path;
    return {};
}

// Switches between the summary and the property sheet. Called directly as well as by the signal,
// so it must work whether or not the selection changed.
void FrmVersion::cboFileName_Click()
{
    const QString path = GetSelectedFilePath();
    if (path.isEmpty()) {
        picGeneral->show();
        tstInfo->hide();
        fraTabPane->hide();
        for (QFrame* f : fraInfo)
            f->hide();
        return;
    }
    // Has to happen before tstInfo_Click, which tells the two views apart by whether this page is
    // hidden.
    picGeneral->hide();
    tstInfo->show();
    fraTabPane->show();
    for (QFrame* f : fraInfo)
        f->show();
    ShowFileProperties(path);
    {
        // Row 0 may be current already, in which case no signal would come although the file is a
        // new one. Blocking the signal and calling the handler refreshes the detail exactly once
        // either way.
        const QSignalBlocker quiet(lstVersionResource);
        lstVersionResource->setCurrentRow(0);
    }
    lstVersionResource_Click();
    {
        const QSignalBlocker quiet(tstInfo);
        tstInfo->setCurrentIndex(0);
    }
    tstInfo_Click();
}

void FrmVersion::tstInfo_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool version = tstInfo->tabData(tstInfo->currentIndex()).toString() == QLatin1String("tabVersionInfo");
    // isHidden reports the page's own hide or show. isVisible would be false here as long as the
    // dialog itself is not on screen, which is the case when Form_Load runs.
    const bool files = picGeneral->isHidden();
    fraInfo[1]->setVisible(files && version);
    fraInfo[0]->setVisible(files && !version);
    QApplication::restoreOverrideCursor();
}

// Fills both tabs for one path, whether or not the file exists. Every field is set or cleared on
// each route, so nothing of the previously chosen component remains.
void FrmVersion::ShowFileProperties(const QString& path)
{
    clsFileInfo file(*ctx_.platform.fileInfo);
    file.setFullPathName(path);
    clsFileVersionInfo version(*ctx_.platform.versions, *ctx_.platform.fileInfo);
    version.setFullPathName(path);

    if (file.FileExists()) {
        txtFileName->setText(file.DisplayName());
        txtProperty[0]->setText(file.TypeName());
        // The description comes from the version data, so it is filled in further down, once that
        // is known to exist.
        txtProperty[1]->clear();
        txtProperty[2]->setText(file.FilePath());
        const QString size = FormatFileSize(file.FullFileSize());
        txtProperty[3]->setText(size);
        txtProperty[4]->setText(size);
        txtProperty[5]->setText(FormatFileDate(file.CreationTime()));
        txtProperty[6]->setText(FormatFileDate(file.ModifyTime()));
        txtProperty[7]->setText(FormatFileDate(file.LastAccessTime()));
    } else {
        // A component that is not installed: say which file is missing and where it was looked for.
        const QFileInfo expected(path);
        txtFileName->setText(expected.fileName());
        txtProperty[0]->setText(QStringLiteral("(ファイルが見つかりません)"));
        txtProperty[1]->clear();
        txtProperty[2]->setText(expected.absolutePath() + u'/');
        for (int i = 3; i < 8; ++i)
            txtProperty[std::size_t(i)]->clear();
    }
    // For a missing file all three boxes end up unchecked, without its attributes being asked for.
    chkAttribute[0]->setChecked(file.FileExists() && file.attrReadOnly());
    chkAttribute[1]->setChecked(file.FileExists() && file.attrHidden());
    chkAttribute[2]->setChecked(file.FileExists() && file.attrArchive());

    picIcon->clear();
    // The size is in logical pixels; at a pixel ratio of 2 the pixmap holds up to 64 by 64 device
    // pixels and stays sharp.
    if (file.FileExists() && !file.hIcon().isNull())
        picIcon->setPixmap(file.hIcon().pixmap(QSize(32, 32), devicePixelRatioF()));

    // Separate from the test for existence: a file can be present and carry no version data.
    if (version.Available()) {
        txtVersion[0]->setText(version.FileVersion());
        txtProperty[1]->setText(version.FileDescription());
        txtVersion[1]->setText(version.FileDescription());
        txtVersion[2]->setText(version.LegalCopyright());
    } else {
        txtVersion[0]->clear();
        txtProperty[1]->clear();
        txtVersion[1]->clear();
        txtVersion[2]->clear();
    }
    // A value wider than its box can be read whole in its tooltip.
    for (QLineEdit* box : txtProperty) {
        box->setCursorPosition(0);
        box->setToolTip(box->text());
    }
    for (QLineEdit* box : txtVersion) {
        box->setCursorPosition(0);
        box->setToolTip(box->text());
    }
    // Comes after all texts are set, because it measures them.
    growToValues();
}

void FrmVersion::growToValues()
{
    // The boxes were laid out for the descriptions of the original components; the dialog grows
    // (never shrinks) so the widest value of this page shows whole in the font really used.
    int lacking = 0;
    for (QLineEdit* box : txtProperty)
        lacking = std::max(lacking, LineEditShortfall(box));
    for (QLineEdit* box : txtVersion)
        lacking = std::max(lacking, LineEditShortfall(box));
    lacking = std::max(lacking, LineEditShortfall(txtFileName));
    // The position handed over is one pixel inside the left edge of the value column, in the
    // dialog's coordinates: 10 for the frame plus 150 for the box plus 1 gives 161. The boxes on
    // the version tab start at the same x.
    if (lacking > 0)
        WidenForm(this, txtProperty[0]->mapTo(this, QPoint(0, 0)).x() + 1, lacking);
}

// Looks up the chosen item's text in a table of getters and shows what that getter returns for the
// selected file. With no current item the detail box is left as it is.
void FrmVersion::lstVersionResource_Click()
{
    const QListWidgetItem* item = lstVersionResource->currentItem();
    if (!item)
        return;
    clsFileVersionInfo v(*ctx_.platform.versions, *ctx_.platform.fileInfo);
    v.setFullPathName(GetSelectedFilePath());
    const QString chosen = item->text();
    // Pointers to member functions, so one call below serves every item. The table may hold more
    // names than the list offers; the list's texts must all be found here.
    const std::pair<const char*, const QString& (clsFileVersionInfo::*)() const> values[] = {
        {"会社名", &clsFileVersionInfo::CompanyName},       {"説明", &clsFileVersionInfo::FileDescription},
        {"内部名", &clsFileVersionInfo::InternalName},      {"言語", &clsFileVersionInfo::Language},
        {"著作権", &clsFileVersionInfo::LegalCopyright},    {"商標", &clsFileVersionInfo::LegalTrademarks},
        {"正式ファイル名", &clsFileVersionInfo::OriginalFilename}, {"製品名", &clsFileVersionInfo::ProductName},
        {"製品バージョン", &clsFileVersionInfo::ProductVersion},
    };
    for (const auto& [name, getter] : values)
        if (chosen == QString::fromUtf8(name)) {
            txtVersionDetail->setPlainText((v.*getter)());
            return;
        }
}

void FrmVersion::rollCredits()
{
    // Disarms the area, so another double-click needs a fresh release with Shift+Ctrl first.
    imgEaster->armed = false;
    // Created without a parent, so it is not destroyed along with this dialog.
    auto* splash = new FrmOpening(ctx_);
    ctx_.forms.frmOpening = splash;
    splash->setWindowModality(Qt::ApplicationModal);
    splash->show();
}

// Polling restarts here even when the title bar's close button is used before the logo has
// settled. QDialog's own handler is not called: it would call reject(), which leads back to
// close().
void FrmVersion::closeEvent(QCloseEvent* event)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    resumePolling();
    event->accept();
    scope.complete();
}

void FrmVersion::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done after the base handler and on every show; without a desktop service the step is
    // skipped.
    if (ctx_.platform.desktop)
        ctx_.platform.desktop->skipTaskbar(this);
}

void FrmVersion::reject()
{
    // Esc is the close button's, and the close button waits for the logo.
    if (cmdClose->isEnabled())
        close();
}

// Keeps one dialog at a time: a second request brings the existing one forward, and its timMain is
// not used. The new dialog is shown modelessly, so the call returns at once.
void ShowVersionDialog(AppContext& ctx, QTimer* timMain)
{
    if (ctx.forms.frmVersion) {
        ShowNormalAndActive(ctx.forms.frmVersion);
        return;
    }
    auto* dialog = new FrmVersion(ctx, timMain);
    ctx.forms.frmVersion = dialog;
    dialog->show();
}

// Known Windows tags get a fixed name plus the version number. Otherwise the system's own name is
// returned alone, and if that is empty too, a general Windows name takes its place.
QString OsKindText(AppContext& ctx)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"Win95", "Windows 95"},     {"Win95IE5", "Windows 95"},     {"Win98", "Windows 98"},
        {"WinMe", "Windows Me"},     {"WinNT4", "Windows NT 4.0"},   {"WinNT4IE5", "Windows NT 4.0"},
        {"WinNT50", "Windows 2000 Family"}, {"WinNT51", "Windows XP Family"},
    };
    QString name;
    for (const auto& [tag, text] : kNames)
        if (ctx.PlatformTag == QLatin1String(tag))
            name = QLatin1String(text);
    if (name.isEmpty()) {
        // Not one of the Windows the program knows: this system's own name says it all.
        const QString system = ctx.platform.os->systemName();
        if (!system.isEmpty())
            return system;
        name = QStringLiteral("32-bit Windows Family");
    }
    OsVersionInfo info;
    // The minor number is padded to two digits and the build to four: 5, 1 and 2600 give "Version
    // 5.01.2600". The mask keeps the low 16 bits, since Windows 95, 98 and Me store the major and
    // minor numbers in the upper half: 0x040A08AE becomes 2222. If the call fails, the name stands
    // without a version.
    if (ctx.platform.os->getVersionEx(info))
        name += QStringLiteral(" (Version %1.%2.%3)")
                    .arg(info.majorVersion)
                    .arg(info.minorVersion, 2, 10, QChar(u'0'))
                    .arg(info.buildNumber & 0xFFFF, 4, 10, QChar(u'0'));
    return name;
}

// Rounds down, so 1023 bytes give 0. The fixed Japanese locale groups the digits the same way
// whatever the user's settings: 8589934592 bytes become 8,388,608.
QString FormatKilobytes(uint64_t bytes)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(qulonglong(bytes / 1024));
}

// Both values are macros fixed at compile time, so this names the Qt the program was built with,
// not the one loaded at run time.
QString DevelopmentEnvironment()
{
    return QStringLiteral("Qt %1 / GNU C++ %2 (C++20)").arg(QLatin1String(QT_VERSION_STR), QLatin1String(__VERSION__));
}

} // namespace nembra
