#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace nembra {

class AppContext;
class FrmMain;

// The welcome dialog of a first start (or the first after an update): the most important settings.
// Every way of closing it stores its values in EnvSettings.
class FrmConfigulation : public QDialog {
    Q_OBJECT
public:
    FrmConfigulation(AppContext& ctx, FrmMain& frmMain, QWidget* parent = nullptr);

    QFrame* shpTitle = nullptr;
    std::array<QLabel*, 4> lblInfo{};
    std::array<QFrame*, 2> linBorder{};
    QFrame* fraContainer = nullptr;
    QGroupBox* fraGeneral = nullptr;
    QCheckBox* chkShowTrayIcon = nullptr;
    QCheckBox* chkDebugInterface = nullptr;
    QCheckBox* chkUseHotkey = nullptr;
    QGroupBox* fraIndicator = nullptr;
    QCheckBox* chkShowLongRunInfo = nullptr;
    QCheckBox* chkUseLayeredWindow = nullptr;
    QGroupBox* frmIndicatorPos = nullptr;
    std::array<QRadioButton*, 4> optIndicatorPos{};
    QPushButton* cmdOK = nullptr;

    void FormInit();
    void UpdateEnv();
    void CmdOK_Click();

    // Esc, like Enter, presses "継続(&A) >": there is no way out without storing.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();

    AppContext& ctx_;
    FrmMain& frmMain_;
};

// Runs the dialog modally; returns when it has closed and stored its values.
void ShowFirstRunDialog(AppContext& ctx, FrmMain& frmMain);

} // namespace nembra
