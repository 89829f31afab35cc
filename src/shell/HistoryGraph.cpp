/*
 * Draws the power history as one picture rebuilt from scratch on each paint. The setters only
 * store what to show (samples, present time, hours, pointer position) and ask for a repaint;
 * painting then maps times to pixels and lays down shading, grid, curves, scales, pointer reading
 * and frame in that order. The samples are read through a held pointer, so they must stay alive,
 * and they must run from oldest to newest, since each is compared with the one after it.
 */
#include "shell/HistoryGraph.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace nembra {

namespace {

const QColor kCharge(0, 140, 40);
const QColor kClock(30, 80, 210);
const QColor kMains(255, 232, 160);
const QColor kAbsent(200, 200, 200);

// Local time without a date, so over 48 hours both end labels normally read the same.
QString ClockText(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("HH:mm"));
}

} // namespace

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picHistory"));
    // Without tracking, Qt sends move events only while a button is held, and the reading would
    // not follow a hovering pointer.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Null is accepted and draws as an empty history. `now` is the right edge of the graph, which does
// not advance until the next call.
void HistoryGraph::setSamples(const std::deque<HistorySample>* samples, int64_t now)
{
    samples_ = samples;
    now_ = now;
    update();
}

void HistoryGraph::setHours(int hours)
{
    hours_ = hours;
    update();
}

void HistoryGraph::pointAt(std::optional<int> x)
{
    pointer_ = x;
    update();
}

// Leaves one pixel around for the frame and a text line below for the times. A 300 by 120 widget
// with a 15 pixel font gets a plot of 298 by 102 at (1, 1).
QRect HistoryGraph::plot() const
{
    const int label = fontMetrics().height();
    return QRect(1, 1, width() - 2, height() - label - 3);
}

// Linear over the hours in view: with 8 hours, a time 4 hours back gives 14400 / 28800, the middle
// of the plot. Older times land left of the plot, and now_ lands just past its last pixel.
double HistoryGraph::xOf(int64_t time) const
{
    const QRect r = plot();
    const double span = double(hours_) * 3600;
    return r.left() + (double(time - now_) + span) / span * r.width();
}

// On equal distance the earlier reading wins. The reach is 4 pixels or the width of History::kGap
// at the present scale, whichever is larger, so it widens when fewer hours are shown.
std::optional<HistorySample> HistoryGraph::sampleAt(int x) const
{
    if (!samples_)
        return std::nullopt;
    const int64_t from = now_ - int64_t(hours_) * 3600;
    std::optional<HistorySample> best;
    double distance = 0;
    for (const HistorySample& s : *samples_) {
        if (s.time < from || s.time > now_)
            continue;
        const double d = std::abs(xOf(s.time) - x);
        if (!best || d < distance) {
            best = s;
            distance = d;
        }
    }
    // Nothing within a few pixels is the program not running there.
    if (best && distance > std::max(4.0, double(History::kGap) / (hours_ * 3600.0) * plot().width()))
        return std::nullopt;
    return best;
}

void HistoryGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect r = plot();
    p.fillRect(r, palette().color(QPalette::Base));
    const int64_t from = now_ - int64_t(hours_) * 3600;

    // Readings up to one gap older than the left edge are kept too, so that shading and curves
    // enter from the edge instead of starting at the first reading inside; the clip cuts off the
    // excess.
    std::vector<const HistorySample*> shown;
    if (samples_) {
        for (const HistorySample& s : *samples_)
            if (s.time >= from - History::kGap && s.time <= now_)
                shown.push_back(&s);
    }
    // Starting at 1 keeps the division for the clock curve valid when no reading has a clock, and
    // later tells that there is no clock scale to write.
    int32_t top = 1;
    for (const HistorySample* s : shown)
        top = std::max(top, s->mhz);

    p.save();
    p.setClipRect(r);
    // Mains periods, then the program's absences: from the first reading in view, a gap is any
    // stretch between readings further apart than the program's own interval allows.
    const auto stretch = [&](double a, double b, const QBrush& brush) {
        // QRect::bottom() is the last row inside, while QRectF ends at its edge; without the added
        // 1 the bottom row would stay unshaded.
        p.fillRect(QRectF(QPointF(a, r.top()), QPointF(b, r.bottom() + 1)), brush);
    };
    if (shown.empty())
        stretch(r.left(), r.right() + 1, QBrush(kAbsent, Qt::BDiagPattern));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const HistorySample& s = *shown[i];
        // The newest reading is taken to last until now_, so when it is older than the gap the
        // stretch up to the right edge is hatched. A reading's power source holds until the next
        // reading.
        const int64_t next = i + 1 < shown.size() ? shown[i + 1]->time : now_;
        if (next - s.time > History::kGap) {
            stretch(xOf(s.time), xOf(next), QBrush(kAbsent, Qt::BDiagPattern));
            continue;
        }
        if (s.source == 1)
            stretch(xOf(s.time), xOf(next), kMains);
    }
    if (!shown.empty() && shown.front()->time > from)
        stretch(r.left(), xOf(shown.front()->time), QBrush(kAbsent, Qt::BDiagPattern));

    p.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
    for (int q = 1; q < 4; ++q) {
        const int y = r.top() + r.height() * q / 4;
        p.drawLine(r.left(), y, r.right(), y);
    }

    p.setRenderHint(QPainter::Antialiasing);
    // `value` gives a height from 0 to 1, or nothing where the reading lacks that figure. A
    // missing figure or too long a gap ends the current stroke, and the next usable reading starts
    // a new one, so no line bridges time without data.
    const auto line = [&](const QColor& colour, auto value) {
        QPainterPath path;
        bool open = false;
        int64_t last = 0;
        for (const HistorySample* s : shown) {
            const std::optional<double> v = value(*s);
            if (!v || (open && s->time - last > History::kGap)) {
                open = false;
                if (!v)
                    continue;
            }
            // 1 falls on the top row and 0 on the bottom row, hence the height less one.
            const QPointF at(xOf(s->time), r.bottom() - *v * (r.height() - 1));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
            last = s->time;
        }
        p.setPen(QPen(colour, 1.5));
        p.drawPath(path);
    };
    // Scaled to the highest clock in view: with a top of 800, a reading of 600 is drawn at 0.75.
    // Zero or less counts as no clock.
    line(kClock, [&](const HistorySample& s) -> std::optional<double> {
        return s.mhz > 0 ? std::optional<double>(double(s.mhz) / top) : std::nullopt;
    });
    line(kCharge, [](const HistorySample& s) -> std::optional<double> {
        return s.percent >= 0 ? std::optional<double>(s.percent / 100.0) : std::nullopt;
    });
    // The lines and boxes from here on sit on whole pixels, and smoothing would blur them.
    p.setRenderHint(QPainter::Antialiasing, false);

    // The scales: charge on the left, clock on the right.
    QFont small = font();
    p.setFont(small);
    const QFontMetrics fm(small);
    // On a veil of the background, so a line at the top leaves them readable.
    const auto scale = [&](const QString& text, Qt::Alignment side, const QColor& colour) {
        const QRect at = QStyle::alignedRect(Qt::LeftToRight, side | Qt::AlignTop, fm.size(0, text) + QSize(4, 0), r.adjusted(1, 1, -1, 0));
        QColor veil = palette().color(QPalette::Base);
        veil.setAlpha(200);
        p.fillRect(at, veil);
        p.setPen(colour);
        p.drawText(at, Qt::AlignCenter, text);
    };
    scale(QStringLiteral("100%"), Qt::AlignLeft, kCharge);
    if (top > 1)
        scale(QString::number(top) + QStringLiteral("MHz"), Qt::AlignRight, kClock);

    if (pointer_) {
        // Looked up at each paint rather than when the mouse moves, so new samples or another time
        // span update the reading under a resting pointer.
        if (const std::optional<HistorySample> s = sampleAt(*pointer_)) {
            const int x = int(xOf(s->time));
            p.setPen(palette().color(QPalette::Text));
            p.drawLine(x, r.top(), x, r.bottom());
            QString text = ClockText(s->time) + u' ' + (s->percent >= 0 ? QString::number(s->percent) + u'%' : QStringLiteral("不明"));
            if (s->mhz > 0)
                text += u' ' + QString::number(s->mhz) + QStringLiteral("MHz");
            // A negative power is left out, but zero is written: 12340 becomes 12.3W and 0 becomes
            // 0.0W.
            if (s->milliwatts >= 0)
                text += u' ' + QString::number(s->milliwatts / 1000.0, 'f', 1) + u'W';
            const QRect box = fm.boundingRect(text).adjusted(-3, -1, 3, 1);
            QRect at(QPoint(0, 0), box.size());
            at.moveCenter(QPoint(x, r.center().y()));
            // The box is centred on its reading, then pushed inward near the sides so the clip
            // does not cut its text.
            at.moveLeft(std::clamp(at.left(), r.left(), r.right() - at.width()));
            p.fillRect(at, palette().color(QPalette::ToolTipBase));
            p.setPen(palette().color(QPalette::ToolTipText));
            // A one-pixel outline extends one past the rectangle's width and height, so it is
            // shrunk to stay on the filled box.
            p.drawRect(at.adjusted(0, 0, -1, -1));
            p.drawText(at, Qt::AlignCenter, text);
        }
    }
    // Lifts the clip, as the frame and the time labels lie outside the plot.
    p.restore();

    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(-1, -1, 0, 0));
    p.setPen(palette().color(QPalette::WindowText));
    const QRect labels(r.left(), r.bottom() + 2, r.width(), fm.height());
    p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, ClockText(from));
    p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, ClockText(now_));
    if (shown.empty())
        p.drawText(r, Qt::AlignCenter, QStringLiteral("記録はまだありません"));
}

void HistoryGraph::mouseMoveEvent(QMouseEvent* event)
{
    pointAt(int(event->position().x()));
}

// Without this the last reading would stay written out after the pointer has gone.
void HistoryGraph::leaveEvent(QEvent*)
{
    pointAt(std::nullopt);
}

} // namespace nembra
