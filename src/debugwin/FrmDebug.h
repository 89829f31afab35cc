#pragma once

#include <QHash>

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableView;
class QTimer;
class QGroupBox;

namespace nembra {

class AppContext;
class LogListModel;

// The debug window: the log as a sortable list, its save, behaviour monitoring and the SSTP and
// hotkey tests. Loaded hidden at start-up and only ever shown and hidden after that.
class FrmDebug : public QDialog {
    Q_OBJECT
public:
    explicit FrmDebug(AppContext& ctx, QWidget* parent = nullptr);

    // The controls are made when the window is first shown, so a window that is never opened
    // costs the program nothing but its list's columns. Null until then.
    void ensureControls();
    void setVisible(bool visible) override;

    QLabel* lblInfo = nullptr;
    QTabBar* tstDebug = nullptr;
    std::array<QFrame*, 2> fraContainer{};
    std::array<QLabel*, 2> lblOptionInfo{};
    QCheckBox* chkUseSSTP = nullptr;
    QCheckBox* chkDonotSaveAnyLog = nullptr;
    QCheckBox* chkCleanupOldLogs = nullptr;
    QLineEdit* txtOldDay = nullptr;
    QTabBar* tstDebugOptions = nullptr;
    std::array<QFrame*, 2> fraOptionsContainer{};
    QPushButton* cmdMakeScript = nullptr;
    QCheckBox* chkSendToAllServer = nullptr;
    std::array<QPushButton*, 2> cmdSSTPTest{};
    QGroupBox* fraSSTPEvents = nullptr;
    std::array<QRadioButton*, 2> optSSTPPower{};
    std::array<QRadioButton*, 6> optSSTPEvents{};
    QPushButton* cmdEventTest = nullptr;
    QLabel* lblSSTPStatus = nullptr;
    QPushButton* cmdHotkeyLoad = nullptr;
    QLabel* lblHotkeyLoadStatus = nullptr;
    QPushButton* cmdHotkeyUnload = nullptr;
    QLabel* lblHotkeyUnloadStatus = nullptr;
    QLabel* lblLogInfo = nullptr;
    QFrame* shpLogs = nullptr;
    QTableView* lsvLogs = nullptr;
    LogListModel* logModel = nullptr;
    QPushButton* cmdUpdates = nullptr;
    QPushButton* chkAutoReload = nullptr; // a check box drawn as a push button
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdClose = nullptr;
    std::map<QString, QIcon> imlDebug;
    QTimer* timDebugLogs = nullptr;

    // The list's columns; Main runs it once.
    void InitLogColumns();
    // Brings the list up to the log, newest first.
    void ReloadLogs();
    void RefreshDebugWindow();

    // The key of the selected tab of a strip.
    static QString SelectedTabKey(const QTabBar* strip);
    static void SelectTab(QTabBar* strip, const QString& key);

    // Handlers, callable as the controls' events.
    void tstDebug_Click();
    void tstDebugOptions_Click();
    void lsvLogs_ColumnClick(int column); // 1-based
    void chkUseSSTP_Click();
    void chkAutoReload_Click();
    void timDebugLogs_Timer();
    void cmdUpdates_Click();
    void cmdSaveAs_Click();
    void cmdMakeScript_Click();
    void chkSendToAllServer_Click();
    void cmdSSTPTest_Click(int index);
    void cmdEventTest_Click();
    void cmdHotkeyLoad_Click();
    void cmdHotkeyUnload_Click();
    void cmdClose_Click();
    // 0: the close box or the system menu; anything else: the program is ending.
    void Form_QueryUnload(int unloadMode, bool& cancel);

    // The list remembers its last clicked column (0-based) as text; empty until the first click.
    QString lsvLogsTag() const { return lsvLogsTag_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildOptionsPage();
    void buildLogsPage();
    void layoutTabStrips();
    int columnWidth(int column) const;
    // Widens the columns of short texts (names, numbers, dates) to the rows given, never narrower:
    // those in sight at once, the others a step at a time.
    void growColumnsInSight(int firstRow, int lastRow);
    void measureSomeMore();
    void growColumnsTo(int firstRow, int lastRow);
    int textWidth(const QFontMetrics& fm, const QString& text);
    QHash<QString, int> textWidths_; // texts beyond Latin-1, as shaped
    std::array<qreal, 256> latinAdvances_{};
    std::optional<QFont> measuredIn_; // the font both were measured in
    QTimer measureLater_;
    int unmeasuredFirst_ = std::numeric_limits<int>::max();
    int unmeasuredLast_ = -1;
    void setSstpStatus(const QString& text);
    void sendOneOne(const QString& script, bool warnOnInitFault);
    void directSstp(bool useEventScript, int16_t power, int16_t event, bool warnOnFault);

    AppContext& ctx_;
    QButtonGroup* powerGroup_ = nullptr;
    QButtonGroup* eventGroup_ = nullptr;
    QWidget* tabPane_ = nullptr;
    QWidget* optionsPane_ = nullptr;
    QString lsvLogsTag_;
    // Cleared on every hide, so the next activation knows it came with showing the window.
    bool shownSinceHide_ = false;
};

// Loads the debug window (hidden) if it is not loaded yet and gives its list the columns.
void InitLogColumns(AppContext& ctx);

} // namespace nembra
