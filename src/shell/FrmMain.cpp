/*
 * Builds the properties window with its four tabs, the program's main menu and, on first request,
 * the tray icon. The value labels exist from construction, so figures can be written into them
 * while the window has never been opened; makeControls builds the frames later and moves the
 * labels into them. Layout runs once both the form is loaded and the controls exist, whichever
 * comes last, and fitFigureRows then widens everything by one shared amount, extra_. A tab is
 * identified by the key in its tab data, and tstMain_Click turns the selected key into the one
 * visible frame. Closing the window normally hides it, so its contents survive until it is opened
 * again.
 */
#include "shell/FrmMain.h"

#include "core/AppContext.h"
#include "shell/ControlName.h"
#include "core/PlatformInfo.h"
#include "core/Commands.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"
#include "platform/DesktopShell.h"
#include "shell/HistoryGraph.h"
#include "shell/ImageControl.h"
#include "shell/PopupMenu.h"
#include "shell/TrayClicks.h"
#include "shell/TrayIcon.h"
#include "shell/TabPane.h"
#include "shell/WindowHelpers.h"

#include <map>
#include <QAction>
#include <QButtonGroup>
#include <QDateTime>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>

namespace nembra {

namespace {

QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* Separator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

QMenu* Submenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    // A submenu is two objects, the QMenu and the QAction that opens it from the parent. Both
    // carry the name, so a search by object name finds it as either type.
    m->menuAction()->setObjectName(QLatin1String(name));
    return m;
}

// An item that carries a check mark, with its design-time state.
QAction* CheckItem(QMenu* menu, const char* name, const QString& caption, bool checked)
{
    QAction* a = Item(menu, name, caption);
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
}

const QString kModule = QStringLiteral("frmMain");

// The figure rows of the LongRun (1) and power (2) frames: caption, value label and its name, row.
struct FigureRow {
    // frame is an index into fraContainer and info an index into lblInfo; y is measured inside the
    // frame, not the window.
    int frame, info;
    const char* caption;
    ValueLabel* FrmMain::*value;
    const char* name;
    int y;
};
// The rows are in display order, which is why info 6 stands before 4 and 5. Rows lie 16 apart,
// except for the step from 68 to 96, which leaves room for the etched line at 87 and 88.
const FigureRow kFigureRows[] = {
    {1, 1, "現在のクロック周波数:", &FrmMain::lblCurrentClock, "lblCurrentClock", 20},
    {1, 2, "現在の電圧:", &FrmMain::lblVoltage, "lblVoltage", 36},
    {1, 3, "現在の稼働率:", &FrmMain::lblPercentage, "lblPercentage", 52},
    {1, 6, "現在の設定範囲:", &FrmMain::lblCustomSetting, "lblCustomSetting", 68},
    {1, 4, "最大のクロック周波数:", &FrmMain::lblMaxClock, "lblMaxClock", 96},
    {1, 5, "最小のクロック周波数:", &FrmMain::lblMinClock, "lblMinClock", 112},
    {2, 7, "現在の供給ソース:", &FrmMain::lblCurrentPowerSource, "lblCurrentPowerSource", 20},
    {2, 8, "電圧レベル:", &FrmMain::lblCurrentPowerStatus, "lblCurrentPowerStatus", 36},
    {2, 9, "バッテリー残量:", &FrmMain::lblBatteryRemainPercentage, "lblBatteryRemainPercentage", 52},
    {2, 10, "予測残り駆動可能時間:", &FrmMain::lblBatteryRemainTime, "lblBatteryRemainTime", 68},
};

} // namespace

// The order matters here: the value labels must exist before makeControls moves them into frames,
// and Form_Load comes last because it lays out whatever controls have been made by then. With any
// choice other than Controls::AtLoad the window stays empty until it is first shown or opened on a
// tab, while the menu and the labels are ready at once.
FrmMain::FrmMain(AppContext& ctx, QWidget* parent, Controls controls)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Nembra XP のプロパティ"));
    // The number is padded to two digits, so picture 3 is read from ":/indicator03.png".
    for (int i = 0; i < kPictureCount; ++i)
        imgIndicator[std::size_t(i)] = ImageControl::artwork(QStringLiteral(":/indicator%1.png").arg(i, 2, 10, QChar(u'0')));
    QStringList sizes;
    for (int size : {48, 64, 128})
        sizes << QStringLiteral(":/nembra-%1.png").arg(size);
    setWindowIcon(ImageControl::artwork(QStringLiteral(":/nembra.png"), sizes));
    SetDesignedFont(this);

    timMain = new QTimer(this);
    timMain->setObjectName(QStringLiteral("timMain"));

    // The default way to pop up a menu: it opens at the mouse pointer and exec returns only when
    // the menu has closed. It is a replaceable member, and this default ignores the widget
    // argument.
    popMenu = [](QMenu* menu, QWidget*) { menu->exec(QCursor::pos()); };

    makeValueLabels();
    if (controls == Controls::AtLoad)
        makeControls();
    buildMenu();

    Form_Load();
}

// May be called any number of times; the constructor, setVisible and OpenOnTab all do, and after
// the first time it returns at once.
void FrmMain::makeControls()
{
    if (controlsMade())
        return;
    buildPropertiesWindow();
    // Connected only after the window is built: adding the first tab makes it current and emits
    // currentChanged, which would run tstMain_Click before there are frames to switch.
    connect(tstMain, &QTabBar::currentChanged, this, [this](int) { tstMain_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    // During construction the form is not loaded yet, and Form_Load does the layout after it has
    // set the font. Controls made later find the font in place and are laid out here.
    if (loaded_)
        layoutControls();
}

// The figure rows are fitted first because they settle the window's width, which CenterForm needs.
void FrmMain::layoutControls()
{
    fitFigureRows();
    // Called separately because fitFigureRows leaves early when the width does not change, while
    // the tabs' height may still differ with the font.
    layoutTabStrip();
    CenterForm(this);
    SelectTab(QStringLiteral("tabGeneric"));
    // The first tab is already current after building, so selecting it emits no signal. The
    // explicit call makes sure that the other frames are hidden; running it twice gives the same
    // result.
    tstMain_Click();
}

void FrmMain::setVisible(bool visible)
{
    // Made before the window first shows, however it is shown.
    if (visible)
        makeControls();
    QWidget::setVisible(visible);
}

// The font is applied before the layout, since widths and the tab height are measured from it. The
// font change may reach fitFigureRows through changeEvent even here, which does nothing while
// there are no figure rows.
void FrmMain::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    ApplyFormFont(ctx_, this);
    loaded_ = true;
    if (controlsMade())
        layoutControls();
    scope.complete();
}

void FrmMain::fitFigureRows()
{
    // The widest figure the tick writes is the clock range of this processor ("400MHz - 4700MHz"
    // on a notebook of today): in the font really used, the window grows by what it lacks.
    if (figureRows_.empty())
        return;
    // The larger clock stands at both ends of the sample text, and 600 is the least that is
    // assumed. A maximum of 4700 is measured as "4700MHz - 4700MHz"; unknown clocks of 0 are
    // measured as "600MHz - 600MHz".
    const int clock = std::max({ctx_.CpuMaxClock, ctx_.CpuMinClock, int32_t(600)});
    const QString mhz = QString::number(clock).rightJustified(3, QLatin1Char(' ')) + QStringLiteral("MHz");
    int need = 0;
    for (const auto& [caption, value] : figureRows_)
        need = std::max(need, value->fontMetrics().horizontalAdvance(mhz + QStringLiteral(" - ") + mhz));
    // The designed width of a value: the frame's 265, less the 148 where the value starts, less 6
    // kept free at the right, which gives 111.
    constexpr int kValueWidth = 265 - 148 - 6;
    // If the text needs 130, extra is 19: the window becomes 324 wide, the frames 284 and the
    // values 130. The sum always starts from the designed widths, so a narrower font later shrinks
    // the window again instead of adding to the old growth.
    const int extra = std::max(0, need - kValueWidth);
    if (extra == extra_)
        return;
    // Stored before the geometry is set, because layoutTabStrip below reads extra_ rather than the
    // local value.
    extra_ = extra;
    setFixedSize(305 + extra, 241);
    lblInfo[0]->setGeometry(8, 8, 289 + extra, 14);
    for (QGroupBox* frame : fraContainer)
        frame->setGeometry(20, 56, 265 + extra, 137);
    // The history graph takes the width the frame gained.
    if (picHistory) {
        picHistory->resize(253 + extra, picHistory->height());
        lblHistoryRemainTime->resize(47 + extra, lblHistoryRemainTime->height());
    }
    for (const auto& [caption, value] : figureRows_)
        value->setGeometry(148, value->y(), kValueWidth + extra, value->height());
    cmdClose->move(232 + extra, 212);
    layoutTabStrip();
}

void FrmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitFigureRows();
}

// Empty while the controls have not been made, so callers need no check of their own.
QString FrmMain::selectedTabKey() const
{
    return tstMain ? tstMain->tabData(tstMain->currentIndex()).toString() : QString();
}

// An unknown key leaves the current tab as it is. When the tab does change, currentChanged runs
// tstMain_Click.
void FrmMain::SelectTab(const QString& key)
{
    if (!tstMain)
        return;
    for (int i = 0; i < tstMain->count(); ++i) {
        if (tstMain->tabData(i).toString() == key) {
            tstMain->setCurrentIndex(i);
            return;
        }
    }
}

void FrmMain::tstMain_Click()
{
    if (!tstMain)
        return;
    // Override cursors are stacked, so this call must be matched by the restore at the end; a
    // return added in between would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString key = selectedTabKey();
    // Frame 0 serves "tabGeneric" and also any key not listed below, so one frame is shown in
    // every case.
    std::size_t shown = 0;
    if (key == QLatin1String("tabLongRun"))
        shown = 1;
    else if (key == QLatin1String("tabPowerStatus"))
        shown = 2;
    else if (key == QLatin1String("tabHistory"))
        shown = 3;
    for (std::size_t i = 0; i < fraContainer.size(); ++i)
        fraContainer[i]->setVisible(i == shown);
    // The graph is filled when its tab is brought up, since historyChanged skips the work while
    // the frame is not visible.
    if (shown == 3)
        showHistory();
    QGuiApplication::restoreOverrideCursor();
}

// The controls come first: without the tab bar, SelectTab would return without selecting anything.
// tstMain_Click is called directly because choosing the tab that is already current emits no
// signal, and the history would then not be refreshed.
void FrmMain::OpenOnTab(const QString& key)
{
    makeControls();
    SelectTab(key);
    tstMain_Click();
    // Minimised from the window manager's menu or a task switcher, it comes back all the same.
    ShowNormalAndActive(this);
}

// Hides the window instead of closing it, so no close event is sent and Form_QueryUnload is not
// involved. Escape and Return arrive here too, through the click made in eventFilter.
void FrmMain::cmdClose_Click()
{
    WriteLog(ctx_, logcat::Application, logev::Text, kModule, QStringLiteral("cmdClose_Click"));
    hide();
}

void FrmMain::Form_QueryUnload(int unloadMode, bool& cancel)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    WriteLog(ctx_, logcat::Application, logev::Text, kModule, QStringLiteral("QueryUnload"),
             QStringLiteral(", UnloadMode; ") + QString::number(unloadMode));
    // Mode 0 refuses the close and hides the window, keeping the controls and the selected tab.
    // Any other mode leaves cancel as the caller set it and ends the program through ExitCommand.
    if (unloadMode == 0) {
        cancel = true;
        hide();
    } else {
        ExitCommand(ctx_);
    }
    scope.complete();
}

void FrmMain::showEvent(QShowEvent* event)
{
    // Not a window of the task list.
    SkipTaskbar(ctx_, this);
    // Keyboard preview: the form sees the keys whichever of its controls has the focus. Only while
    // it shows, so the program's every tick does not pass through the filter.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void FrmMain::hideEvent(QHideEvent* event)
{
    // The counterpart of the installation in showEvent. Installing the same filter twice does not
    // make it run twice, so one removal is enough.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // The decision is passed as a callback: Form_QueryUnload receives the mode and reports a
    // refusal through cancel.
    QueryUnloadOnClose(event, [this](int unloadMode, bool& cancel) { Form_QueryUnload(unloadMode, cancel); });
}

void FrmMain::Form_KeyUp(int keyCode, Qt::KeyboardModifiers shift)
{
    if (keyCode != Qt::Key_Tab || !shift.testFlag(Qt::ControlModifier) || !tstMain)
        return;
    const int count = tstMain->count();
    // n is the current position counted from 1. With four tabs, the last has n = 4 and goes on to
    // index 0; with Shift, the first has n = 1 and goes back to index 3, and the third has n = 3
    // and goes to index 1. setCurrentIndex then switches the frame through currentChanged.
    const int n = tstMain->currentIndex() + 1;
    if (shift.testFlag(Qt::ShiftModifier))
        tstMain->setCurrentIndex(n == 1 ? count - 1 : n - 2);
    else
        tstMain->setCurrentIndex(n == count ? 0 : n);
}

// As an application filter this sees the events of every object in the GUI thread, so the cheap
// test of the event type comes first and everything that is not a key is passed on.
bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Objects that are not widgets, such as the native window object, are passed on, and so are
    // widgets of other windows. A popup menu is a window of its own even when this form is its
    // parent, so its Escape and Return keys are not taken here.
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // cmdClose is both the default and the cancel button.
    if (type == QEvent::KeyPress
        && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && key->modifiers() == Qt::NoModifier) {
        // The key is consumed, so a focused control does not act on it as well: Return on one of
        // the hour buttons closes the window and does not press that button.
        cmdClose->click();
        return true;
    }
    // Shift+Tab arrives as Backtab.
    if (type == QEvent::KeyRelease && !key->isAutoRepeat()
        && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && key->modifiers().testFlag(Qt::ControlModifier)) {
        // Both key codes are handed on as Tab; the Shift flag in the modifiers still tells the
        // direction.
        Form_KeyUp(Qt::Key_Tab, key->modifiers());
        // Taken here, so it is not seen again on its way up to the parents.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMain::makeValueLabels()
{
    // The tick writes these whether the window was ever opened or not; until their frames exist
    // they wait hidden, holding their figures.
    for (const FigureRow& r : kFigureRows) {
        // The table's member pointer selects which label of the form is set. The form is the
        // parent for now, so the labels are destroyed with it even if the frames are never built.
        this->*r.value = new ValueLabel(QLatin1String(r.name), QStringLiteral("*"), this);
        (this->*r.value)->hide();
    }
}

// Builds at the designed size; growth for a wide font is added later by fitFigureRows. It expects
// the labels of makeValueLabels and must run only once, which makeControls ensures.
void FrmMain::buildPropertiesWindow()
{
    setFixedSize(305, 241);
    lblInfo[0] = NamedLabel(this, ControlName("lblInfo", 0), QStringLiteral("現在のコンピュータの状況を表示します。"));
    lblInfo[0]->setGeometry(8, 8, 289, 14);
    tstMain = new QTabBar(this);
    tstMain->setObjectName(QStringLiteral("tstMain"));
    tstMain->setDrawBase(false);
    tstMain->setExpanding(false);
    const std::pair<const char*, const char*> tabs[] = {
        {"全般", "tabGeneric"}, {"CPUの情報", "tabLongRun"}, {"電源の状態", "tabPowerStatus"}, {"履歴", "tabHistory"}};
    for (const auto& [caption, key] : tabs) {
        const int at = tstMain->addTab(QString::fromUtf8(caption));
        // The key, not the position or the caption, is what SelectTab and tstMain_Click compare.
        tstMain->setTabData(at, QString::fromLatin1(key));
    }
    const char* frames[] = {"コンピュータの情報", "LongRunに関する情報", "電源状態に関する情報", "電源とクロックの履歴"};
    // The frames follow the order of the tabs above, and tstMain_Click relies on these indexes.
    for (int i = 0; i < 4; ++i) {
        fraContainer[std::size_t(i)] = new QGroupBox(QString::fromUtf8(frames[i]), this);
        fraContainer[std::size_t(i)]->setObjectName(ControlName("fraContainer", i));
    }
    cmdClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(232, 212, 65, 21);
    cmdClose->setDefault(true);

    constexpr int kValueWidth = 265 - 148 - 6;
    for (const FigureRow& r : kFigureRows) {
        QGroupBox* frame = fraContainer[std::size_t(r.frame)];
        QLabel* caption = NamedLabel(frame, ControlName("lblInfo", r.info), QString::fromUtf8(r.caption));
        lblInfo[std::size_t(r.info)] = caption;
        ValueLabel* value = this->*r.value;
        // setParent hides a widget, and the label was hidden before anyway, so it has to be shown
        // again. It then appears whenever its frame does, with the text it was given in the
        // meantime.
        value->setParent(frame);
        value->show();
        caption->setGeometry(16, r.y, 125, 14);
        // Designed 101 wide for a narrow font; up to the frame's inner edge so "300MHz - 600MHz" fits
        // in the wider fonts a Linux desktop substitutes.
        value->setGeometry(148, r.y, kValueWidth, 14);
        // A row is listed here only once its label is in its frame; until then the list is empty
        // and fitFigureRows has nothing to fit.
        figureRows_.push_back({caption, value});
    }
    // An etched line between the current figures and the limits.
    const QPalette::ColorRole lineColours[] = {QPalette::Dark, QPalette::Light};
    // The light line lies one pixel below and to the right of the dark one, which gives the
    // engraved look.
    const QRect lines[] = {QRect(11, 87, 240, 1), QRect(12, 88, 240, 1)};
    for (int i = 0; i < 2; ++i) {
        QWidget* line = new QWidget(fraContainer[1]);
        line->setObjectName(ControlName("linBorder", i));
        line->setGeometry(lines[i]);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        // A plain QWidget with autoFillBackground is filled with its Window colour, so that role
        // takes the dark or light shade of the current palette.
        pal.setColor(QPalette::Window, pal.color(lineColours[i]));
        line->setPalette(pal);
        linBorder[std::size_t(i)] = line;
    }

    buildHistoryTab();

    tabPane_ = new TabPane(tstMain, this);
    // The stacking order is set on purpose: the pane goes to the bottom, the frames above it, and
    // the tab bar to the top, where the tabs can overlap the pane's upper edge.
    tabPane_->lower();
    for (int i = 0; i < 4; ++i) {
        fraContainer[std::size_t(i)]->setGeometry(20, 56, 265, 137);
        fraContainer[std::size_t(i)]->raise();
    }
    tstMain->raise();
    // Has to wait until tabPane_ exists, since it places the pane along with the tabs.
    layoutTabStrip();
}

void FrmMain::buildHistoryTab()
{
    QGroupBox* frame = fraContainer[3];
    // A button group is exclusive by default, so checking one button releases the others.
    auto* hours = new QButtonGroup(frame);
    const int choices[] = {1, 8, 48};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QStringLiteral("%1時間").arg(choices[i]), frame);
        b->setObjectName(ControlName("cmdHistoryHours", i));
        b->setCheckable(true);
        // The buttons can be reached with the Tab key, but a mouse click does not move the focus
        // to them.
        b->setFocusPolicy(Qt::TabFocus);
        // The buttons start at 8, 57 and 106 and are 48 wide, so the last ends at 154, just before
        // the caption at 156.
        b->setGeometry(8 + i * 49, 16, 48, 18);
        // The number of hours is the button's id and arrives as the argument of idClicked below.
        hours->addButton(b, choices[i]);
        cmdHistoryHours[std::size_t(i)] = b;
    }
    // The middle button stands for 8 hours and must agree with setHours(8) below: checking a
    // button from code does not emit idClicked, so the graph would not follow.
    cmdHistoryHours[1]->setChecked(true);
    QLabel* caption = NamedLabel(frame, QStringLiteral("lblHistoryRemain"), QStringLiteral("予測残り:"));
    caption->setGeometry(156, 18, 56, 14);
    lblHistoryRemainTime = new ValueLabel(QStringLiteral("lblHistoryRemainTime"), QStringLiteral("不明"), frame);
    lblHistoryRemainTime->setGeometry(212, 18, 47, 14);
    picHistory = new HistoryGraph(frame);
    picHistory->setGeometry(6, 38, 253, 93);
    picHistory->setHours(8);
    connect(hours, &QButtonGroup::idClicked, this, [this](int h) {
        picHistory->setHours(h);
        showHistory();
    });
}

// A negative ownLife means that the battery gives no figure. The value is kept even when the tab
// is not visible, so the next showHistory uses the latest one.
void FrmMain::historyChanged(int32_t ownLife)
{
    ownLife_ = ownLife;
    if (fraContainer[3] && fraContainer[3]->isVisible())
        showHistory();
}

// Needs the controls, as it writes to picHistory without a check; its callers run only once the
// history tab has been built.
void FrmMain::showHistory()
{
    // Without a clock the time is taken as 0, and without a history the graph gets a null pointer
    // for its samples.
    const int64_t now = ctx_.platform.clock ? ctx_.platform.clock->localNow().toSecsSinceEpoch() : 0;
    const History* history = ctx_.history.get();
    picHistory->setSamples(history ? &history->samples() : nullptr, now);
    // The battery's own figure where it gives one; else the fall of the charge in the last quarter hour.
    std::optional<int64_t> left;
    // Zero counts as a figure of the battery's own; only a negative value leads to the estimate.
    if (ownLife_ >= 0)
        left = ownLife_;
    else if (history)
        left = EstimateRemainingSeconds(history->samples(), now);
    // Seconds become whole minutes, rounded down: 5459 from the battery is shown as "90分", the
    // same value from the estimate as "約90分", and anything under 60 as "0分". If neither source has
    // a figure the text is "不明".
    if (left)
        lblHistoryRemainTime->setText((ownLife_ >= 0 ? QString() : QStringLiteral("約")) + QString::number(*left / 60) + QStringLiteral("分"));
    else
        lblHistoryRemainTime->setText(QStringLiteral("不明"));
}

void FrmMain::layoutTabStrip()
{
    // The tab strip covers (8, 28) to (297, 205): the tabs on top, the body below them. The tabs'
    // height follows the font.
    const int tabHeight = tstMain->sizeHint().height();
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, tstMain);
    tstMain->setGeometry(8, 28, 289 + extra_, tabHeight);
    // The pane starts where the tabs end, raised by the style's overlap, and its height makes up
    // for both. With tabs 22 high and an overlap of 2 it starts at 48 and is 157 high, so its
    // bottom stays at 205 whatever the font.
    tabPane_->setGeometry(8, 28 + tabHeight - overlap, 289 + extra_, 177 - tabHeight + overlap);
}

// Runs in the constructor whether or not the window's controls are made, as the menu is used
// without the window. The check marks set here are starting values; PrepareMenuItems is called on
// the form before the tray's host shows the menu.
void FrmMain::buildMenu()
{
    mnuMain = new QMenu(QStringLiteral("メインメニュー(&M)"), this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuProperty = Item(mnuMain, "mnuProperty", QStringLiteral("プロパティ(&R)"));
    mnuIndicator = CheckItem(mnuMain, "mnuIndicator", QStringLiteral("インジケータ(&I)"), true);
    mnuMainSep0 = Separator(mnuMain, "mnuMainSep0");

    mnuOption = Submenu(mnuMain, "mnuOption", QStringLiteral("オプション(&O)"));
    mnuOptions = Item(mnuOption, "mnuOptions", QStringLiteral("オプションの設定(&O)..."));
    mnuDebug = CheckItem(mnuOption, "mnuDebug", QStringLiteral("デバッグ ウィンドウ(&D)"), true);
    mnuOptionSep0 = Separator(mnuOption, "mnuOptionSep0");
    mnuShowTrayIcon = CheckItem(mnuOption, "mnuShowTrayIcon", QStringLiteral("タスクトレイ アイコンを表示する(&T)"), true);
    mnuOptionSep1 = Separator(mnuOption, "mnuOptionSep1");
    mnuShowTopMost = CheckItem(mnuOption, "mnuShowTopMost", QStringLiteral("インジケータを常に手前に表示する(&I)"), true);
    mnuShowLongRunInfo = CheckItem(mnuOption, "mnuShowLongRunInfo", QStringLiteral("インジケータにLongRun情報を表示する(&L)"), true);
    mnuIndicatorPos = Submenu(mnuOption, "mnuIndicatorPos", QStringLiteral("インジケータの位置(&P)"));
    const char* corners[] = {"左上(&0)", "右上(&1)", "左下(&2)", "右下(&3)"};
    for (int i = 0; i < 4; ++i) {
        mnuIndicatorPosList[std::size_t(i)] = CheckItem(mnuIndicatorPos, "", QString::fromUtf8(corners[i]), false);
        // Members of a numbered list take their name from ControlName with their index, so the
        // empty name given to CheckItem is replaced here.
        mnuIndicatorPosList[std::size_t(i)]->setObjectName(ControlName("mnuIndicatorPosList", i));
    }
    mnuUseLayeredWindow = CheckItem(mnuOption, "mnuUseLayeredWindow", QStringLiteral("インジケータを半透明で表示する(&Y)"), true);
    mnuOptionSep2 = Separator(mnuOption, "mnuOptionSep2");
    mnuUseSSTP = CheckItem(mnuOption, "mnuUseSSTP", QStringLiteral("SSTPを使用する(&S)"), false);
    mnuSSTPProtocol = Submenu(mnuOption, "mnuSSTPProtocol", QStringLiteral("優先するプロトコル(&R)"));
    const char* protocols[] = {"Direct SSTP(&D)", "SEND/1.1(&1)"};
    for (int i = 0; i < 2; ++i) {
        mnuSSTPProtocolList[std::size_t(i)] = CheckItem(mnuSSTPProtocol, "", QString::fromUtf8(protocols[i]), false);
        mnuSSTPProtocolList[std::size_t(i)]->setObjectName(ControlName("mnuSSTPProtocolList", i));
    }
    mnuSSTPProtocolSep0 = Separator(mnuSSTPProtocol, "mnuSSTPProtocolSep0");
    mnuSendToAllServer = CheckItem(mnuSSTPProtocol, "mnuSendToAllServer", QStringLiteral("すべてのサーバーに送信する(&C)"), false);
    mnuOptionSep3 = Separator(mnuOption, "mnuOptionSep3");
    mnuUseHotkey = CheckItem(mnuOption, "mnuUseHotkey", QStringLiteral("Hotkeyを使用する(&K)"), true);

    mnuPowerManagement = Submenu(mnuMain, "mnuPowerManagement", QStringLiteral("省電力の制御(&P)"));
    mnuStandby = Item(mnuPowerManagement, "mnuStandby", QStringLiteral("スタンバイ(&S)"));
    mnuHibernate = Item(mnuPowerManagement, "mnuHibernate", QStringLiteral("休止状態(&H)"));

    mnuLongRun = Submenu(mnuMain, "mnuLongRun", QStringLiteral("LongRunの制御(&L)"));
    mnuProfileOptions = Item(mnuLongRun, "mnuProfileOptions", QStringLiteral("PowerProfileの設定(&L)..."));
    mnuLongRunSep0 = Separator(mnuLongRun, "mnuLongRunSep0");
    mnuLongRunPerformance = CheckItem(mnuLongRun, "mnuLongRunPerformance", QStringLiteral("ハイ パワー設定(&P)"), false);
    mnuLongRunEconomy = CheckItem(mnuLongRun, "mnuLongRunEconomy", QStringLiteral("エコノミー設定(&E)"), false);
    mnuLongRunSep1 = Separator(mnuLongRun, "mnuLongRunSep1");
    mnuLongRunMax = CheckItem(mnuLongRun, "mnuLongRunMax", QStringLiteral("最高パフォーマンス固定(&M)"), false);
    mnuLongRunMin = CheckItem(mnuLongRun, "mnuLongRunMin", QStringLiteral("最低パフォーマンス固定(&N)"), false);
    mnuLongRunSep2 = Separator(mnuLongRun, "mnuLongRunSep2");
    QAction* placeholder = CheckItem(mnuLongRun, "", QStringLiteral("(dummy)"), false);
    placeholder->setObjectName(ControlName("mnuProfileList", 0));
    // The profile list starts with this one entry at index 0, so it is not empty after
    // construction.
    mnuProfileList.push_back(placeholder);

    mnuMainSep1 = Separator(mnuMain, "mnuMainSep1");
    mnuVersionInfo = Item(mnuMain, "mnuVersionInfo", QStringLiteral("バージョン情報(&A)..."));
    mnuMainSep2 = Separator(mnuMain, "mnuMainSep2");
    mnuExit = Item(mnuMain, "mnuExit", QStringLiteral("終了(&X)"));
}

// The icon is created on the first call, together with trayClicks_, and later calls return the
// same object. It is not made visible here.
QSystemTrayIcon* FrmMain::trayIcon()
{
    if (!trayIcon_) {
        trayIcon_ = new QSystemTrayIcon(this);
        trayIcon_->setObjectName(QStringLiteral("trayIcon"));
        // The double-click interval of the desktop is given to TrayClicks, which stands between
        // the icon's activated signal and trayMessage.
        trayClicks_ = new TrayClicks(QApplication::doubleClickInterval(), this);
        // Queued as well: the click is over and the tray's handler has returned before anything runs.
        connect(trayIcon_, &QSystemTrayIcon::activated, trayClicks_, &TrayClicks::activated, Qt::QueuedConnection);
        connect(trayClicks_, &TrayClicks::message, this, &FrmMain::trayMessage);
        // A host that draws the item's menu itself (StatusNotifierItem) shows the program's menu;
        // an XEmbed tray reports the right click, and the menu pops up with its default item.
        if (ctx_.platform.desktop && ctx_.platform.desktop->trayDrawsMenus()) {
            // Prepared once before the menu is handed over, so the host does not receive the
            // starting check marks and the "(dummy)" entry, and then again each time the menu is
            // about to show.
            PrepareMenuItems(ctx_, *this);
            connect(mnuMain, &QMenu::aboutToShow, this, [this] { PrepareMenuItems(ctx_, *this); });
            trayIcon_->setContextMenu(mnuMain);
        }
    }
    return trayIcon_;
}

TrayClicks* FrmMain::trayClicks()
{
    // Called for its effect: trayClicks_ is created along with the icon, so asking for either one
    // first works.
    trayIcon();
    return trayClicks_;
}

} // namespace nembra
