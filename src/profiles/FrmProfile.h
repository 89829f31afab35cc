#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace nembra {

class AppContext;
class FrmMain;

// The PowerProfile editor: names and clock ranges of the profiles in memory. Each save and every
// close rebuild the profile items of frmMain's menu.
class FrmProfile : public QDialog {
    Q_OBJECT
public:
    FrmProfile(AppContext& ctx, FrmMain& frmMain, QWidget* parent = nullptr);

    static constexpr int kEditState = -1;
    static constexpr int kBrowseState = 0;

    std::array<QLabel*, 6> lblInfo{};
    std::array<QFrame*, 2> fraContainer{};
    QFrame* linInfo = nullptr;
    QListWidget* lstProfile = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QGroupBox* fraProfile = nullptr;
    QLineEdit* txtName = nullptr;
    QGroupBox* fraFrequency = nullptr;
    QSlider* sldMinFreq = nullptr;
    QSlider* sldMaxFreq = nullptr;
    QLabel* lblMinClock = nullptr;
    QLabel* lblMaxClock = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDefaults = nullptr;
    QPushButton* cmdClose = nullptr;

    int32_t MaxClock = 0;
    int32_t MinClock = 0;
    int16_t StepCount = 0;

    // The button Esc presses.
    QPushButton* cancelButton() const { return cancelButton_; }

    void FormInit();
    void RefreshProfileList();
    void ShowProfile();
    void SetEditMode(int state);
    void StoreProfile();

    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdDefaults_Click();
    void cmdClose_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void RefreshClockLabel(QLabel* label, const QSlider* slider);
    void SetDefaultAndCancel(QPushButton* defaultButton, QPushButton* cancelButton);

    AppContext& ctx_;
    FrmMain& frmMain_;
    QPushButton* cancelButton_ = nullptr;
};

// Opens the editor modeless; while one is open, brings that one forward instead.
void ShowProfileEditor(AppContext& ctx, FrmMain& frmMain);
// The editor on screen, if any (the options dialog opens on its profile tab while there is one).
FrmProfile* VisibleProfileEditor(FrmMain& frmMain);

} // namespace nembra
