/*
 * Builds the tabbed options dialog, fills it from the settings, profiles and hotkeys in ctx_, and
 * writes the choices back. Most values stay in the controls until cmdOK_Click calls UpdateEnv,
 * which stores them directly or runs the main window's menu commands. The translucency controls
 * and the hotkey editor write to ctx_ at once, without waiting for OK. While a hotkey is edited,
 * SetHotkeyEditMode locks the tabs and the main buttons; the disabled tab bar is also how other
 * methods recognise that state.
 */
#include "dialogs/FrmOption.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "diag/StringFunctions.h"
#include "dialogs/LinkField.h"
#include "dialogs/OpenURL.h"
#include "error/ProgramError.h"
#include "notify/NotifyStore.h"
#include "platform/DesktopServices.h"
#include "platform/DesktopShell.h"
#include "profiles/FrmProfile.h"
#include "shell/ChildForms.h"
#include "shell/ControlName.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"
#include "shell/Placement.h"
#include "shell/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

#ifndef NEMBRA_MASCOT_SITE
// The text and target of the link on the SSTP page; a build may define its own.
#define NEMBRA_MASCOT_SITE "http://nanika.example.org/"
#endif

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmOption");

// Caption and key of each page. The order must match the list of pages in buildControls, because
// tstOptions_Click turns a position found here into an index into fraContainer.
const char* const kTabs[][2] = {
    {"全般", "tabGeneral"}, {"インジケータ", "tabIndicator"}, {"PowerProfile", "tabProfile"},
    {"SSTP", "tabSSTP"},    {"Hotkey", "tabHotkey"},       {"通知", "tabNotify"},
};
// The critical action's list, in the order shown, with the value each entry stores.
const std::pair<const char*, int16_t> kCriticalActions[] = {
    {"休止状態", criticalaction::Hibernate},
    {"スタンバイ", criticalaction::Standby},
    {"電源を切る", criticalaction::PowerOff},
    {"何もしない", criticalaction::Nothing},
};
// The position in this list is the index of the slot in ctx_.Hotkeys, so the order is tied to the
// stored hotkeys.
const char* const kKeys[] = {"[Fn]+[F4]", "(P1)", "(P2)", "(P3)"};
// The position is stored as KeyMode, and cmbAction_Click relies on entry 0 being the one that runs
// a program. Reordering would change the meaning of stored hotkeys.
const char* const kActions[] = {"プログラムの実行", "スタンバイ", "休止状態"};
// The position is stored as AppMode, so new entries belong at the end.
const char* const kWindowModes[] = {"非表示", "通常",   "最小化",         "最大化",         "非アクティブ",
                                    "表示",   "最小化, 非アクティブ", "現状優先", "元の状態に戻す", "Windowsの規定値"};

// Gives the widget back in its own type, so that it can be created, named and assigned in one
// expression.
template <typename W>
W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QCheckBox(QString::fromUtf8(caption), parent), QLatin1String(name));
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QPushButton(QString::fromUtf8(caption), parent), QLatin1String(name));
}

// With a buddy, the letter after "&" in the caption moves the focus to that control. The buddy
// therefore has to be created before its label.
QLabel* Label(QWidget* parent, const QString& name, const char* caption, QWidget* buddy = nullptr)
{
    auto* l = Named(new QLabel(QString::fromUtf8(caption), parent), name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Input fields show the window colour while they take input and the button face while locked.
void SetFieldBackground(QWidget* field, bool editable)
{
    // Changes just the Base colour of the field's palette. The new colour is taken from the
    // application's palette, since the field's own Base may already hold the locked colour.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
    field->setPalette(p);
}

void Enable(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

} // namespace

// The signals are connected in buildControls, before Form_Load sets any value. Setting a control
// in FormInit can therefore run its handler, which is why some settings there are made with
// signals blocked.
FrmOption::FrmOption(AppContext& ctx, FrmMain& frmMain, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags),
      ctx_(ctx), frmMain_(frmMain)
{
    NameFixedDialog(this, QStringLiteral("frmOption"), QStringLiteral("Nembra XP のオプション"));
    SetDesignedFont(this);
    buildControls();
    Form_Load();
}

void FrmOption::buildControls()
{
    auto* root = new QVBoxLayout(this);
    // Keeps the dialog at the size its contents ask for, so it cannot be resized by hand.
    root->setSizeConstraint(QLayout::SetFixedSize);
    lblInfo[0] = Label(this, ControlName("lblInfo", 0), "設定を変更して[OK]を押してください。");
    root->addWidget(lblInfo[0]);

    tabs_ = Named(new QTabWidget(this), QStringLiteral("tstOptionsPane"));
    tstOptions = tabs_->tabBar();
    tstOptions->setObjectName(QStringLiteral("tstOptions"));
    // Every tab in sight, as the five were: the dialog grows to the row instead of scrolling it.
    tabs_->setUsesScrollButtons(false);
    // Same order as kTabs. The pages are made without a parent; addTab places them in the tab
    // widget, which then owns them.
    fraContainer = {buildGeneralTab(), buildIndicatorTab(), buildProfileTab(), buildSSTPTab(), buildHotkeyTab(), buildNotifyTab()};
    for (int i = 0; i < int(fraContainer.size()); ++i) {
        fraContainer[std::size_t(i)]->setObjectName(ControlName("fraContainer", i));
        fraContainer[std::size_t(i)]->setFrameShape(QFrame::NoFrame);
        const int at = tabs_->addTab(fraContainer[std::size_t(i)], QString::fromUtf8(kTabs[i][0]));
        // The key is kept as tab data, so selecting a page does not depend on its caption.
        tstOptions->setTabData(at, QString::fromLatin1(kTabs[i][1]));
    }
    // Ctrl+Tab goes to the tab widget; while a hotkey is edited the tabs stay where they are.
    tabs_->installEventFilter(this);
    root->addWidget(tabs_);

    cmdOK = Button(this, "cmdOK", "OK");
    cmdCancel = Button(this, "cmdCancel", "キャンセル");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    root->addLayout(bottom);
    // This reaches the two hotkey buttons as well, so the hotkey page has to be built by now.
    SetDefaultAndCancel(cmdOK, cmdCancel);

    // Connected after the pages are in: adding the first tab already emits currentChanged, at a
    // moment when that tab has no key yet.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { tstOptions_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &FrmOption::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmOption::cmdCancel_Click);
}

QFrame* FrmOption::buildGeneralTab()
{
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    chkShowTrayIcon = Check(frame, "chkShowTrayIcon", "タスク トレイにアイコンを表示する(&T)");
    chkDebugInterface = Check(frame, "chkDebugInterface", "開発用インタフェースを有効化する(&D)");
    layout->addWidget(chkShowTrayIcon);
    layout->addWidget(chkDebugInterface);
    layout->addStretch(1);
    return frame;
}

QFrame* FrmOption::buildIndicatorTab()
{
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    chkShowTopMost = Check(frame, "chkShowTopMost", "常に手前に表示する(&T)");
    chkShowLongRunInfo = Check(frame, "chkShowLongRunInfo", "LongRun情報を表示する(&L)");
    layout->addWidget(chkShowTopMost);
    layout->addWidget(chkShowLongRunInfo);

    frmIndicatorPos = Named(new QGroupBox(QStringLiteral("インジケータの位置"), frame), QStringLiteral("frmIndicatorPos"));
    auto* corners = new QGridLayout(frmIndicatorPos);
    // The index of a button is the value stored as EnvSettings::Position; index 1 sits in row 0,
    // column 1, the upper right.
    const char* captions[] = {"左上(&0)", "右上(&1)", "左下(&2)", "右下(&3)"};
    for (int i = 0; i < 4; ++i) {
        optIndicatorPos[std::size_t(i)] = Named(new QRadioButton(QString::fromUtf8(captions[i]), frmIndicatorPos),
                                                ControlName("optIndicatorPos", i));
        corners->addWidget(optIndicatorPos[std::size_t(i)], i / 2, i % 2);
    }
    layout->addWidget(frmIndicatorPos);

    chkUseLayeredWindow = Check(frame, "chkUseLayeredWindow", "インジケータを半透明で表示する(&Y)");
    layout->addWidget(chkUseLayeredWindow);
    sldLayerAlpha = Named(new QSlider(Qt::Horizontal, frame), QStringLiteral("sldLayerAlpha"));
    sldLayerAlpha->setRange(0, 100);
    sldLayerAlpha->setTickPosition(QSlider::TicksBelow);
    sldLayerAlpha->setTickInterval(10);
    sldLayerAlpha->setPageStep(5);
    sldLayerAlpha->setSingleStep(1);
    sldLayerAlpha->setMinimumWidth(180);
    lblIndicatorInfo = Label(frame, QStringLiteral("lblIndicatorInfo"), "透明度(&A):", sldLayerAlpha);
    auto* alpha = new QHBoxLayout;
    // Indented under its check box, as the level belongs to it.
    alpha->addSpacing(20);
    alpha->addWidget(lblIndicatorInfo);
    alpha->addWidget(sldLayerAlpha, 1);
    layout->addLayout(alpha);
    layout->addStretch(1);

    // clicked comes from the user and not from setChecked, so FormInit can tick the box without
    // running the menu command and then calls the handler itself when the level is ready.
    connect(chkUseLayeredWindow, &QCheckBox::clicked, this, [this] { chkUseLayeredWindow_Click(); });
    // Unlike clicked, valueChanged also fires for setValue, so FormInit blocks it while loading
    // the level.
    connect(sldLayerAlpha, &QSlider::valueChanged, this, [this] { sldLayerAlpha_Scroll(); });
    return frame;
}

QFrame* FrmOption::buildProfileTab()
{
    auto* frame = new QFrame;
    auto* layout = new QGridLayout(frame);
    lblInfo[6] = Label(frame, ControlName("lblInfo", 6), "");
    lblInfo[6]->setWordWrap(true);
    // Room for the longer of the two messages, so the page does not change its size.
    lblInfo[6]->setMinimumHeight(2 * lblInfo[6]->fontMetrics().lineSpacing());
    lblInfo[6]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cmbProfileAC = Named(new QComboBox(frame), QStringLiteral("cmbProfileAC"));
    cmbProfileDC = Named(new QComboBox(frame), QStringLiteral("cmbProfileDC"));
    // Both lists are still empty here. FormInit adds the presets and profiles later and the width
    // grows with the longest name, starting from room for 16 characters.
    for (QComboBox* list : {cmbProfileAC, cmbProfileDC}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        list->setMinimumContentsLength(16);
    }
    lblInfo[7] = Label(frame, ControlName("lblInfo", 7), "AC稼働時(&A):", cmbProfileAC);
    lblInfo[8] = Label(frame, ControlName("lblInfo", 8), "DC稼働時(&D):", cmbProfileDC);
    layout->addWidget(lblInfo[6], 0, 0, 1, 2);
    layout->addWidget(lblInfo[7], 1, 0);
    layout->addWidget(cmbProfileAC, 1, 1);
    layout->addWidget(lblInfo[8], 2, 0);
    layout->addWidget(cmbProfileDC, 2, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
    return frame;
}

QFrame* FrmOption::buildSSTPTab()
{
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    chkUseSSTP = Check(frame, "chkUseSSTP", "SSTPを使用する(&S)");
    layout->addWidget(chkUseSSTP);

    fraSSTPOptions = Named(new QGroupBox(QStringLiteral("SSTPのオプション"), frame), QStringLiteral("fraSSTPOptions"));
    auto* options = new QVBoxLayout(fraSSTPOptions);
    fraSSTPProtocol = Named(new QGroupBox(QStringLiteral("優先するプロトコル"), fraSSTPOptions), QStringLiteral("fraSSTPProtocol"));
    auto* protocol = new QVBoxLayout(fraSSTPProtocol);
    // Index 1 is Direct SSTP and index 0 is SEND/1.1, matching TryDirectSSTP as true and false,
    // though they are shown in the opposite order. Both have the same parent, so choosing one
    // clears the other even with the check box between them.
    optSSTPSwitch[1] = Named(new QRadioButton(QStringLiteral("Direct SSTP(&D): phase \"inverse\" 30.00以降"), fraSSTPProtocol),
                             ControlName("optSSTPSwitch", 1));
    chkSendToAllServer = Check(fraSSTPProtocol, "chkSendToAllServer", "すべてのサーバーに送信する(&A)");
    optSSTPSwitch[0] = Named(new QRadioButton(QStringLiteral("SEND/1.1(&1): 過去のphaseへの互換性重視"), fraSSTPProtocol),
                             ControlName("optSSTPSwitch", 0));
    protocol->addWidget(optSSTPSwitch[1]);
    // Sending to every server is a choice of Direct SSTP, so it sits under it.
    auto* all = new QHBoxLayout;
    all->addSpacing(20);
    all->addWidget(chkSendToAllServer);
    protocol->addLayout(all);
    protocol->addWidget(optSSTPSwitch[0]);
    options->addWidget(fraSSTPProtocol);
    layout->addWidget(fraSSTPOptions);
    layout->addStretch(1);

    txtURL = Named(new LinkField(frame), QStringLiteral("txtURL"));
    txtURL->setText(QStringLiteral(NEMBRA_MASCOT_SITE));
    txtURL->setToolTip(QStringLiteral("左クリックするとこのアドレスを開きます。右クリックで追加の処理が可能です。"));
    QFont link(QStringLiteral("ＭＳ Ｐゴシック"));
    link.setPointSizeF(9);
    link.setUnderline(true);
    txtURL->setFont(link);
    // The button face as background makes the field look like part of the page, with dark blue
    // text as a link.
    QPalette p = txtURL->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    p.setColor(QPalette::Text, QColor(0, 0, 128));
    txtURL->setPalette(p);
    txtURL->open = [this](const QString& text) { OpenURL(ctx_, text); };
    txtURL->copy = [this](const QString& text) {
        // Without desktop services, copying does nothing.
        if (ctx_.platform.desktopServices)
            ctx_.platform.desktopServices->setClipboardText(text);
    };
    lblSSTPInfo = Label(frame, QStringLiteral("lblSSTPInfo"), "「何か。(仮)」公式サイト(&U): ", txtURL);
    lblSSTPInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* site = new QHBoxLayout;
    site->addStretch(1);
    site->addWidget(lblSSTPInfo);
    site->addWidget(txtURL);
    layout->addLayout(site);

    // toggled also fires when FormInit changes the box by setChecked, but not when the box already
    // has that state.
    connect(chkUseSSTP, &QCheckBox::toggled, this, [this] { chkUseSSTP_Click(); });
    for (int i = 0; i < 2; ++i) {
        // A change of protocol toggles both buttons, one off and one on. Acting on the one
        // switched on runs the handler once, with the index of the new choice.
        connect(optSSTPSwitch[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optSSTPSwitch_Click(i);
        });
    }
    return frame;
}

QFrame* FrmOption::buildHotkeyTab()
{
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    chkUseHotkey = Check(frame, "chkUseHotkey", "Hotkeyを使用する(&K)");
    layout->addWidget(chkUseHotkey);

    fraKeys = Named(new QGroupBox(QStringLiteral("キー個別の設定"), frame), QStringLiteral("fraKeys"));
    auto* grid = new QGridLayout(fraKeys);
    cmbKeys = Named(new QComboBox(fraKeys), QStringLiteral("cmbKeys"));
    cmdHotkeyEdit = Button(fraKeys, "cmdHotkeyEdit", "編集(&E)");
    cmbAction = Named(new QComboBox(fraKeys), QStringLiteral("cmbAction"));
    txtKeyModeFile = Named(new QLineEdit(fraKeys), QStringLiteral("txtKeyModeFile"));
    txtKeyModeFile->setMinimumWidth(200);
    cmdKeyModeFile = Button(fraKeys, "cmdKeyModeFile", "...");
    cmdKeyModeFile->setToolTip(QStringLiteral("実行するプログラムを選択します。"));
    // As narrow as its caption, as a browse button is.
    cmdKeyModeFile->setFixedWidth(cmdKeyModeFile->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    txtKeyModeOptions = Named(new QLineEdit(fraKeys), QStringLiteral("txtKeyModeOptions"));
    cmbWindowMode = Named(new QComboBox(fraKeys), QStringLiteral("cmbWindowMode"));
    // Buddies and captions run in parallel, and their index is the grid row. SetHotkeyEditMode and
    // cmbAction_Click rely on the numbering: label 0 belongs to the key, 1 to the action, and 2 to
    // 4 to the fields that matter when a program is run.
    QWidget* const buddies[] = {cmbKeys, cmbAction, txtKeyModeFile, txtKeyModeOptions, cmbWindowMode};
    const char* captions[] = {"キー(&H):", "動作(&A):", "ファイル(&F):", "オプション(&O):", "ウィンドウ(&W):"};
    for (int i = 0; i < 5; ++i) {
        lblHotkeyInfo[std::size_t(i)] = Label(fraKeys, ControlName("lblHotkeyInfo", i), captions[i], buddies[i]);
        grid->addWidget(lblHotkeyInfo[std::size_t(i)], i, 0);
    }
    auto* key = new QHBoxLayout;
    key->addWidget(cmbKeys, 1);
    key->addWidget(cmdHotkeyEdit);
    grid->addLayout(key, 0, 1);
    grid->addWidget(cmbAction, 1, 1);
    auto* file = new QHBoxLayout;
    file->addWidget(txtKeyModeFile, 1);
    file->addWidget(cmdKeyModeFile);
    grid->addLayout(file, 2, 1);
    grid->addWidget(txtKeyModeOptions, 3, 1);
    grid->addWidget(cmbWindowMode, 4, 1);
    cmdHotkeyUpdate = Button(fraKeys, "cmdHotkeyUpdate", "更新(&U)");
    cmdHotkeyCancel = Button(fraKeys, "cmdHotkeyCancel", "中止(&A)");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdHotkeyUpdate);
    buttons->addWidget(cmdHotkeyCancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(fraKeys);
    layout->addStretch(1);

    connect(chkUseHotkey, &QCheckBox::toggled, this, [this] { chkUseHotkey_Click(); });
    // activated reports choices made by the user, not setCurrentIndex, so FormInit calls
    // ShowHotkeyEntry itself after selecting the first key.
    connect(cmbKeys, &QComboBox::activated, this, [this] { ShowHotkeyEntry(); });
    connect(cmbAction, &QComboBox::activated, this, [this] { cmbAction_Click(); });
    connect(cmdHotkeyEdit, &QPushButton::clicked, this, &FrmOption::cmdHotkeyEdit_Click);
    connect(cmdHotkeyUpdate, &QPushButton::clicked, this, &FrmOption::cmdHotkeyUpdate_Click);
    connect(cmdHotkeyCancel, &QPushButton::clicked, this, &FrmOption::cmdHotkeyCancel_Click);
    connect(cmdKeyModeFile, &QPushButton::clicked, this, &FrmOption::cmdKeyModeFile_Click);
    return frame;
}

QFrame* FrmOption::buildNotifyTab()
{
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    chkNotifyPowerSource = Check(frame, "chkNotifyPowerSource", "電源の切り替わりを通知する(&P)");
    chkNotifyLow = Check(frame, "chkNotifyLow", "バッテリー残量の低下を通知する(&L)");
    chkNotifyCritical = Check(frame, "chkNotifyCritical", "バッテリー残量が危険な状態になったら通知する(&C)");
    chkNotifyFull = Check(frame, "chkNotifyFull", "充電の完了を通知する(&F)");
    for (QCheckBox* c : {chkNotifyPowerSource, chkNotifyLow, chkNotifyCritical, chkNotifyFull})
        layout->addWidget(c);

    fraBatteryLevels = Named(new QGroupBox(QStringLiteral("バッテリー残量"), frame), QStringLiteral("fraBatteryLevels"));
    auto* grid = new QGridLayout(fraBatteryLevels);
    // Makes a percent field with its limits; it captures the group box as parent, so it works only
    // after fraBatteryLevels exists.
    const auto percent = [&](const char* name, int lowest, int highest) {
        auto* spin = Named(new QSpinBox(fraBatteryLevels), QLatin1String(name));
        spin->setRange(lowest, highest);
        spin->setSuffix(QStringLiteral(" %"));
        return spin;
    };
    // The two ranges fit together: with the low level at its minimum of 2, the handler below
    // limits the critical level to 1, which is that field's minimum, so its range cannot become
    // empty.
    spnLowLevel = percent("spnLowLevel", 2, 50);
    spnCriticalLevel = percent("spnCriticalLevel", 1, 49);
    cmbCriticalAction = Named(new QComboBox(fraBatteryLevels), QStringLiteral("cmbCriticalAction"));
    // The stored value travels as item data, so the order on screen is free to differ from the
    // numbers.
    for (const auto& [caption, value] : kCriticalActions)
        cmbCriticalAction->addItem(QString::fromUtf8(caption), int(value));
    spnCountdown = Named(new QSpinBox(fraBatteryLevels), QStringLiteral("spnCountdown"));
    spnCountdown->setRange(10, 600);
    spnCountdown->setSuffix(QStringLiteral(" 秒"));
    // Captions and fields share one index, which is also the grid row. Label 3 belongs to the
    // countdown and is switched together with it.
    QWidget* const buddies[] = {spnLowLevel, spnCriticalLevel, cmbCriticalAction, spnCountdown};
    const char* captions[] = {"低下とみなす残量(&W):", "危険とみなす残量(&R):", "危険な残量での動作(&A):", "実行までの待ち時間(&N):"};
    for (int i = 0; i < 4; ++i) {
        lblNotifyInfo[std::size_t(i)] = Label(fraBatteryLevels, ControlName("lblNotifyInfo", i), captions[i], buddies[i]);
        grid->addWidget(lblNotifyInfo[std::size_t(i)], i, 0);
        grid->addWidget(buddies[i], i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(fraBatteryLevels);
    chkShowChargeInTip = Check(frame, "chkShowChargeInTip", "トレイ アイコンのヒントに残量を表示する(&T)");
    layout->addWidget(chkShowChargeInTip);
    layout->addStretch(1);

    // The critical level stays below the low one.
    connect(spnLowLevel, &QSpinBox::valueChanged, this, [this](int low) { spnCriticalLevel->setMaximum(low - 1); });
    // Without an action there is nothing to wait for.
    connect(cmbCriticalAction, &QComboBox::currentIndexChanged, this, [this] {
        const bool acts = cmbCriticalAction->currentData().toInt() != criticalaction::Nothing;
        Enable({spnCountdown, lblNotifyInfo[3]}, acts);
    });
    return frame;
}

void FrmOption::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    FormInit();
    scope.complete();
}

QString FrmOption::selectedTabKey() const
{
    return tstOptions->tabData(tstOptions->currentIndex()).toString();
}

// A key that no tab carries leaves the current page as it is.
void FrmOption::SelectTab(const QString& key)
{
    for (int i = 0; i < tstOptions->count(); ++i) {
        if (tstOptions->tabData(i).toString() == key) {
            tabs_->setCurrentIndex(i);
            return;
        }
    }
}

// Loads the settings into the controls. The order matters in several places, because handlers
// connected in buildControls run while values are being set and read other controls. The combo
// boxes are filled by appending, so this is meant to run once for each dialog.
void FrmOption::FormInit()
{
    LogScope scope(ctx_, kModule, QStringLiteral("FormInit"));
    try {
        ApplyFormFont(ctx_, this);

        {
            // While the profile editor is on screen the dialog is about its defaults.
            const QSignalBlocker quiet(tabs_);
            // The signal is blocked so that the page switch below happens exactly once, including
            // when the wanted tab is already the current one and no signal would come.
            SelectTab(VisibleProfileEditor(frmMain_) ? QStringLiteral("tabProfile") : QStringLiteral("tabGeneral"));
        }
        tstOptions_Click();

        EnvSettings& e = ctx_.env;
        chkShowTrayIcon->setChecked(e.ShowTrayIcon);
        chkDebugInterface->setChecked(e.EnableDebugInterface);
        chkShowTopMost->setChecked(e.ShowTopMost);
        chkShowLongRunInfo->setChecked(e.ShowLongRunInfo);
        // A stored position outside 0 to 3 would index past the four buttons, so it selects button
        // 0 instead.
        optIndicatorPos[std::size_t(e.Position < 0 || e.Position > 3 ? 0 : e.Position)]->setChecked(true);

        // The presets follow the captions of their menu items.
        QAction* const presets[] = {frmMain_.mnuLongRunPerformance, frmMain_.mnuLongRunEconomy, frmMain_.mnuLongRunMax,
                                    frmMain_.mnuLongRunMin};
        for (QAction* item : presets) {
            // A caption of the form "Name(&N)" gives "Name"; one without a bracket is taken whole.
            const QString entry = TextBefore(item->text(), QStringLiteral("("));
            cmbProfileAC->addItem(entry);
            cmbProfileDC->addItem(entry);
        }
        // With the four presets this is 3: list entries 0 to 3 are presets and everything from 4
        // on is a profile. UpdateEnv uses the same border to translate the selection back.
        LastPresetIndex = cmbProfileAC->count() - 1;
        // Element 0 is left out, so profile 1 becomes list entry 4, which is 1 + LastPresetIndex.
        for (std::size_t i = 1; i < ctx_.Profiles.size(); ++i) {
            const QString name = TrimSpaces(ctx_.Profiles[i].Name);
            cmbProfileAC->addItem(name);
            cmbProfileDC->addItem(name);
        }
        // Element 1 is mains power, element 0 battery; a profile that is not there falls back to
        // the fastest preset on mains and the slowest on battery.
        const auto selectDefault = [&](QComboBox* list, std::size_t element, int fallback) {
            // Settings that do not reach this element leave the list's selection untouched.
            if (element >= e.UseDefault.size() || element >= e.ProfileSetting.size())
                return;
            const int setting = e.ProfileSetting[element];
            int k = -1;
            if (e.UseDefault[element]) {
                // A preset number outside the four selects nothing, as 0 does.
                if (setting >= 1 && setting <= LastPresetIndex + 1)
                    k = setting - 1;
            } else {
                // Setting 2 gives entry 2 + 3 = 5, the second profile. If just one profile exists,
                // the list has 5 entries, 5 is out of range and the fallback is taken.
                k = setting + LastPresetIndex;
                // Profile numbers start at 1: 0 and below name no profile either.
                if (setting < 1 || k >= list->count())
                    k = fallback;
            }
            list->setCurrentIndex(k);
        };
        // The fallbacks 2 and 3 are positions in the presets array above, so they have to move
        // with it.
        selectDefault(cmbProfileAC, 1, 2);
        selectDefault(cmbProfileDC, 0, 3);

        const bool osControlled = OsControlsLongRun(GetPlatformName(ctx_));
        lblInfo[6]->setText(osControlled ? QStringLiteral("OSによって自動制御されるため、設定の必要はありません。")
                                         : QStringLiteral("電源状態ごとの規定値を選択してください。"));
        // The lock concerns the screen alone: UpdateEnv reads both lists in either case, so they
        // are filled and selected even when locked.
        for (QComboBox* list : {cmbProfileAC, cmbProfileDC}) {
            list->setEnabled(!osControlled);
            SetFieldBackground(list, !osControlled);
        }
        Enable({lblInfo[6], lblInfo[7], lblInfo[8]}, !osControlled);

        chkSendToAllServer->setChecked(e.SendToAllServer);
        // Checking a button can run optSSTPSwitch_Click, which enables chkSendToAllServer without
        // asking whether SSTP is in use.
        optSSTPSwitch[e.TryDirectSSTP ? 1 : 0]->setChecked(true);
        chkUseSSTP->setChecked(e.UseSSTP);
        // Called directly because toggled stays silent when the box already had this state. It
        // comes last, so that it overrules what the protocol handler did: with UseSSTP off,
        // chkSendToAllServer ends up disabled.
        EnableSSTPOptions(e.UseSSTP ? -1 : 0);

        chkUseHotkey->setChecked(e.UseHotkeys);
        // Actions and window modes are added before ShowHotkeyEntry runs, since it compares the
        // stored numbers with the length of these lists. Against an empty list, a valid number
        // would show as no selection.
        for (const char* a : kActions)
            cmbAction->addItem(QString::fromUtf8(a));
        for (const char* m : kWindowModes)
            cmbWindowMode->addItem(QString::fromUtf8(m));
        for (const char* k : kKeys)
            cmbKeys->addItem(QString::fromUtf8(k));
        cmbKeys->setCurrentIndex(0);
        ShowHotkeyEntry();
        // Sets the enabled state of the whole page, including the part that follows chkUseHotkey,
        // so nothing depends on that box having sent a signal.
        SetHotkeyEditMode(kBrowseState);

        if (HasLayeredWindows(GetPlatformName(ctx_))) {
            {
                // Unblocked, setValue would run sldLayerAlpha_Scroll and apply the level to the
                // windows while the dialog is still loading.
                const QSignalBlocker quiet(sldLayerAlpha);
                sldLayerAlpha->setValue(e.LayerAlpha);
            }
            chkUseLayeredWindow->setChecked(e.DrawLayered);
            Enable({sldLayerAlpha, lblIndicatorInfo, chkUseLayeredWindow}, true);
            // The handler reads both the check box and the slider, so both hold their values by
            // now. It also disables the slider again when translucency is off.
            chkUseLayeredWindow_Click();
        } else {
            // Without layered windows the settings are reset too, not just the controls.
            e.DrawLayered = false;
            e.LayerAlpha = 100;
            {
                const QSignalBlocker quiet(sldLayerAlpha);
                sldLayerAlpha->setValue(100);
            }
            chkUseLayeredWindow->setChecked(false);
            Enable({sldLayerAlpha, lblIndicatorInfo, chkUseLayeredWindow}, false);
        }

        const NotifySettings& n = e.Notify;
        chkNotifyPowerSource->setChecked(n.NotifyPowerSource);
        chkNotifyLow->setChecked(n.NotifyLow);
        chkNotifyCritical->setChecked(n.NotifyCritical);
        chkNotifyFull->setChecked(n.NotifyFull);
        chkShowChargeInTip->setChecked(n.ShowChargeInTip);
        // A change of this field limits the critical level: 20 sets its maximum to 19, so a stored
        // critical level of 25 would be shown as 19.
        spnLowLevel->setValue(n.LowLevel);
        spnCriticalLevel->setValue(n.CriticalLevel);
        spnCountdown->setValue(n.CountdownSeconds);
        const int16_t action = CriticalActionOf(ctx_);
        // findData gives -1 for a value no entry carries; the first entry is then selected.
        cmbCriticalAction->setCurrentIndex(std::max(0, cmbCriticalAction->findData(int(action))));
        // Needed besides the handler, because currentIndexChanged is not sent when the wanted
        // entry is already the current one.
        Enable({spnCountdown, lblNotifyInfo[3]}, action != criticalaction::Nothing);

        // The link is as wide as its text in the font it ended up with.
        txtURL->setFixedWidth(txtURL->fontMetrics().horizontalAdvance(txtURL->text()) + 8);
        // Comes after all texts, lists and fonts are set, as each can change the size; the centre
        // is computed from the final size.
        adjustSize();
        CenterForm(this);
    } catch (const ProgramError& e) {
        OnErrorProc(ctx_, e.number(), e.description(), kModule, QStringLiteral("FormInit"));
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx_, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule,
                    QStringLiteral("FormInit"));
    }
    scope.complete();
}

// Shows the page of the selected tab. A key not found in kTabs leaves shown at 0, the general
// page.
void FrmOption::tstOptions_Click()
{
    // Override cursors are stacked, so each one set needs its restore. Keep early returns out of
    // the code between the two calls.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString key = selectedTabKey();
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::size(kTabs); ++i) {
        if (key == QLatin1String(kTabs[i][1]))
            shown = i;
    }
    // 4 is the place of "tabHotkey" in kTabs; inserting a page before it means changing this
    // number. The call brings the key controls in line with chkUseHotkey.
    if (shown == 4)
        chkUseHotkey_Click();
    for (std::size_t i = 0; i < fraContainer.size(); ++i)
        fraContainer[i]->setVisible(i == shown);
    QGuiApplication::restoreOverrideCursor();
}

// Moves the choices from the controls into ctx_.env. Where a menu command exists for a setting,
// the command is run as well, so that the main window follows the change.
void FrmOption::UpdateEnv()
{
    LogScope scope(ctx_, kModule, QStringLiteral("UpdateEnv"));
    try {
        // The dialog leaves the screen before the menu commands act on the other windows.
        hide();
        EnvSettings& e = ctx_.env;
        // Stored inverted on purpose, counting on the menu command to flip it: a ticked box stores
        // false here and the command turns it into true. The other settings written with "!" below
        // follow the same pattern, so the assignment and the call after it must stay together.
        e.ShowTrayIcon = !chkShowTrayIcon->isChecked();
        mnuShowTrayIcon_Click(ctx_, frmMain_);
        e.EnableDebugInterface = chkDebugInterface->isChecked();
        for (int16_t i = 0; i < 4; ++i) {
            // The buttons exclude each other, so the search can stop at the first checked one.
            // Unlike the toggles, the position is stored as it is and also passed to the command.
            if (optIndicatorPos[std::size_t(i)]->isChecked()) {
                e.Position = i;
                mnuIndicatorPosList_Click(ctx_, frmMain_, i);
                break;
            }
        }
        e.ShowTopMost = !chkShowTopMost->isChecked();
        mnuShowTopMost_Click(ctx_, frmMain_);
        e.ShowLongRunInfo = !chkShowLongRunInfo->isChecked();
        mnuShowLongRunInfo_Click(ctx_, frmMain_);
        // Stored without a command, since the translucency handlers have already run for changes
        // made in the dialog.
        e.LayerAlpha = int16_t(sldLayerAlpha->value());
        e.DrawLayered = chkUseLayeredWindow->isChecked();

        // The reverse of selectDefault in FormInit; the two must agree on how a list entry maps to
        // a preset or profile number.
        const auto storeDefault = [&](const QComboBox* list, std::size_t element) {
            // Grows a list that is too short for this element. For element 1 in an empty list,
            // element 0 is created as well and holds the filler until the second call below sets
            // it.
            if (e.UseDefault.size() <= element)
                e.UseDefault.resize(element + 1, true);
            if (e.ProfileSetting.size() <= element)
                e.ProfileSetting.resize(element + 1, 0);
            const int k = list->currentIndex();
            // Entry 5 lies beyond LastPresetIndex 3 and is stored as profile 5 - 3 = 2.
            if (k > LastPresetIndex) {
                e.UseDefault[element] = false;
                e.ProfileSetting[element] = int16_t(k - LastPresetIndex);
            } else {
                // Entry 0 is stored as preset 1. No selection is index -1 and is stored as 0,
                // which selects nothing again at the next load.
                e.UseDefault[element] = true;
                e.ProfileSetting[element] = int16_t(k + 1);
            }
        };
        storeDefault(cmbProfileAC, 1);
        storeDefault(cmbProfileDC, 0);

        e.SendToAllServer = !chkSendToAllServer->isChecked();
        mnuSendToAllServer_Click(ctx_, frmMain_);
        // The menu list counts the other way round: Direct SSTP is radio button 1 but menu entry
        // 0.
        if (optSSTPSwitch[1]->isChecked()) {
            e.TryDirectSSTP = true;
            mnuSSTPProtocolList_Click(ctx_, frmMain_, 0);
        } else {
            e.TryDirectSSTP = false;
            mnuSSTPProtocolList_Click(ctx_, frmMain_, 1);
        }
        e.UseSSTP = !chkUseSSTP->isChecked();
        mnuUseSSTP_Click(ctx_, frmMain_);
        e.UseHotkeys = !chkUseHotkey->isChecked();
        mnuUseHotkey_Click(ctx_, frmMain_);

        NotifySettings& n = e.Notify;
        n.NotifyPowerSource = chkNotifyPowerSource->isChecked();
        n.NotifyLow = chkNotifyLow->isChecked();
        n.NotifyCritical = chkNotifyCritical->isChecked();
        n.NotifyFull = chkNotifyFull->isChecked();
        n.ShowChargeInTip = chkShowChargeInTip->isChecked();
        // The ranges of the fields, at most 600 for the countdown, fit into int16_t, so the casts
        // lose nothing.
        n.LowLevel = int16_t(spnLowLevel->value());
        n.CriticalLevel = int16_t(spnCriticalLevel->value());
        n.CriticalAction = int16_t(cmbCriticalAction->currentData().toInt());
        n.CountdownSeconds = int16_t(spnCountdown->value());
    } catch (const ProgramError& e) {
        OnErrorProc(ctx_, e.number(), e.description(), kModule, QStringLiteral("UpdateEnv"));
    }
    scope.complete();
}

void FrmOption::cmdOK_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdOK_Click"));
    // Has to come before close(): closeEvent stores nothing here, unlike in the first-run dialog.
    UpdateEnv();
    close();
    scope.complete();
}

// Leaves out UpdateEnv, so values held only in the controls are dropped with the dialog.
void FrmOption::cmdCancel_Click()
{
    WriteLog(ctx_, logcat::Application, logev::Text, kModule, QStringLiteral("cmdCancel_Click"));
    close();
}

// Applies the check box at once. FormInit calls it too, to bring the slider's state and the
// windows in line with the loaded settings.
void FrmOption::chkUseLayeredWindow_Click()
{
    const bool on = chkUseLayeredWindow->isChecked();
    // Inverted for the menu command at the end, which is expected to flip it, as in UpdateEnv. The
    // level is stored before the command as well, so that the command finds the current one.
    ctx_.env.DrawLayered = !on;
    ctx_.env.LayerAlpha = int16_t(sldLayerAlpha->value());
    Enable({lblIndicatorInfo, sldLayerAlpha}, on);
    mnuUseLayeredWindow_Click(ctx_, frmMain_);
}

// Runs for every change of the value, by mouse or keyboard, so the effect can be watched while the
// slider moves.
void FrmOption::sldLayerAlpha_Scroll()
{
    ctx_.env.LayerAlpha = int16_t(sldLayerAlpha->value());
    EnumWindowsApplyLayered(ctx_, 1);
}

void FrmOption::chkUseSSTP_Click()
{
    EnableSSTPOptions(chkUseSSTP->isChecked() ? -1 : 0);
}

// Sending to all servers belongs to Direct SSTP, index 1; with SEND/1.1 the box is locked but
// keeps its tick.
void FrmOption::optSSTPSwitch_Click(int index)
{
    chkSendToAllServer->setEnabled(index == 1);
}

// Takes -1 for on and 0 for off, like kTrue and kFalse; other values change nothing.
void FrmOption::EnableSSTPOptions(int value)
{
    if (value != -1 && value != 0)
        return;
    const bool on = value == -1;
    Enable({fraSSTPOptions, fraSSTPProtocol, optSSTPSwitch[0], optSSTPSwitch[1]}, on);
    // Available only with SSTP on and SEND/1.1 not chosen. It reads the radio button, so the
    // protocol has to be set before this is called.
    chkSendToAllServer->setEnabled(on && !optSSTPSwitch[0]->isChecked());
}

// Covers the key list and the edit button only; the remaining fields belong to the edit state.
// Disabling fraKeys also disables everything inside it, whatever state the single controls have.
void FrmOption::chkUseHotkey_Click()
{
    const bool on = chkUseHotkey->isChecked();
    Enable({fraKeys, lblHotkeyInfo[0], cmbKeys, cmdHotkeyEdit}, on);
    SetFieldBackground(cmbKeys, on);
}

// Copies the selected slot of ctx_.Hotkeys into the fields.
void FrmOption::ShowHotkeyEntry()
{
    const int s = cmbKeys->currentIndex();
    // No selection gives -1, and the key list may be longer than the stored slots; in both cases
    // the fields stay as they are.
    if (s < 0 || std::size_t(s) >= ctx_.Hotkeys.size())
        return;
    const HotkeyEntry& slot = ctx_.Hotkeys[std::size_t(s)];
    // A stored value no entry stands for shows no entry.
    cmbAction->setCurrentIndex(slot.KeyMode >= 0 && slot.KeyMode < cmbAction->count() ? slot.KeyMode : -1);
    txtKeyModeFile->setText(slot.AppPath);
    txtKeyModeOptions->setText(slot.AppOptions);
    cmbWindowMode->setCurrentIndex(slot.AppMode >= 0 && slot.AppMode < cmbWindowMode->count() ? slot.AppMode : -1);
}

// Switches between browsing the keys and editing one. The two sets of controls are enabled in
// opposition, so the key cannot be changed and the dialog's buttons cannot be pressed while its
// fields are open.
void FrmOption::SetHotkeyEditMode(int state)
{
    if (state != kEditState && state != kBrowseState)
        return;
    const bool editing = state == kEditState;
    // Disabling tstOptions does more than lock the tabs: cmbAction_Click and eventFilter test it
    // to learn whether an edit is under way.
    Enable({tstOptions, cmdOK, cmdCancel, chkUseHotkey, lblHotkeyInfo[0], cmbKeys, cmdHotkeyEdit}, !editing);
    SetFieldBackground(cmbKeys, !editing);
    Enable({cmdHotkeyUpdate, cmdHotkeyCancel, lblHotkeyInfo[1], lblHotkeyInfo[2], lblHotkeyInfo[3], lblHotkeyInfo[4],
            cmbAction, txtKeyModeFile, cmdKeyModeFile, txtKeyModeOptions, cmbWindowMode},
           editing);
    for (QWidget* field : std::initializer_list<QWidget*>{cmbAction, txtKeyModeFile, txtKeyModeOptions, cmbWindowMode})
        SetFieldBackground(field, editing);
    if (editing) {
        // Enter and Esc follow the state: during an edit they update or cancel the hotkey instead
        // of closing the dialog.
        SetDefaultAndCancel(cmdHotkeyUpdate, cmdHotkeyCancel);
    } else {
        SetDefaultAndCancel(cmdOK, cmdCancel);
        // The key list follows its check box again.
        chkUseHotkey_Click();
    }
}

// Opens the file, options and window fields for the action that runs a program and locks them for
// the others.
void FrmOption::cmbAction_Click()
{
    // An enabled tab bar means no edit is under way; the fields are locked then and have to stay
    // so.
    if (cmbAction->currentIndex() < 0 || tstOptions->isEnabled())
        return;
    // Entry 0 of kActions is the one that runs a program.
    const bool program = cmbAction->currentIndex() == 0;
    Enable({lblHotkeyInfo[2], lblHotkeyInfo[3], lblHotkeyInfo[4], txtKeyModeFile, cmdKeyModeFile, txtKeyModeOptions,
            cmbWindowMode},
           program);
    for (QWidget* field : std::initializer_list<QWidget*>{txtKeyModeFile, txtKeyModeOptions, cmbWindowMode})
        SetFieldBackground(field, program);
}

void FrmOption::UpdateHotkeys()
{
    LogScope scope(ctx_, kModule, QStringLiteral("UpdateHotkeys"));
    try {
        const int s = cmbKeys->currentIndex();
        if (s >= 0) {
            // at() throws when fewer slots exist than keys in the list, and the handler below
            // reports it and ends the program. ShowHotkeyEntry passes over the same case quietly.
            HotkeyEntry& slot = ctx_.Hotkeys.at(std::size_t(s));
            // No selection is stored as -1, which ShowHotkeyEntry shows as no selection again.
            slot.KeyMode = int16_t(cmbAction->currentIndex());
            slot.AppPath = txtKeyModeFile->text();
            slot.AppOptions = txtKeyModeOptions->text();
            slot.AppMode = int16_t(cmbWindowMode->currentIndex());
        }
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx_, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule,
                    QStringLiteral("UpdateHotkeys"));
    }
    scope.complete();
}

void FrmOption::cmdHotkeyEdit_Click()
{
    // This order is needed: the call enables every edit field and locks the tabs, and only then
    // does cmbAction_Click act and lock the fields the current action does not use. The focus
    // comes last, as a disabled control cannot take it.
    SetHotkeyEditMode(kEditState);
    cmbAction_Click();
    cmbAction->setFocus(Qt::OtherFocusReason);
}

void FrmOption::cmdHotkeyUpdate_Click()
{
    // Writes the fields to the slot selected in cmbKeys, which has been locked since the edit
    // began, so it is still the key the edit started with.
    UpdateHotkeys();
    SetHotkeyEditMode(kBrowseState);
    cmbKeys->setFocus(Qt::OtherFocusReason);
}

void FrmOption::cmdHotkeyCancel_Click()
{
    SetHotkeyEditMode(kBrowseState);
    cmbKeys->setFocus(Qt::OtherFocusReason);
}

void FrmOption::cmdKeyModeFile_Click()
{
    if (!ctx_.platform.desktopServices)
        return;
    const QString chosen =
        ctx_.platform.desktopServices->chooseFile(this, QStringLiteral("実行するプログラムの選択"), txtKeyModeFile->text());
    // An empty answer means no file was chosen; the path already in the field stays.
    if (!chosen.isEmpty())
        txtKeyModeFile->setText(chosen);
}

void FrmOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog of the resident program, not a task of its own.
    SkipTaskbar(ctx_, this);
}

void FrmOption::closeEvent(QCloseEvent* event)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    // Accepts without calling the QDialog version, so closing does not go through reject().
    event->accept();
    scope.complete();
}

void FrmOption::keyPressEvent(QKeyEvent* event)
{
    // Esc presses the cancel button of the moment instead of rejecting the dialog.
    if (!EscapePressesButton(event, cancelButton_))
        QDialog::keyPressEvent(event);
}

// Stops Ctrl+Tab from changing pages during a hotkey edit. Disabling the tab bar is not enough for
// that, since the key goes to the tab widget.
bool FrmOption::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs_ && event->type() == QEvent::KeyPress && !tstOptions->isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With Shift held, Tab arrives as Key_Backtab, so both directions are tested. Returning
        // true swallows the key.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && key->modifiers().testFlag(Qt::ControlModifier))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmOption::SetDefaultAndCancel(QPushButton* defaultButton, QPushButton* cancelButton)
{
    // All four buttons are passed along with the new default, as any of them may hold the role
    // from the state before.
    SetDefaultButton({cmdOK, cmdCancel, cmdHotkeyUpdate, cmdHotkeyCancel}, defaultButton);
    // keyPressEvent sends Esc to this button, so it has to change together with the default.
    cancelButton_ = cancelButton;
}

FrmOption* VisibleOptionsDialog(FrmMain& frmMain)
{
    return VisibleChildForm<FrmOption>(frmMain);
}

void ShowOptionsDialog(AppContext& ctx, FrmMain& frmMain)
{
    ShowChildForm<FrmOption>(ctx, frmMain);
}

} // namespace nembra
