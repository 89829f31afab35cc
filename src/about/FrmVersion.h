#pragma once

#include "dialogs/LinkField.h"

#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;

namespace nembra {

class AppContext;

// One piece of the logo; draws its double-size picture where the screen has the pixels for it.
class LogoPiece : public QWidget {
public:
    LogoPiece(int index, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon picture_;
};

// The invisible corner that hides the credits.
class EasterArea : public QWidget {
    Q_OBJECT
public:
    explicit EasterArea(QWidget* parent);
    bool armed = false; // the last release had Shift and Ctrl held, and nothing else
Q_SIGNALS:
    void rollCredits();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The summary page's background.
class SummaryPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Nembraのバージョン情報": the product summary and the file and version details of the components.
class FrmVersion : public QDialog {
    Q_OBJECT
public:
    // `timMain` is the poll timer the logo animation pauses.
    FrmVersion(AppContext& ctx, QTimer* timMain, QWidget* parent = nullptr);
    ~FrmVersion() override;

    static constexpr int kPieces = 8;
    // Where each piece comes to rest, in pixels from the page's top.
    static constexpr std::array<int, kPieces> kHomeTop = {326, 314, 287, 265, 236, 214, 192, 176};

    QLabel* lblFileList = nullptr;
    QComboBox* cboFileName = nullptr;
    QPushButton* cmdClose = nullptr;

    SummaryPage* picGeneral = nullptr;
    QLabel* lblProduct = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblRevision = nullptr;
    QLabel* lblCopyright = nullptr;
    std::array<LinkField*, 2> txtURL{};
    QTreeWidget* lsvGeneral = nullptr;
    std::array<LogoPiece*, kPieces> imgLogoMotion{};
    EasterArea* imgEaster = nullptr;

    QTabBar* tstInfo = nullptr;
    QFrame* fraTabPane = nullptr;
    std::array<QFrame*, 2> fraInfo{}; // 0 the file's properties, 1 its version resource
    QLabel* picIcon = nullptr;
    QLineEdit* txtFileName = nullptr;
    std::array<QLineEdit*, 8> txtProperty{};
    std::array<QCheckBox*, 3> chkAttribute{};
    std::array<QLineEdit*, 3> txtVersion{};
    QGroupBox* fraDetail = nullptr;
    QListWidget* lstVersionResource = nullptr;
    QPlainTextEdit* txtVersionDetail = nullptr;
    QTimer* timLogoMotion = nullptr;

    QString CreateExePath() const { return paths_[0]; }
    QString CreateDLLPath() const { return paths_[1]; }
    QString CreateKeyhookPath() const { return paths_[2]; }
    QString CreateSSTPPath() const { return paths_[3]; }
    QString GetSelectedFilePath() const;

    void cboFileName_Click();
    void tstInfo_Click();
    void lstVersionResource_Click();
    void timLogoMotion_Timer();
    void ShowFileProperties(const QString& path);
    // The piece's Top in twips, as the animation moves it.
    int pieceTop(int k) const { return top_[std::size_t(k)]; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    void growToValues();
    void InitVersionDialog();
    void InitFilePaths();
    void InitLogoMotion();
    void movePiece(int k, int topTwips);
    void resumePolling();
    void rollCredits();
    void buildSummaryPage();
    void buildFilePages();

    AppContext& ctx_;
    QPointer<QTimer> timMain_;
    bool pollPaused_ = false;
    std::array<QString, 8> paths_;
    std::array<int, kPieces> homeTop_{}; // twips
    std::array<int, kPieces> homeLeft_{};
    std::array<int, kPieces> speed_{}; // pixels per tick
    std::array<int, kPieces> top_{};
};

// Opens the version dialog modeless, or brings the open one forward.
void ShowVersionDialog(AppContext& ctx, QTimer* timMain);

// The "OSの種類" row: the Windows name of the tag with its version, or the real system's name.
QString OsKindText(AppContext& ctx);
// "1,048,576": a byte count in KB, grouped.
QString FormatKilobytes(uint64_t bytes);
// The "開発環境" row.
QString DevelopmentEnvironment();

} // namespace nembra
