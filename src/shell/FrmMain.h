#pragma once

#include <QIcon>
#include <QWidget>

#include <array>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabBar;
class QTimer;

namespace nembra {

class AppContext;

// What the shell holds of the notification-area icon.
struct TrayIconState {
    bool exists = false;
    int pictureIndex = -1;
    QString tip;
};

// The main form: the properties window, and what it carries unseen: the menu tree, the poll
// timer and the picture store.
class FrmMain : public QWidget {
    Q_OBJECT
public:
    explicit FrmMain(AppContext& ctx, QWidget* parent = nullptr);

    static constexpr int kPictureCount = 21;

    // Properties window.
    std::array<QLabel*, 11> lblInfo{};
    QTabBar* tstMain = nullptr;
    std::array<QGroupBox*, 3> fraContainer{};
    QPushButton* cmdClose = nullptr;
    QLabel* lblCurrentClock = nullptr;
    QLabel* lblVoltage = nullptr;
    QLabel* lblPercentage = nullptr;
    QLabel* lblCustomSetting = nullptr;
    QLabel* lblMaxClock = nullptr;
    QLabel* lblMinClock = nullptr;
    QLabel* lblCurrentPowerSource = nullptr;
    QLabel* lblCurrentPowerStatus = nullptr;
    QLabel* lblBatteryRemainPercentage = nullptr;
    QLabel* lblBatteryRemainTime = nullptr;
    std::array<QWidget*, 2> linBorder{};

    // Hidden.
    QTimer* timMain = nullptr;
    std::array<QIcon, kPictureCount> imgIndicator;

    // The menu tree; a submenu's item is its menuAction().
    QMenu* mnuMain = nullptr;
    QAction* mnuProperty = nullptr;
    QAction* mnuIndicator = nullptr;
    QAction* mnuMainSep0 = nullptr;
    QMenu* mnuOption = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuDebug = nullptr;
    QAction* mnuOptionSep0 = nullptr;
    QAction* mnuShowTrayIcon = nullptr;
    QAction* mnuOptionSep1 = nullptr;
    QAction* mnuShowTopMost = nullptr;
    QAction* mnuShowLongRunInfo = nullptr;
    QMenu* mnuIndicatorPos = nullptr;
    std::array<QAction*, 4> mnuIndicatorPosList{};
    QAction* mnuUseLayeredWindow = nullptr;
    QAction* mnuOptionSep2 = nullptr;
    QAction* mnuUseSSTP = nullptr;
    QMenu* mnuSSTPProtocol = nullptr;
    std::array<QAction*, 2> mnuSSTPProtocolList{};
    QAction* mnuSSTPProtocolSep0 = nullptr;
    QAction* mnuSendToAllServer = nullptr;
    QAction* mnuOptionSep3 = nullptr;
    QAction* mnuUseHotkey = nullptr;
    QMenu* mnuPowerManagement = nullptr;
    QAction* mnuStandby = nullptr;
    QAction* mnuHibernate = nullptr;
    QMenu* mnuLongRun = nullptr;
    QAction* mnuProfileOptions = nullptr;
    QAction* mnuLongRunSep0 = nullptr;
    QAction* mnuLongRunPerformance = nullptr;
    QAction* mnuLongRunEconomy = nullptr;
    QAction* mnuLongRunSep1 = nullptr;
    QAction* mnuLongRunMax = nullptr;
    QAction* mnuLongRunMin = nullptr;
    QAction* mnuLongRunSep2 = nullptr;
    // Element 0 is the placeholder; element i stands for Profiles(i). Rebuilt at run time.
    std::vector<QAction*> mnuProfileList;
    QAction* mnuMainSep1 = nullptr;
    QAction* mnuVersionInfo = nullptr;
    QAction* mnuMainSep2 = nullptr;
    QAction* mnuExit = nullptr;

    AppContext& context() { return ctx_; }

    // The notification-area icon, created at first use; its clicks arrive as trayMessage.
    QSystemTrayIcon* trayIcon();
    TrayIconState trayState;

Q_SIGNALS:
    // One of the icon's mouse messages (514, 515, 517).
    void trayMessage(int message);

private:
    void buildPropertiesWindow();
    void buildMenu();

    AppContext& ctx_;
    QSystemTrayIcon* trayIcon_ = nullptr;
};

} // namespace nembra
