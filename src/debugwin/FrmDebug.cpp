#include "debugwin/FrmDebug.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "debugwin/LogListModel.h"
#include "diag/DebugLog.h"
#include "diag/StringFunctions.h"
#include "hotkeys/Keyhook.h"
#include "platform/DesktopShell.h"
#include "platform/MessageBoxes.h"
#include "shell/ControlName.h"
#include "shell/FrmMain.h"
#include "shell/TabPane.h"
#include "shell/WindowHelpers.h"
#include "sstp/SakuraScript.h"
#include "sstp/SstpTransport.h"

#include <QAction>
#include <QFontMetricsF>
#include <QFontMetrics>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace nembra {

namespace {

template <typename T>
T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect at)
{
    auto* l = Named(new QLabel(text, parent), name);
    l->setGeometry(at);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, QRect at)
{
    auto* b = Named(new QPushButton(text, parent), name);
    b->setGeometry(at);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& text, QRect at)
{
    auto* c = Named(new QCheckBox(text, parent), name);
    c->setGeometry(at);
    return c;
}

QFrame* MakePage(QWidget* parent, const QString& name)
{
    auto* f = Named(new QFrame(parent), name);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

QTabBar* MakeTabStrip(QWidget* parent, const QString& name, std::initializer_list<std::pair<const char*, const char*>> tabs)
{
    auto* strip = Named(new QTabBar(parent), name);
    strip->setDrawBase(false);
    strip->setExpanding(false);
    for (const auto& [caption, key] : tabs) {
        const int at = strip->addTab(QString::fromUtf8(caption));
        strip->setTabData(at, QString::fromLatin1(key));
    }
    return strip;
}

// The header pictures: a blank, and an arrow pointing up or down, at 1x and 2x.
QIcon SortPicture(int direction)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        if (direction != 0) {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath arrow;
            if (direction > 0) {
                arrow.moveTo(8, 4.5);
                arrow.lineTo(12.5, 11);
                arrow.lineTo(3.5, 11);
            } else {
                arrow.moveTo(3.5, 5);
                arrow.lineTo(12.5, 5);
                arrow.lineTo(8, 11.5);
            }
            arrow.closeSubpath();
            p.fillPath(arrow, QColor(96, 96, 96));
        }
        icon.addPixmap(pm);
    }
    return icon;
}


const QString kDirectFaultTitle = QStringLiteral("Direct SSTP 失敗");
const QString kDirectFaultText = QStringLiteral(
    "何か。(仮) phase \"inverse\" 30.00以降じゃない, 何か。(仮) がタイム クリティカル セッション中, "
    "SSTPが有効になってない, そもそも 何か。(仮) が起動してない, ... 多分そんなとこ。");
const QString kInitFaultTitle = QStringLiteral("SSTP SEND/1.1 失敗");
const QString kInitFaultText = QStringLiteral(
    "何か。(仮) が起動してない, ポート番号が 9801 か 11000 じゃない, そもそもSSTPが使えない, Winsock2が腐ってる... そんなとこ。");

// Draws the list's cells from laid-out texts it keeps: a line never changes once written, so a
// reload that moves the rows by one lays out only the new row, not every visible cell again.
class LogCellDelegate : public QStyledItemDelegate {
public:
    LogCellDelegate(const LogListModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model)
    {
        // A reset may be a log read afresh, whose numbers start again at 1.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { cells_.clear(); });
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText& text = cell(index, area.width(), option.font);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setClipRect(area);
        const int y = area.y() + (area.height() - QFontMetrics(option.font).height()) / 2;
        painter->drawStaticText(area.x(), y, text);
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

private:
    struct Cell {
        int width = -1;
        QStaticText text;
    };

    const QStaticText& cell(const QModelIndex& index, int width, const QFont& font) const
    {
        // A few screens' worth; older cells are laid out again if they come back into view.
        if (cells_.size() > 4096)
            cells_.clear();
        const uint64_t key = model_->lineNumber(index.row()) * 8 + uint64_t(index.column());
        Cell& c = cells_[key];
        if (c.width != width) {
            const QString full = model_->text(index.row(), index.column());
            c.text = QStaticText(QFontMetrics(font).elidedText(full, Qt::ElideRight, width));
            c.text.setTextFormat(Qt::PlainText);
            c.text.prepare(QTransform(), font);
            c.width = width;
        }
        return c.text;
    }

    const LogListModel* model_;
    mutable std::unordered_map<uint64_t, Cell> cells_;
};

} // namespace

FrmDebug::FrmDebug(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Nembra XP - デバッグ ウィンドウ"));
    SetDesignedFont(this);
    setFixedSize(560, 424);
    logModel = new LogListModel(this);
    timDebugLogs = Named(new QTimer(this), QStringLiteral("timDebugLogs"));
    connect(timDebugLogs, &QTimer::timeout, this, [this] { timDebugLogs_Timer(); });
    CenterForm(this);
}

void FrmDebug::setVisible(bool visible)
{
    if (visible) {
        ensureControls();
        // Out of the task list from its first mapping on, as the program's other windows.
        SkipTaskbar(ctx_, this);
    }
    QDialog::setVisible(visible);
}

void FrmDebug::ensureControls()
{
    if (lsvLogs)
        return;
    lblInfo = MakeLabel(this, QStringLiteral("lblInfo"),
                        QStringLiteral("詳しい知識がない限り、このウィンドウのオプション制御は行わないほうが無難です。"),
                        QRect(8, 8, 544, 14));
    tstDebug = MakeTabStrip(this, QStringLiteral("tstDebug"),
                            {{"デバッグ オプション(&O)", "tabOptions"}, {"デバッグ ログ(&L)", "tabLogs"}});
    tabPane_ = new TabPane(tstDebug, this);
    for (int i = 0; i < 2; ++i)
        fraContainer[std::size_t(i)] = MakePage(this, ControlName("fraContainer", i));
    buildOptionsPage();
    buildLogsPage();

    cmdClose = MakeButton(this, QStringLiteral("cmdClose"), QStringLiteral("閉じる(&C)"), QRect(472, 394, 80, 23));
    cmdClose->setDefault(true);

    imlDebug = {{QStringLiteral("ilsNone"), SortPicture(0)},
                {QStringLiteral("ilsUp"), SortPicture(1)},
                {QStringLiteral("ilsDown"), SortPicture(-1)},
                {QStringLiteral("lt"), SortPicture(0)}};

    connect(tstDebug, &QTabBar::currentChanged, this, [this](int) { tstDebug_Click(); });
    connect(tstDebugOptions, &QTabBar::currentChanged, this, [this](int) { tstDebugOptions_Click(); });
    connect(lsvLogs->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { lsvLogs_ColumnClick(c + 1); });
    connect(chkUseSSTP, &QCheckBox::clicked, this, [this] { chkUseSSTP_Click(); });
    connect(chkAutoReload, &QPushButton::clicked, this, [this] { chkAutoReload_Click(); });
    connect(cmdUpdates, &QPushButton::clicked, this, [this] { cmdUpdates_Click(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(cmdMakeScript, &QPushButton::clicked, this, [this] { cmdMakeScript_Click(); });
    connect(chkSendToAllServer, &QCheckBox::clicked, this, [this] { chkSendToAllServer_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(cmdSSTPTest[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdSSTPTest_Click(i); });
    connect(cmdEventTest, &QPushButton::clicked, this, [this] { cmdEventTest_Click(); });
    connect(cmdHotkeyLoad, &QPushButton::clicked, this, [this] { cmdHotkeyLoad_Click(); });
    connect(cmdHotkeyUnload, &QPushButton::clicked, this, [this] { cmdHotkeyUnload_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    // Form load.
    ApplyFormFont(ctx_, this);
    for (int c = 0; c < logModel->columnCount(); ++c)
        lsvLogs->setColumnWidth(c, columnWidth(c));
    layoutTabStrips();
    tstDebug_Click();
    tstDebugOptions_Click();
}

void FrmDebug::buildOptionsPage()
{
    QFrame* page = fraContainer[0];
    lblOptionInfo[0] = MakeLabel(page, ControlName("lblOptionInfo", 0),
                                 QStringLiteral("セッション全体に影響するデバッグオプションを制御します。"), QRect(8, 4, 512, 14));
    chkUseSSTP = MakeCheck(page, QStringLiteral("chkUseSSTP"), QStringLiteral("SSTPプロトコル通信による挙動監視(&S)"),
                           QRect(16, 24, 496, 18));
    chkDonotSaveAnyLog = MakeCheck(page, QStringLiteral("chkDonotSaveAnyLog"),
                                   QStringLiteral("セッション終了時のデバッグ ログ保存を無効化(&B)"), QRect(16, 44, 496, 18));
    chkCleanupOldLogs = MakeCheck(page, QStringLiteral("chkCleanupOldLogs"),
                                  QStringLiteral("一定期間が経過したデバッグ ログを自動削除(&E):"), QRect(16, 64, 300, 18));
    txtOldDay = Named(new QLineEdit(QStringLiteral("14"), page), QStringLiteral("txtOldDay"));
    txtOldDay->setGeometry(320, 63, 40, 20);
    txtOldDay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblOptionInfo[1] = MakeLabel(page, ControlName("lblOptionInfo", 1), QStringLiteral("日"), QRect(366, 66, 24, 14));
    // Options of a later version: shown, never enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{chkDonotSaveAnyLog, chkCleanupOldLogs, txtOldDay, lblOptionInfo[1]})
        w->setEnabled(false);

    tstDebugOptions = MakeTabStrip(page, QStringLiteral("tstDebugOptions"),
                                   {{"SSTP 拡張(&T)", "tabSSTPEx"}, {"Hotkey拡張(&H)", "tabHotkeyEx"}});
    optionsPane_ = new TabPane(tstDebugOptions, page);
    for (int i = 0; i < 2; ++i)
        fraOptionsContainer[std::size_t(i)] = MakePage(page, ControlName("fraOptionsContainer", i));

    QFrame* sstp = fraOptionsContainer[0];
    cmdMakeScript = MakeButton(sstp, QStringLiteral("cmdMakeScript"), QStringLiteral("スクリプト生成(&G)"), QRect(8, 8, 128, 23));
    chkSendToAllServer = MakeCheck(sstp, QStringLiteral("chkSendToAllServer"), QStringLiteral("全サーバー宛(&A)"),
                                   QRect(8, 40, 200, 18));
    cmdSSTPTest[0] = MakeButton(sstp, ControlName("cmdSSTPTest", 0), QStringLiteral("SEND/1.1(&N)"), QRect(8, 64, 128, 23));
    cmdSSTPTest[1] = MakeButton(sstp, ControlName("cmdSSTPTest", 1), QStringLiteral("Direct SSTP(&R)"), QRect(144, 64, 128, 23));
    fraSSTPEvents = Named(new QGroupBox(QStringLiteral("イベント反応テスト"), sstp), QStringLiteral("fraSSTPEvents"));
    fraSSTPEvents->setGeometry(280, 0, 208, 150);
    powerGroup_ = new QButtonGroup(this);
    eventGroup_ = new QButtonGroup(this);
    const char* power[] = {"AC(&C)", "DC(&D)"};
    for (int i = 0; i < 2; ++i) {
        auto* o = Named(new QRadioButton(QString::fromUtf8(power[i]), fraSSTPEvents), ControlName("optSSTPPower", i));
        o->setGeometry(12 + 92 * i, 20, 84, 18);
        powerGroup_->addButton(o, i);
        optSSTPPower[std::size_t(i)] = o;
    }
    const char* events[] = {"変更(&C)", "100%(&1)", "80%(&8)", "60%(&6)", "40%(&4)", "20%(&2)"};
    for (int i = 0; i < 6; ++i) {
        auto* o = Named(new QRadioButton(QString::fromUtf8(events[i]), fraSSTPEvents), ControlName("optSSTPEvents", i));
        o->setGeometry(12 + 92 * (i / 3), 46 + 20 * (i % 3), 84, 18);
        eventGroup_->addButton(o, i);
        optSSTPEvents[std::size_t(i)] = o;
    }
    cmdEventTest = MakeButton(fraSSTPEvents, QStringLiteral("cmdEventTest"), QStringLiteral("実行(&I)"), QRect(108, 116, 88, 23));
    lblSSTPStatus = MakeLabel(sstp, QStringLiteral("lblSSTPStatus"), QStringLiteral("*"), QRect(8, 154, 480, 18));
    lblSSTPStatus->setFrameShape(QFrame::Panel);
    lblSSTPStatus->setFrameShadow(QFrame::Sunken);
    QFont small(QStringLiteral("Tahoma"));
    small.setPointSizeF(8);
    lblSSTPStatus->setFont(small);

    QFrame* hotkey = fraOptionsContainer[1];
    cmdHotkeyLoad = MakeButton(hotkey, QStringLiteral("cmdHotkeyLoad"), QStringLiteral("ロード(&L)"), QRect(8, 8, 96, 23));
    lblHotkeyLoadStatus = MakeLabel(hotkey, QStringLiteral("lblHotkeyLoadStatus"), QStringLiteral("*"), QRect(112, 12, 200, 14));
    cmdHotkeyUnload = MakeButton(hotkey, QStringLiteral("cmdHotkeyUnload"), QStringLiteral("アンロード(&U)"), QRect(8, 40, 96, 23));
    lblHotkeyUnloadStatus = MakeLabel(hotkey, QStringLiteral("lblHotkeyUnloadStatus"), QStringLiteral("*"), QRect(112, 44, 200, 14));
    // The hook is loaded and released by the Hotkey option; these stay as the designer left them.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdHotkeyLoad, lblHotkeyLoadStatus, cmdHotkeyUnload, lblHotkeyUnloadStatus})
        w->setEnabled(false);
}

void FrmDebug::buildLogsPage()
{
    QFrame* page = fraContainer[1];
    lblLogInfo = MakeLabel(page, QStringLiteral("lblLogInfo"), QStringLiteral("デバッグ ログを閲覧または制御します。"),
                           QRect(8, 4, 512, 14));
    shpLogs = Named(new QFrame(page), QStringLiteral("shpLogs"));
    shpLogs->setFrameShape(QFrame::Box);
    shpLogs->setFrameShadow(QFrame::Plain);
    shpLogs->setLineWidth(1);
    shpLogs->setGeometry(8, 22, 512, 264);

    lsvLogs = Named(new QTableView(page), QStringLiteral("lsvLogs"));
    lsvLogs->setModel(logModel);
    // Unkerned, as a list control of the design draws: every other attribute still comes from the form.
    QFont unkerned;
    unkerned.setKerning(false);
    lsvLogs->setFont(unkerned);
    // Cut names and dates ("26.12.25 13:…") say nothing: those columns grow to what they hold,
    // measured as rows arrive. The free text of the entries keeps its column; the list scrolls.
    // The rows in sight are measured at once, the others in steps between events: measuring every
    // row of a full log held its reload several times over.
    connect(logModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { growColumnsInSight(first, last); });
    connect(logModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) { growColumnsInSight(from.row(), to.row()); });
    connect(logModel, &QAbstractItemModel::modelReset, this, [this] { growColumnsInSight(0, logModel->rowCount() - 1); });
    measureLater_.setSingleShot(true);
    measureLater_.setInterval(0);
    connect(&measureLater_, &QTimer::timeout, this, &FrmDebug::measureSomeMore);
    lsvLogs->setItemDelegate(new LogCellDelegate(logModel, lsvLogs));
    lsvLogs->setFrameShape(QFrame::NoFrame);
    lsvLogs->setShowGrid(false);
    lsvLogs->setWordWrap(false);
    lsvLogs->setSortingEnabled(false); // the column click sorts, and sets the pictures
    lsvLogs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvLogs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvLogs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsvLogs->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lsvLogs->verticalHeader()->hide();
    // Every row the same height: the view then needs no measuring, whatever the number of rows.
    lsvLogs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lsvLogs->verticalHeader()->setDefaultSectionSize(lsvLogs->fontMetrics().height() + 4);
    QHeaderView* header = lsvLogs->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lsvLogs->setGeometry(shpLogs->geometry().adjusted(1, 1, -1, -1));
    lsvLogs->raise();

    cmdUpdates = MakeButton(page, QStringLiteral("cmdUpdates"), QStringLiteral("更新(&U)"), QRect(8, 294, 88, 23));
    chkAutoReload = MakeButton(page, QStringLiteral("chkAutoReload"), QStringLiteral("自動更新(&A)"), QRect(104, 294, 88, 23));
    chkAutoReload->setCheckable(true);
    cmdSaveAs = MakeButton(page, QStringLiteral("cmdSaveAs"), QStringLiteral("保存(&S)..."), QRect(432, 294, 88, 23));
}

void FrmDebug::layoutTabStrips()
{
    // Each strip's tabs on top and its body below them; the tabs' height follows the font.
    const auto place = [this](QTabBar* strip, QWidget* pane, const std::array<QFrame*, 2>& pages, QRect area) {
        const int tabHeight = strip->sizeHint().height();
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, strip);
        strip->setGeometry(area.x(), area.y(), area.width(), tabHeight);
        const QRect body(area.x(), area.y() + tabHeight - overlap, area.width(), area.height() - tabHeight + overlap);
        pane->setGeometry(body);
        pane->lower();
        for (QFrame* page : pages) {
            page->setGeometry(body.adjusted(8, 8, -8, -6));
            page->raise();
        }
        strip->raise();
    };
    place(tstDebug, tabPane_, fraContainer, QRect(8, 28, 544, 360));
    place(tstDebugOptions, optionsPane_, fraOptionsContainer, QRect(8, 96, 512, 224));
}

void FrmDebug::growColumnsInSight(int firstRow, int lastRow)
{
    if (!lsvLogs || firstRow < 0 || lastRow < firstRow)
        return;
    int top = lsvLogs->rowAt(0);
    int bottom = lsvLogs->rowAt(lsvLogs->viewport()->height() - 1);
    if (top < 0) {
        // Not laid out yet: the rows a first page can hold, from the top.
        top = 0;
        bottom = std::max(lsvLogs->viewport()->height(), 600) / std::max(1, lsvLogs->verticalHeader()->defaultSectionSize());
    } else if (bottom < 0) {
        bottom = logModel->rowCount() - 1;
    }
    growColumnsTo(std::max(firstRow, top), std::min(lastRow, bottom));
    unmeasuredFirst_ = std::min(unmeasuredFirst_, firstRow);
    unmeasuredLast_ = std::max(unmeasuredLast_, lastRow);
    if (!measureLater_.isActive())
        measureLater_.start();
}

void FrmDebug::measureSomeMore()
{
    constexpr int kRowsPerStep = 2048;
    const int last = std::min({unmeasuredLast_, unmeasuredFirst_ + kRowsPerStep - 1, logModel->rowCount() - 1});
    growColumnsTo(unmeasuredFirst_, last);
    unmeasuredFirst_ = last + 1;
    if (unmeasuredFirst_ <= std::min(unmeasuredLast_, logModel->rowCount() - 1)) {
        measureLater_.start();
        return;
    }
    unmeasuredFirst_ = std::numeric_limits<int>::max();
    unmeasuredLast_ = -1;
}

void FrmDebug::growColumnsTo(int firstRow, int lastRow)
{
    if (!lsvLogs || firstRow < 0 || lastRow < firstRow)
        return;
    const QFontMetrics fm(lsvLogs->font());
    if (!measuredIn_ || *measuredIn_ != lsvLogs->font()) {
        measuredIn_ = lsvLogs->font();
        latinAdvances_.fill(-1);
        textWidths_.clear();
    }
    const int margin = 2 * (lsvLogs->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lsvLogs) + 1) + 2;
    // Module, procedure, event and value: few distinct texts, measured once each.
    for (int column = 1; column <= 4 && column < logModel->columnCount(); ++column) {
        int widest = 0;
        for (int row = firstRow; row <= lastRow; ++row) {
            widest = std::max(widest, textWidth(fm, logModel->index(row, column).data().toString()));
        }
        if (widest + margin > lsvLogs->columnWidth(column))
            lsvLogs->setColumnWidth(column, widest + margin);
    }
    // The date has one form: its widest digits say how wide any of them is.
    const int dateColumn = logModel->columnCount() - 1;
    if (dateColumn == 6) {
        int digit = 0;
        for (char d = '0'; d <= '9'; ++d)
            digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(d)));
        const int need = 12 * digit + fm.horizontalAdvance(QStringLiteral("..  ::")) + margin;
        if (need > lsvLogs->columnWidth(dateColumn))
            lsvLogs->setColumnWidth(dateColumn, need);
    }
}

// A full log holds thousands of distinct values; shaping each on a reload took most of its time.
// Latin-1 text is measured as the sum of its characters' advances, each measured once: the list
// draws without kerning, so that is its width.
int FrmDebug::textWidth(const QFontMetrics& fm, const QString& text)
{
    qreal sum = 0;
    bool latin = true;
    for (const QChar c : text) {
        if (c.unicode() >= latinAdvances_.size()) {
            latin = false;
            break;
        }
        qreal& advance = latinAdvances_[c.unicode()];
        if (advance < 0)
            advance = QFontMetricsF(lsvLogs->font()).horizontalAdvance(c);
        sum += advance;
    }
    if (latin)
        return int(std::ceil(sum));
    auto known = textWidths_.constFind(text);
    if (known == textWidths_.constEnd()) {
        if (textWidths_.size() > 4096)
            textWidths_.clear();
        known = textWidths_.insert(text, fm.horizontalAdvance(text));
    }
    return *known;
}

int FrmDebug::columnWidth(int column) const
{
    // The designed widths were measured in a narrower font than the ones substituted here: a
    // header keeps room for its text and picture, and the number column for its six digits.
    const LogListModel::Column& c = logModel->columns()[std::size_t(column)];
    const QFontMetrics header(lsvLogs->horizontalHeader()->font());
    const int margin = lsvLogs->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, lsvLogs->horizontalHeader());
    int needed = header.horizontalAdvance(c.header) + 16 + 4 * margin;
    if (column == 0)
        needed = std::max(needed, lsvLogs->fontMetrics().horizontalAdvance(LogListModel::NumberText(0)) + 4 * margin);
    return std::max(c.width, needed);
}

void FrmDebug::InitLogColumns()
{
    struct Column {
        const char* header;
        const char* key;
        int width;
    };
    const Column columns[] = {
        {"No.", "lvwNo", 48},          {"モジュール名", "lvwModule", 96}, {"プロシージャ名", "lvwProc", 160},
        {"イベントID", "lvwID", 80},    {"関連する値", "lvwValue", 128},   {"ログの内容", "lvwData", 360},
        {"日時", "lvwDate", 96},
    };
    for (const Column& c : columns) {
        logModel->addColumn(QString::fromUtf8(c.header), QLatin1String(c.key), c.width);
        if (lsvLogs)
            lsvLogs->setColumnWidth(logModel->columnCount() - 1, columnWidth(logModel->columnCount() - 1));
    }
}

void FrmDebug::ReloadLogs()
{
    ensureControls();
    logModel->reload(ctx_.log);
    for (int c = 0; c < logModel->columnCount(); ++c)
        logModel->setHeaderIcon(c, imlDebug[c == 0 ? QStringLiteral("ilsDown") : QStringLiteral("ilsNone")]);
}

QString FrmDebug::SelectedTabKey(const QTabBar* strip)
{
    return strip->tabData(strip->currentIndex()).toString();
}

void FrmDebug::SelectTab(QTabBar* strip, const QString& key)
{
    for (int i = 0; i < strip->count(); ++i) {
        if (strip->tabData(i).toString() == key) {
            strip->setCurrentIndex(i);
            return;
        }
    }
}

void FrmDebug::RefreshDebugWindow()
{
    ensureControls();
    if (!shownSinceHide_) {
        shownSinceHide_ = true;
        SelectTab(tstDebug, QStringLiteral("tabLogs"));
        tstDebug_Click();
    }
    tstDebugOptions_Click();
    lsvLogs->setGeometry(shpLogs->geometry().adjusted(1, 1, -1, -1));
    chkUseSSTP->setChecked(ctx_.SSTPMonitoring);
    timDebugLogs->setInterval(250);
    chkAutoReload_Click();
    ReloadLogs();
}

void FrmDebug::tstDebug_Click()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool logs = SelectedTabKey(tstDebug) == QLatin1String("tabLogs");
    fraContainer[1]->setVisible(logs);
    fraContainer[0]->setVisible(!logs);
    QGuiApplication::restoreOverrideCursor();
}

void FrmDebug::tstDebugOptions_Click()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool hotkeys = SelectedTabKey(tstDebugOptions) == QLatin1String("tabHotkeyEx");
    fraOptionsContainer[1]->setVisible(hotkeys);
    fraOptionsContainer[0]->setVisible(!hotkeys);
    QGuiApplication::restoreOverrideCursor();
}

void FrmDebug::lsvLogs_ColumnClick(int column)
{
    if (column < 1 || column > logModel->columnCount())
        return;
    const QString clicked = QString::number(column - 1);
    const Qt::SortOrder order = clicked == lsvLogsTag_ && logModel->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    lsvLogsTag_ = clicked;
    logModel->sortBy(column - 1, order);
    for (int c = 0; c < logModel->columnCount(); ++c) {
        const QString key = c != column - 1         ? QStringLiteral("ilsNone")
            : order == Qt::DescendingOrder ? QStringLiteral("ilsDown")
                                           : QStringLiteral("ilsUp");
        logModel->setHeaderIcon(c, imlDebug[key]);
    }
}

void FrmDebug::chkUseSSTP_Click()
{
    ctx_.SSTPMonitoring = chkUseSSTP->isChecked();
}

void FrmDebug::chkAutoReload_Click()
{
    const bool on = chkAutoReload->isChecked();
    // Hidden, the window costs nothing: the timer runs only while it can be seen.
    if (on && isVisible())
        timDebugLogs->start();
    else
        timDebugLogs->stop();
    cmdUpdates->setEnabled(!on);
}

void FrmDebug::timDebugLogs_Timer()
{
    if (isVisible())
        ReloadLogs();
}

void FrmDebug::cmdUpdates_Click()
{
    ReloadLogs();
}

void FrmDebug::cmdSaveAs_Click()
{
    SaveLog(ctx_, kFalse, kFalse);
}

void FrmDebug::cmdMakeScript_Click()
{
    MakeSakuraScript(ctx_);
}

void FrmDebug::chkSendToAllServer_Click()
{
    cmdSSTPTest[0]->setEnabled(!chkSendToAllServer->isChecked());
    cmdSSTPTest[1]->setEnabled(true);
}

void FrmDebug::setSstpStatus(const QString& text)
{
    lblSSTPStatus->setText(text);
}

void FrmDebug::directSstp(bool useEventScript, int16_t power, int16_t event, bool warnOnFault)
{
    QString script;
    QString sender;
    const int16_t all = chkSendToAllServer->isChecked() ? kTrue : kFalse;
    const int16_t sent = SendDirectSSTP(ctx_, this, script, sender, all, useEventScript ? kTrue : kFalse, power, event);
    if (sent == kTrue) {
        setSstpStatus(QStringLiteral("Direct SSTP: Succeed."));
        return;
    }
    setSstpStatus(QStringLiteral("Direct SSTP: Fault."));
    if (warnOnFault)
        ctx_.platform.messages->msgBox(kDirectFaultText, MsgButtons::Ok, MsgIcon::Exclamation, kDirectFaultTitle);
}

void FrmDebug::sendOneOne(const QString& text, bool warnOnInitFault)
{
    if (InitSSTP(ctx_) != kTrue) {
        setSstpStatus(QStringLiteral("SSTP SEND/1.1: INIT Fault."));
        if (warnOnInitFault)
            ctx_.platform.messages->msgBox(kInitFaultText, MsgButtons::Ok, MsgIcon::Exclamation, kInitFaultTitle);
        return;
    }
    QString script = text;
    QString host;
    QString sender;
    QString extra;
    const bool sent = SendSSTP(ctx_, this, script, host, sender, extra) == kTrue;
    setSstpStatus((sent ? QStringLiteral("SSTP SEND/1.1: Succeed.; ") : QStringLiteral("SSTP SEND/1.1: SEND Fault.; "))
                  + TrimSpaces(GetSSTPStatus(ctx_)));
    CloseSSTP(ctx_);
}

void FrmDebug::cmdSSTPTest_Click(int index)
{
    if (index == 1)
        directSstp(false, kFalse, 0, true);
    else
        sendOneOne(QString(), true);
}

void FrmDebug::cmdEventTest_Click()
{
    const int16_t power = optSSTPPower[0]->isChecked() ? kTrue : kFalse;
    int16_t event = 6;
    for (std::size_t i = 0; i < optSSTPEvents.size(); ++i) {
        if (optSSTPEvents[i]->isChecked()) {
            event = int16_t(i);
            break;
        }
    }
    if (chkSendToAllServer->isChecked())
        directSstp(true, power, event, false);
    else
        sendOneOne(GetRandomSakuraScript(ctx_, power, event), false);
}

void FrmDebug::cmdHotkeyLoad_Click()
{
    lblHotkeyLoadStatus->setText(QString::number(InstallKeyhook(ctx_, false)));
}

void FrmDebug::cmdHotkeyUnload_Click()
{
    lblHotkeyUnloadStatus->setText(QString::number(UninstallKeyhook(ctx_, false)));
}

void FrmDebug::cmdClose_Click()
{
    if (auto* frmMain = qobject_cast<FrmMain*>(ctx_.forms.frmMain.data()))
        frmMain->mnuDebug->setChecked(false);
    hide();
}

void FrmDebug::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The activation that comes with showing the window.
    RefreshDebugWindow();
}

void FrmDebug::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    shownSinceHide_ = false;
    timDebugLogs->stop();
}

void FrmDebug::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && shownSinceHide_)
        RefreshDebugWindow();
}

void FrmDebug::Form_QueryUnload(int unloadMode, bool& cancel)
{
    // Only the program's own end may close the window; the title bar's close box hides it.
    if (unloadMode == 0) {
        cancel = true;
        cmdClose_Click();
    }
}

void FrmDebug::closeEvent(QCloseEvent* event)
{
    QueryUnloadOnClose(event, [this](int unloadMode, bool& cancel) { Form_QueryUnload(unloadMode, cancel); });
}

void FrmDebug::reject()
{
    cmdClose_Click();
}

void InitLogColumns(AppContext& ctx)
{
    auto* form = qobject_cast<FrmDebug*>(ctx.forms.frmDebug.data());
    if (!form) {
        form = new FrmDebug(ctx);
        ctx.forms.frmDebug = form;
    }
    form->InitLogColumns();
}

} // namespace nembra
