#pragma once

#include "core/History.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>

namespace nembra {

// The power history drawn: charge (left scale, 0 to 100 %) and clock (right scale, up to the
// highest in view) over the last `hours`, mains periods shaded, the times the program was not running
// hatched, and the reading under the pointer written out. It reads the samples only when painted.
class HistoryGraph : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGraph(QWidget* parent = nullptr);

    // Held, not copied: the history outlives the window.
    void setSamples(const std::deque<HistorySample>* samples, int64_t now);
    void setHours(int hours);
    int hours() const { return hours_; }
    // The reading nearest to x within the time in view; empty where there is none.
    std::optional<HistorySample> sampleAt(int x) const;
    // Where the pointer stands, or none: what a test or the mouse sets.
    void pointAt(std::optional<int> x);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    QRect plot() const;
    double xOf(int64_t time) const;

    const std::deque<HistorySample>* samples_ = nullptr;
    int64_t now_ = 0;
    int hours_ = 8;
    std::optional<int> pointer_;
};

} // namespace nembra
