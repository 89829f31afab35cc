/*
 * Declares a modeless Qt settings dialog whose widgets are public pointers, so code outside the
 * class can read and drive them as its own handlers do. Six private builders each return the frame
 * of a tab, and the public handlers then work on the shared widget members and on the two
 * references kept from the constructor. Widget pointers start null, so no handler may use one
 * before the builders have filled it in.
 */
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabBar;
class QTabWidget;

namespace nembra {

class AppContext;
class FrmMain;
class LinkField;

// The options dialog: every setting of EnvSettings on six tabs. "OK" applies them through the
// main-menu commands; the translucency controls and a hotkey slot stored with "更新(&U)" take
// effect at once and stay when the dialog is cancelled.
class FrmOption : public QDialog {
    Q_OBJECT
public:
    FrmOption(AppContext& ctx, FrmMain& frmMain, QWidget* parent = nullptr);

    // Edit is -1 and browse is 0, so a plain truth test on the state is true only while editing.
    static constexpr int kEditState = -1;
    static constexpr int kBrowseState = 0;

    std::array<QLabel*, 9> lblInfo{}; // 0 and 6 to 8
    QTabBar* tstOptions = nullptr;
    // The size matches the six build functions below; a seventh tab needs a larger array as well
    // as its own builder.
    std::array<QFrame*, 6> fraContainer{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QCheckBox* chkShowTrayIcon = nullptr;
    QCheckBox* chkDebugInterface = nullptr;

    QCheckBox* chkShowTopMost = nullptr;
    QCheckBox* chkShowLongRunInfo = nullptr;
    QGroupBox* frmIndicatorPos = nullptr;
    // Qt makes radio buttons with the same parent exclusive by default, so these four must not
    // share a direct parent with another set.
    std::array<QRadioButton*, 4> optIndicatorPos{};
    QCheckBox* chkUseLayeredWindow = nullptr;
    QLabel* lblIndicatorInfo = nullptr;
    // A new QSlider or QSpinBox runs from 0 to 99 and clamps what it is given: setting 150 before
    // widening the range leaves 99. Set the range first.
    QSlider* sldLayerAlpha = nullptr;

    QComboBox* cmbProfileAC = nullptr;
    QComboBox* cmbProfileDC = nullptr;

    QCheckBox* chkUseSSTP = nullptr;
    QGroupBox* fraSSTPOptions = nullptr;
    QGroupBox* fraSSTPProtocol = nullptr;
    std::array<QRadioButton*, 2> optSSTPSwitch{}; // 0 SEND/1.1, 1 Direct SSTP
    QCheckBox* chkSendToAllServer = nullptr;
    QLabel* lblSSTPInfo = nullptr;
    LinkField* txtURL = nullptr;

    QCheckBox* chkUseHotkey = nullptr;
    QGroupBox* fraKeys = nullptr;
    std::array<QLabel*, 5> lblHotkeyInfo{};
    QComboBox* cmbKeys = nullptr;
    QPushButton* cmdHotkeyEdit = nullptr;
    QComboBox* cmbAction = nullptr;
    QLineEdit* txtKeyModeFile = nullptr;
    QPushButton* cmdKeyModeFile = nullptr;
    QLineEdit* txtKeyModeOptions = nullptr;
    QComboBox* cmbWindowMode = nullptr;
    QPushButton* cmdHotkeyUpdate = nullptr;
    QPushButton* cmdHotkeyCancel = nullptr;

    QCheckBox* chkNotifyPowerSource = nullptr;
    QCheckBox* chkNotifyLow = nullptr;
    QCheckBox* chkNotifyCritical = nullptr;
    QCheckBox* chkNotifyFull = nullptr;
    QGroupBox* fraBatteryLevels = nullptr;
    std::array<QLabel*, 4> lblNotifyInfo{};
    QSpinBox* spnLowLevel = nullptr;
    QSpinBox* spnCriticalLevel = nullptr;
    QComboBox* cmbCriticalAction = nullptr;
    QSpinBox* spnCountdown = nullptr;
    QCheckBox* chkShowChargeInTip = nullptr;

    // List index of the last preset entry of the default lists.
    int LastPresetIndex = -1;

    // The button Esc presses.
    QPushButton* cancelButton() const { return cancelButton_; }
    QString selectedTabKey() const;
    void SelectTab(const QString& key);

    void FormInit();
    // The handlers are ordinary methods, not declared as slots, so connect them by member pointer
    // or lambda; the string-based SLOT() form would not find them at run time.
    void tstOptions_Click();
    void UpdateEnv();
    void cmdOK_Click();
    void cmdCancel_Click();
    void chkUseLayeredWindow_Click();
    void sldLayerAlpha_Scroll();
    void chkUseSSTP_Click();
    // Pass the button's index through a lambda. A direct connection from clicked(bool) would
    // compile, but the checked state would arrive as the index.
    void optSSTPSwitch_Click(int index);
    void EnableSSTPOptions(int value);
    void chkUseHotkey_Click();
    void ShowHotkeyEntry();
    void SetHotkeyEditMode(int state);
    void cmbAction_Click();
    void UpdateHotkeys();
    void cmdHotkeyEdit_Click();
    void cmdHotkeyUpdate_Click();
    void cmdHotkeyCancel_Click();
    void cmdKeyModeFile_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // QDialog itself answers Esc with reject(), so this override must handle the key before
    // passing it to the base class.
    void keyPressEvent(QKeyEvent* event) override;
    // Sees only objects on which the filter was installed; returning true stops the event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QFrame* buildGeneralTab();
    QFrame* buildIndicatorTab();
    QFrame* buildProfileTab();
    QFrame* buildSSTPTab();
    QFrame* buildHotkeyTab();
    QFrame* buildNotifyTab();
    void Form_Load();
    // Inside the body, the second parameter hides the cancelButton() accessor.
    void SetDefaultAndCancel(QPushButton* defaultButton, QPushButton* cancelButton);

    // Both references must outlive the dialog, which stays open after the call that showed it has
    // returned.
    AppContext& ctx_;
    FrmMain& frmMain_;
    QTabWidget* tabs_ = nullptr;
    // Null until assigned, and cancelButton() returns it unchecked.
    QPushButton* cancelButton_ = nullptr;
};

// Opens the dialog modeless; while one is open, brings that one forward instead.
void ShowOptionsDialog(AppContext& ctx, FrmMain& frmMain);
// The dialog on screen, if any.
FrmOption* VisibleOptionsDialog(FrmMain& frmMain);

} // namespace nembra
