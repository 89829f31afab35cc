#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;

namespace nembra {

class AppContext;
class ImageControl;

// The indicator: a borderless strip with the battery and processor figures and the tool buttons.
class FrmIndicator : public QWidget {
    Q_OBJECT
public:
    explicit FrmIndicator(AppContext& ctx, QWidget* parent = nullptr);

    // 0 grip, 1 menu button, 2 wordmark, 3 power state, 4 "%", 5 remaining time, 6 "分", 7 and 8 separators.
    std::array<ImageControl*, 9> imgCommon{};
    // 0 standby, 1 hibernate, 2 close.
    std::array<ImageControl*, 3> imgToolBar{};
    QLabel* lblBatteryPercentage = nullptr;
    QLabel* lblBatteryLife = nullptr;
    QLabel* lblCPUInfo = nullptr;

    AppContext& context() { return ctx_; }

    // The persistent drawing surface under the controls; keeps what was painted on it until it is
    // painted over, and follows the window's size.
    QImage& background();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppContext& ctx_;
    QImage background_;
};

} // namespace nembra
