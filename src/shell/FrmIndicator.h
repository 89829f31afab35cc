#pragma once

#include "shell/FigureLabel.h"
#include "shell/StripPart.h"

#include <QImage>
#include <QLine>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>

class QPainter;
class QTimer;

namespace nembra {

class AppContext;
class FrmMain;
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
    FigureLabel* lblBatteryPercentage = nullptr;
    FigureLabel* lblBatteryLife = nullptr;
    FigureLabel* lblCPUInfo = nullptr;

    // The frame as the last layout placed it: outer and inner rectangle, then the light edges
    // (top and left of the outer, top and left of the inner). Lines leave out their end point.
    std::array<QRect, 2> shpBorder{};
    std::array<QLine, 4> linBorder{};
    // Where the last layout put each image; the press effect moves an image away and back.
    std::array<int, 9> homeLeftCommon{};
    std::array<int, 3> homeLeftToolBar{};

    AppContext& context() { return ctx_; }

    // Puts a changed control on screen: at once (or when the open batch closes) on the strip it lies
    // on, else by the usual round.
    static void RepaintPart(QWidget* widget, StripPart* part);
    // While one is open, the parts that change reach the screen together when it closes: a poll
    // tick may change a figure and a picture.
    class PaintBatch {
    public:
        explicit PaintBatch(FrmIndicator& strip) : strip_(strip) { ++strip_.batchDepth_; }
        ~PaintBatch();
        PaintBatch(const PaintBatch&) = delete;
        PaintBatch& operator=(const PaintBatch&) = delete;

    private:
        FrmIndicator& strip_;
    };

    // The persistent drawing surface under the controls; keeps what was painted on it until it is
    // painted over, and follows the window's size.
    QImage& background();

    // Load runs once, at the latest when the window is first shown; it lays the window out.
    void Form_Load();
    bool isLoaded() const { return loaded_; }
    // Lays the window out again, with or without the LongRun information.
    void IndicatorInit();
    void setVisible(bool visible) override;

    // The gestures, as the mouse events arrive at the controls.
    void imgCommon_MouseDown(int index, Qt::MouseButton button);
    void imgCommon_MouseUp(int index, Qt::MouseButton button);
    void imgCommon_MouseMove(int index, Qt::MouseButtons buttons, QPoint globalPos);
    void imgCommon_DblClick(int index);
    void imgToolBar_MouseDown(int index, Qt::MouseButton button);
    void imgToolBar_MouseUp(int index, Qt::MouseButton button);
    void lblBatteryPercentage_MouseUp(Qt::MouseButton button);
    void lblBatteryLife_MouseUp(Qt::MouseButton button);
    void lblCPUInfo_MouseUp(Qt::MouseButton button);
    void lblCPUInfo_DblClick();
    void Form_MouseMove(Qt::MouseButtons buttons);
    void Form_QueryUnload();

    // True while the grip is being dragged.
    bool isDragging() const { return drag_ != Drag::None; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Pending, System, Manual, Settling };

    void FormInit();
    // Draws `area` of the strip, the controls included: they draw nothing themselves.
    void paintStrip(QPainter& p, const QRect& area);
    // `part` covers `area` and has changed; none when several changes were merged into the area.
    struct Pending {
        QRect area;
        StripPart* part;
    };
    void repaintPart(const Pending& change);
    void repaintNow(const Pending* pending, int count);
    FrmMain* mainForm() const;
    void popup(int16_t mode);
    void logUser(const char* procedure, const QString& message);
    void pressEffect(QWidget* image);
    void releaseEffect(QWidget* image, int homeLeft);
    void endDrag();
    void dock();
    void redockAtStoredCorner();

    AppContext& ctx_;
    QImage background_;
    bool loaded_ = false;
    Drag drag_ = Drag::None;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
    QTimer* settle_ = nullptr;
    QTimer* redock_ = nullptr;
    int batchDepth_ = 0;
    std::array<Pending, 4> pending_{};
    int pendingCount_ = 0;
    bool pressed_ = false; // an image moved by the press effect may lie over a neighbour
};

} // namespace nembra
