#include "shell/Placement.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "platform/DesktopShell.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace nembra {

namespace {

const QScreen* Primary()
{
    return QGuiApplication::primaryScreen();
}

qreal Ratio()
{
    const QScreen* screen = Primary();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// A logical rectangle of the desktop in device pixels.
QRect Device(const QRect& logical, qreal ratio)
{
    const QPoint topLeft(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
    const QPoint end(qRound((logical.x() + logical.width()) * ratio), qRound((logical.y() + logical.height()) * ratio));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

QRect PrimaryGeometry()
{
    const QScreen* screen = Primary();
    return screen ? Device(screen->geometry(), screen->devicePixelRatio()) : QRect();
}

// The window manager's own figures where the desktop layer has them: Qt's available geometry
// is rounded to its scaled coordinates.
TaskbarStrips PrimaryStrips(DesktopShell* desktop = nullptr)
{
    const QScreen* screen = Primary();
    if (!screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    const QRect all = Device(screen->geometry(), ratio);
    QRect free;
    if (!desktop || !desktop->workArea(all, free))
        free = Device(screen->availableGeometry(), ratio);
    return StripsOf(all, free);
}

// The window in device pixels, relative to the primary screen.
QRect WindowRect(const QWidget* window)
{
    const QRect screen = PrimaryGeometry();
    // Qt scales a window's size on its own, not through its two ends.
    const qreal ratio = Ratio();
    const QRect logical = window->frameGeometry();
    const QRect frame(Device(logical, ratio).topLeft(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    return frame.translated(-screen.topLeft());
}

bool IsNone(const TaskbarRect& r)
{
    return r == TaskbarRect{};
}

// Some window managers (xfwm4) keep every move of a mapped window a few pixels off the screen
// edges, though they honour the place a window has when it is mapped. Once the window manager
// has answered a move, the real place is compared with the wanted one; where it differs the move
// is asked for again the way a pager asks, and failing that the strip is mapped anew in place.
class PlacementCheck : public QObject {
public:
    static PlacementCheck* of(QWidget* window, DesktopShell* desktop)
    {
        // No meta-object of its own: found by its name, not its type.
        auto* check = static_cast<PlacementCheck*>(window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
        if (!check)
            check = new PlacementCheck(window);
        check->desktop_ = desktop;
        return check;
    }

    void expect(QPoint logical, QPoint device)
    {
        logical_ = logical;
        device_ = device;
        attempts_ = 0;
        if (window_->isVisible())
            timer_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Show) && attempts_ < 2)
            timer_.start();
        return false;
    }

private:
    static constexpr const char* kName = "nembraPlacementCheck";

    explicit PlacementCheck(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kName));
        timer_.setSingleShot(true);
        timer_.setInterval(200);
        connect(&timer_, &QTimer::timeout, this, [this] { verify(); });
        window->installEventFilter(this);
    }

    void verify()
    {
        QPoint at;
        if (attempts_ >= 2 || !window_->isVisible() || !desktop_ || !desktop_->placedAt(window_, at) || at == device_)
            return;
        ++attempts_;
        if (attempts_ == 1) {
            desktop_->moveTo(window_, device_);
        } else {
            window_->hide();
            window_->move(logical_);
            window_->show();
        }
        timer_.start();
    }

    QWidget* window_;
    DesktopShell* desktop_ = nullptr;
    QTimer timer_;
    QPoint logical_;
    QPoint device_;
    int attempts_ = 2;
};

} // namespace

TaskbarStrips StripsOf(QRect screen, QRect available)
{
    // Rounded figures may reach a pixel past the screen; a work area spans every screen.
    available &= screen;
    if (available == screen || available.isEmpty())
        return {};
    const int w = screen.width();
    const int h = screen.height();
    const int left = available.left() - screen.left();
    const int top = available.top() - screen.top();
    const int right = (screen.x() + w) - (available.x() + available.width());
    const int bottom = (screen.y() + h) - (available.y() + available.height());
    // Right and bottom one past the strip, and 2 pixels past the screen on the outer sides.
    const TaskbarRect bottomStrip{-2, h - bottom, w + 2, h + 2};
    const TaskbarRect topStrip{-2, -2, w + 2, top};
    const TaskbarRect leftStrip{-2, -2, left, h + 2};
    const TaskbarRect rightStrip{w - right, -2, w + 2, h + 2};

    TaskbarStrips strips;
    const auto wider = [](int a, const TaskbarRect& ra, int b, const TaskbarRect& rb) {
        if (a <= 0 && b <= 0)
            return TaskbarRect{};
        return a >= b ? ra : rb;
    };
    strips.horizontal = wider(left * h, leftStrip, right * h, rightStrip);
    strips.vertical = wider(bottom * w, bottomStrip, top * w, topStrip);
    const int horizontalArea = std::max(left, right) * h;
    const int verticalArea = std::max(bottom, top) * w;
    strips.widest = verticalArea >= horizontalArea ? strips.vertical : strips.horizontal;
    if (IsNone(strips.widest))
        strips.widest = strips.horizontal;
    return strips;
}

CornerEdges EdgesOfCorner(int16_t index)
{
    switch (index) {
    case 0: return {edge::Left, edge::Top};
    case 1: return {edge::Right, edge::Top};
    case 2: return {edge::Left, edge::Bottom};
    default: return {edge::Right, edge::Bottom};
    }
}

int16_t TaskbarEdgeOf(const TaskbarRect& r)
{
    if (r.top <= 0 && r.left <= 0 && r.right >= 600)
        return edge::Top;
    if (r.top <= 0 && r.left <= 0 && r.right <= 600)
        return edge::Left;
    if (r.left > 0 || r.right < 600 || r.top < 400)
        return edge::Right;
    return edge::Bottom;
}

QPoint CornerPosition(QSize screen, const TaskbarRect& taskbar, QRect window, int16_t horizontalEdge,
                      int16_t verticalEdge)
{
    return CornerPosition(screen, taskbar, taskbar, window, horizontalEdge, verticalEdge);
}

QPoint CornerPosition(QSize screen, const TaskbarRect& horizontalTaskbar, const TaskbarRect& verticalTaskbar,
                      QRect window, int16_t horizontalEdge, int16_t verticalEdge)
{
    // A failed query reads as a left taskbar of no width, which would put a left corner 2 pixels
    // off the screen: without a panel the corner is the screen's own.
    const int16_t hEdge = IsNone(horizontalTaskbar) ? -1 : TaskbarEdgeOf(horizontalTaskbar);
    const int16_t vEdge = IsNone(verticalTaskbar) ? -1 : TaskbarEdgeOf(verticalTaskbar);
    const int taskbarWidth = int16_t(horizontalTaskbar.right - horizontalTaskbar.left);
    const int taskbarHeight = int16_t(verticalTaskbar.bottom - verticalTaskbar.top);
    QPoint at = window.topLeft();
    if (horizontalEdge == edge::Right) {
        at.setX(screen.width() - window.width());
        if (hEdge == edge::Right)
            at.rx() += -taskbarWidth + 2;
    } else if (horizontalEdge == edge::Left) {
        at.setX(0);
        if (hEdge == edge::Left)
            at.rx() += taskbarWidth - 2;
    }
    if (verticalEdge == edge::Top) {
        at.setY(0);
        if (vEdge == edge::Top)
            at.ry() += taskbarHeight - 2;
    } else if (verticalEdge == edge::Bottom) {
        at.setY(screen.height() - window.height());
        if (vEdge == edge::Bottom)
            at.ry() += -taskbarHeight + 2;
    }
    // A screen narrower than the strip: its left end, with the grip and the menu button, stays
    // on the screen so it can still be dragged and opened.
    if (horizontalEdge == edge::Right || horizontalEdge == edge::Left)
        at.setX(std::max(at.x(), 0));
    if (verticalEdge == edge::Top || verticalEdge == edge::Bottom)
        at.setY(std::max(at.y(), 0));
    return at;
}

int16_t NearestCornerOf(QSize screen, QRect window, int16_t& horizontalEdge, int16_t& verticalEdge)
{
    const int cx = int(RoundHalfEven(screen.width() / 2.0));
    const int cy = int(RoundHalfEven(screen.height() / 2.0));
    const int wx = int16_t(RoundHalfEven(window.left() + window.width() / 2.0));
    const int wy = int16_t(RoundHalfEven(window.top() + window.height() / 2.0));
    horizontalEdge = cx - wx < 0 ? edge::Right : edge::Left;
    verticalEdge = cy - wy >= 0 ? edge::Top : edge::Bottom;
    if (verticalEdge == edge::Top)
        return horizontalEdge == edge::Left ? 0 : 1;
    return horizontalEdge == edge::Left ? 2 : 3;
}

int GetScreenWidth()
{
    return PrimaryGeometry().width();
}

int GetScreenHeight()
{
    return PrimaryGeometry().height();
}

TaskbarRect GetTaskbarRect()
{
    return PrimaryStrips().widest;
}

int16_t GetTaskbarWidth()
{
    const TaskbarRect r = GetTaskbarRect();
    return int16_t(r.right - r.left);
}

int16_t GetTaskbarHeight()
{
    const TaskbarRect r = GetTaskbarRect();
    return int16_t(r.bottom - r.top);
}

int16_t GetTaskbarEdge()
{
    return TaskbarEdgeOf(GetTaskbarRect());
}

void MoveToCorner(QWidget* window, int16_t horizontalEdge, int16_t verticalEdge)
{
    MoveToCorner(nullptr, window, horizontalEdge, verticalEdge);
}

void MoveToCorner(DesktopShell* desktop, QWidget* window, int16_t horizontalEdge, int16_t verticalEdge)
{
    if (!window)
        return;
    const QRect screen = PrimaryGeometry();
    const TaskbarStrips strips = PrimaryStrips(desktop);
    const QPoint at = CornerPosition(screen.size(), strips.horizontal, strips.vertical, WindowRect(window),
                                     horizontalEdge, verticalEdge);
    // Converted back to the toolkit's coordinates once, here. Where a panel's edge falls between
    // two of them (an odd width at twice the ratio) the strip keeps off the panel rather than
    // overlap it: up from a left or top edge, down towards a right or bottom one.
    const qreal ratio = Ratio();
    const QPoint device = at + screen.topLeft();
    const auto logical = [ratio](int pixels, bool towardsEnd) {
        const qreal value = pixels / ratio;
        return int(towardsEnd ? std::floor(value + 1e-9) : std::ceil(value - 1e-9));
    };
    const bool alongX = horizontalEdge == edge::Right || horizontalEdge == edge::Left;
    const bool alongY = verticalEdge == edge::Bottom || verticalEdge == edge::Top;
    const QPoint keep = window->pos();
    const QPoint target(alongX ? logical(device.x(), horizontalEdge == edge::Right) : keep.x(),
                        alongY ? logical(device.y(), verticalEdge == edge::Bottom) : keep.y());
    window->move(target);
    if (desktop) {
        // Qt offers the window manager its rounded resize step again with every move.
        desktop->keepFixedSize(window);
        // The window manager is asked for the exact pixel where Qt's rounding misses it.
        const QPoint exact(alongX ? device.x() : qRound(keep.x() * ratio), alongY ? device.y() : qRound(keep.y() * ratio));
        PlacementCheck::of(window, desktop)->expect(target, exact);
    }
}

int16_t GetNearestCorner(QWidget* window, int16_t& horizontalEdge, int16_t& verticalEdge)
{
    return NearestCornerOf(PrimaryGeometry().size(), WindowRect(window), horizontalEdge, verticalEdge);
}

void mnuIndicatorPosList_Click(AppContext& ctx, FrmMain& frmMain, int16_t index)
{
    if (index >= 0 && index <= 3) {
        const CornerEdges edges = EdgesOfCorner(index);
        MoveToCorner(ctx.platform.desktop, ctx.forms.frmIndicator.data(), edges.horizontal, edges.vertical);
    }
    for (int16_t i = 0; i < int16_t(frmMain.mnuIndicatorPosList.size()); ++i) {
        if (i == index) {
            ctx.env.Position = i;
            frmMain.mnuIndicatorPosList[std::size_t(i)]->setChecked(true);
        } else {
            frmMain.mnuIndicatorPosList[std::size_t(i)]->setChecked(false);
        }
    }
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmMain"), QStringLiteral("mnuIndicatorPosList_Click"),
             QStringLiteral("Index: ") + QString::number(index));
}

} // namespace nembra
