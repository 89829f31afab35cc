#pragma once

#include "shell/ValueLabel.h"

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabBar;
class QTimer;

namespace nembra {

class AppContext;
class HistoryGraph;
class TrayClicks;

// What the shell holds of the notification-area icon.
struct TrayIconState {
    bool exists = false;
    int pictureIndex = -1;
    QString tip;
};

// Commands whose windows and actions live in other subsystems; whoever builds them sets these.
// An unset one is a command that does nothing yet but log.
struct ShellActions {
    std::function<void()> showOptions;
    std::function<void()> showProfileEditor;
    std::function<void()> showVersionInfo;
    std::function<bool()> standby;
    std::function<bool()> hibernate;
    std::function<void(bool flag)> installKeyhook;
    std::function<void(bool flag)> uninstallKeyhook;
};

// The main form: the properties window, and what it carries unseen: the menu tree, the poll
// timer and the picture store.
class FrmMain : public QWidget {
    Q_OBJECT
public:
    // When the properties window's controls are made. The resident program makes them the first
    // time the window shows: a run that never opens it keeps none of them, nor the code that makes
    // them, in memory. Their figures are kept meanwhile (the value labels exist from the start).
    enum class Controls { AtLoad, AtFirstShow };
    explicit FrmMain(AppContext& ctx, QWidget* parent = nullptr, Controls controls = Controls::AtLoad);

    static constexpr int kPictureCount = 21;

    // Properties window.
    std::array<QLabel*, 11> lblInfo{};
    QTabBar* tstMain = nullptr;
    std::array<QGroupBox*, 4> fraContainer{};
    QPushButton* cmdClose = nullptr;
    ValueLabel* lblCurrentClock = nullptr;
    ValueLabel* lblVoltage = nullptr;
    ValueLabel* lblPercentage = nullptr;
    ValueLabel* lblCustomSetting = nullptr;
    ValueLabel* lblMaxClock = nullptr;
    ValueLabel* lblMinClock = nullptr;
    ValueLabel* lblCurrentPowerSource = nullptr;
    ValueLabel* lblCurrentPowerStatus = nullptr;
    ValueLabel* lblBatteryRemainPercentage = nullptr;
    ValueLabel* lblBatteryRemainTime = nullptr;
    std::array<QWidget*, 2> linBorder{};
    // The history tab: the time shown (1, 8, 48 hours), the graph and the remaining time.
    std::array<QPushButton*, 3> cmdHistoryHours{};
    HistoryGraph* picHistory = nullptr;
    ValueLabel* lblHistoryRemainTime = nullptr;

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
    // Where the icon's clicks become its mouse messages; tests feed it activations.
    TrayClicks* trayClicks();

    // Pops a menu up at the pointer and returns when it closes; tests put a recorder here.
    std::function<void(QMenu* menu, QWidget* owner)> popMenu;
    ShellActions actions;

    // Load runs once, from the constructor: the form is loaded by its first use.
    void Form_Load();
    // Shows the frame of the selected tab.
    void tstMain_Click();
    // Selects the tab with `key`, shows its frame and opens the window.
    void OpenOnTab(const QString& key);
    void SelectTab(const QString& key);
    QString selectedTabKey() const;
    void cmdClose_Click();
    // Close reason 0 is the user's close box; anything else ends the program.
    void Form_QueryUnload(int unloadMode, bool& cancel);
    // Ctrl+Tab and Ctrl+Shift+Tab cycle the tabs.
    void Form_KeyUp(int keyCode, Qt::KeyboardModifiers shift);
    // A new reading in the history; `ownLife` is the battery's own time left in seconds, -1 when it
    // tells none. Redrawn only while the history tab shows.
    void historyChanged(int32_t ownLife = -1);

Q_SIGNALS:
    // One of the icon's mouse messages (514, 515, 517).
    void trayMessage(int message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void setVisible(bool visible) override;
    // Whether the window's controls have been made (always after the first show).
    bool controlsMade() const { return tstMain != nullptr; }

private:
    void makeValueLabels();
    void makeControls();
    void layoutControls();
    void fitFigureRows();
    std::vector<std::pair<QLabel*, ValueLabel*>> figureRows_;
    int extra_ = 0; // what the window grew by for a wide clock range
    void buildPropertiesWindow();
    void layoutTabStrip();
    void buildMenu();
    void buildHistoryTab();
    void showHistory();

    AppContext& ctx_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    TrayClicks* trayClicks_ = nullptr;
    QWidget* tabPane_ = nullptr;
    int32_t ownLife_ = -1;
    bool loaded_ = false; // Form_Load has run: controls made later are laid out at once
};

} // namespace nembra
