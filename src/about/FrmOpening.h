#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QTimer;

namespace nembra {

class AppContext;

struct CreditEntry {
    QString heading;
    QString text;
};

// The splash shown during start-up; from the version dialog it rolls the credits.
class FrmOpening : public QWidget {
    Q_OBJECT
public:
    explicit FrmOpening(AppContext& ctx, QWidget* parent = nullptr);

    void ShowOpeningInfo();
    // Shows the splash and lets window events run until the window system has shown and painted
    // it, for at most `bound`: on X11 the map and expose come a round trip after show().
    void ShowPainted(int boundMs = 500);
    // Sets the status line and paints it at once: the next start-up step may hold the thread.
    void SetStatusPainted(const QString& text);
    bool painted() const { return painted_; }
    void MakeCredits();
    void timEaster_Timer();

    QLabel* lblRevision = nullptr;
    std::array<QLabel*, 2> lblInfo{};
    QLabel* lblCopyright = nullptr;
    QTimer* timEaster = nullptr;

    const std::vector<CreditEntry>& credits() const { return credits_; }
    int16_t CreditIndex = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();

    AppContext& ctx_;
    bool painted_ = false;
    QPixmap background_;
    std::vector<CreditEntry> credits_;
};

} // namespace nembra
