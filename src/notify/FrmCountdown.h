#pragma once

#include <QString>
#include <QDialog>

#include <chrono>

class QLabel;
class QPushButton;
class QTimer;

namespace nembra {

class AppContext;

// The small window on top that counts down to the critical action: what will happen, the seconds
// left, "今すぐ実行" and "キャンセル". Closing it (or Escape) is a cancel. Not modal: the program
// ticks on and the window stands down by itself when the mains come back.
class FrmCountdown : public QDialog {
    Q_OBJECT
public:
    // One second of the countdown lasts `tick`. Made once and used for every countdown.
    explicit FrmCountdown(AppContext& ctx, std::chrono::milliseconds tick = std::chrono::seconds(1));

    // Shows the window and starts counting; `what` completes "… 秒後に" (for example "休止状態にします。").
    void begin(int percent, const QString& what, int seconds);
    // Stops counting and hides the window, without a cancel.
    void halt();
    bool counting() const { return !ended_; }
    int secondsLeft() const { return left_; }

    QLabel* lblMessage = nullptr;
    QLabel* lblCountdown = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* cmdRunNow = nullptr;
    QPushButton* cmdCancel = nullptr;

Q_SIGNALS:
    void secondsLeftChanged(int seconds);
    // The countdown ran out or the user chose "今すぐ実行".
    void runRequested();
    void cancelRequested();

public Q_SLOTS:
    void reject() override;

private:
    void showLeft();

    AppContext& ctx_;
    QString what_;
    int left_ = 0;
    QTimer* timer_ = nullptr;
    bool ended_ = true;
};

} // namespace nembra
