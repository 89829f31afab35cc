/*
 * Runs a narrow frameless strip of pictures and figures that docks at a screen corner. The first
 * show loads it, and FormInit places the controls from left to right and may run again whenever a
 * width changes. The strip paints its controls itself over one background image: a changed control
 * reports through RepaintPart, and repaintNow draws it at once or leaves it to Qt. Mouse events of
 * the controls arrive in eventFilter, which hands them to the handlers by index. A drag of the
 * grip moves through the drag_ states and ends in dock(), which picks the nearest corner.
 */
#include "shell/FrmIndicator.h"

#include "core/AppContext.h"
#include "core/Commands.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "platform/DesktopShell.h"
#include "shell/ControlName.h"
#include "shell/FigureLabel.h"
#include "shell/FrmMain.h"
#include "shell/ImageControl.h"
#include "shell/MenuCommands.h"
#include "shell/Placement.h"
#include "shell/PopupMenu.h"
#include "shell/TrayIcon.h"
#include "shell/WindowHelpers.h"

#include <QAction>
#include <QBackingStore>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <stdexcept>
#include <vector>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmIndicator");

// Any button but the left one is named as the right one, so callers sort out other buttons first.
QString ButtonText(Qt::MouseButton button)
{
    return button == Qt::LeftButton ? QStringLiteral(", vbLeftButton") : QStringLiteral(", vbRightButton");
}

bool Counted(Qt::MouseButton button)
{
    return button == Qt::LeftButton || button == Qt::RightButton;
}

} // namespace

// Only builds the controls and connections. Positions, the strip's size and the frame wait for
// FormInit, which the first show runs through Form_Load.
FrmIndicator::FrmIndicator(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmIndicator"));
    struct Art {
        const char* resource;
        QSize size;
        const char* tip;
    };
    // The position in this list is the index used throughout: 0 is the grip that drags, 1 opens
    // the menu, 3 and 5 lead to the power status, and separator 7 comes and goes with lblCPUInfo.
    const Art common[] = {
        {":/grip.png", {3, 16}, nullptr},      {":/indicator19.png", {16, 16}, "メニュー"},
        {":/wordmark.png", {57, 8}, nullptr},  {":/indicator00.png", {16, 16}, "電源状態"},
        {":/percent.png", {7, 9}, nullptr},    {":/indicator07.png", {16, 16}, "残り時間"},
        {":/minutes.png", {9, 9}, nullptr},    {":/separator.png", {2, 16}, nullptr},
        {":/separator.png", {2, 16}, nullptr},
    };
    for (int i = 0; i < 9; ++i) {
        auto* img = new ImageControl(ControlName("imgCommon", i), this);
        img->setPicture(ImageControl::artwork(QLatin1String(common[i].resource)), common[i].size);
        if (common[i].tip)
            img->setToolTip(QString::fromUtf8(common[i].tip));
        imgCommon[std::size_t(i)] = img;
    }
    const Art tools[] = {
        {":/standby.png", {16, 16}, "スタンバイ"}, {":/hibernate.png", {16, 16}, "ハイバネーション"}, {":/close.png", {16, 16}, "閉じる"}};
    for (int i = 0; i < 3; ++i) {
        auto* img = new ImageControl(ControlName("imgToolBar", i), this);
        img->setPicture(ImageControl::artwork(QLatin1String(tools[i].resource)), tools[i].size);
        img->setToolTip(QString::fromUtf8(tools[i].tip));
        imgToolBar[std::size_t(i)] = img;
    }
    lblBatteryPercentage = new FigureLabel(QStringLiteral("lblBatteryPercentage"), {21, 13}, this);
    lblBatteryLife = new FigureLabel(QStringLiteral("lblBatteryLife"), {25, 13}, this);
    lblCPUInfo = new FigureLabel(QStringLiteral("lblCPUInfo"), {69, 13}, this);
    // A four-digit clock ("3400MHz/0.0V") does not fit the designed 69 pixels: the label and the
    // strip grow, and a docked strip stays in its corner.
    lblCPUInfo->setGrowable(true);
    connect(lblCPUInfo, &FigureLabel::widthWanted, this, [this](int width) {
        lblCPUInfo->setFixedWidth(width);
        // Before the load the new width is enough, because FormInit will place everything by it.
        if (!loaded_)
            return;
        FormInit();
        // FormInit keeps the window's top left corner, so a strip docked on the right would no
        // longer end at the screen edge after a change of width. A position outside 0 to 3 is no
        // corner, and a strip being dragged must not be pulled away.
        if (ctx_.env.Position >= 0 && ctx_.env.Position <= 3 && !isDragging()) {
            const CornerEdges edges = EdgesOfCorner(ctx_.env.Position);
            MoveToCorner(ctx_.platform.desktop, this, edges.horizontal, edges.vertical);
        }
    });

    // A panel that comes, goes or moves, or a screen that changes size, would leave the strip
    // covered or adrift: it docks again at its corner once the changes settle.
    redock_ = new QTimer(this);
    redock_->setSingleShot(true);
    // Each start() begins the 300 ms anew, so a burst of screen changes leads to one docking, 300
    // ms after the last of them.
    redock_->setInterval(300);
    connect(redock_, &QTimer::timeout, this, [this] { redockAtStoredCorner(); });
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, redock_, qOverload<>(&QTimer::start));
        connect(screen, &QScreen::availableGeometryChanged, redock_, qOverload<>(&QTimer::start));
    };
    // Screens present now are watched here, later ones from screenAdded on.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        redock_->start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, redock_, qOverload<>(&QTimer::start));
    connect(qApp, &QGuiApplication::primaryScreenChanged, redock_, qOverload<>(&QTimer::start));
    if (ctx_.platform.desktop) {
        // The callback is not tied to a QObject and nothing here takes it back, so it checks
        // whether the timer still exists.
        QPointer<QTimer> redock = redock_;
        ctx_.platform.desktop->watchWorkArea([redock] {
            if (redock)
                redock->start();
        });
    }

    // After the window manager's move the new place arrives a moment after the button release;
    // the indicator docks once it is known, or after this long at the latest.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(250);
    connect(settle_, &QTimer::timeout, this, [this] { dock(); });

    imgCommon[0]->setCursor(Qt::SizeAllCursor);
    // The strip is seldom the active window; its tips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Without the filter on each control no click, double-click or drag would reach the handlers
    // below.
    for (QWidget* w : imgCommon)
        w->installEventFilter(this);
    for (QWidget* w : imgToolBar)
        w->installEventFilter(this);
    for (QWidget* w : {lblBatteryPercentage, lblBatteryLife, lblCPUInfo})
        w->installEventFilter(this);
}

// Returns the image under the controls, in device pixels: a strip 22 high has 33 rows at a ratio
// of 1.5. When size or ratio changes, the old picture is carried over from the top left and the
// window colour fills what is new. The reference is to the member itself, so drawing into it
// changes what later paints show.
QImage& FrmIndicator::background()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (background_.size() != pixels) {
        QImage resized(pixels, QImage::Format_RGB32);
        resized.setDevicePixelRatio(ratio);
        resized.fill(palette().color(QPalette::Window));
        QPainter p(&resized);
        p.drawImage(0, 0, background_);
        // The painter has to let go of the image before it is moved into the member.
        p.end();
        background_ = std::move(resized);
    }
    return background_;
}

void FrmIndicator::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    paintStrip(p, event->rect());
}

void FrmIndicator::paintStrip(QPainter& p, const QRect& area)
{
    const qreal ratio = devicePixelRatioF();
    const QImage& under = background();
    // The target is in window coordinates but the source rectangle in image pixels, hence the
    // factor on the source alone.
    p.drawImage(area, under, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));

    // The frame lies over the gradation. Filled one-pixel strips stay crisp at any pixel ratio.
    if (!rect().adjusted(2, 2, -2, -2).contains(area)) {
        // The frame is two pixels deep, so an area wholly inside it skips this block. In a strip
        // 22 high, a label 13 high covers rows 4 to 16 and never touches the frame.
        const QPalette& pal = palette();
        const auto outline = [&p](const QRect& r, const QColor& c) {
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
        };
        // The end pixel is left out: the line from 0 to width - 1 fills x 0 to width - 2. The far
        // corner pixels thus keep the colour of the outline drawn before.
        const auto line = [&p](const QLine& l, const QColor& c) {
            if (l.dy() == 0)
                p.fillRect(QRect(qMin(l.x1(), l.x2()), l.y1(), qAbs(l.dx()), 1), c);
            else
                p.fillRect(QRect(l.x1(), qMin(l.y1(), l.y2()), 1, qAbs(l.dy())), c);
        };
        // The order matters: the light lines cover the top and left edges of the outlines, and the
        // dark colours remain at the bottom and right.
        outline(shpBorder[0], pal.color(QPalette::Shadow));
        outline(shpBorder[1], pal.color(QPalette::Dark));
        line(linBorder[0], pal.color(QPalette::Midlight));
        line(linBorder[1], pal.color(QPalette::Midlight));
        line(linBorder[2], pal.color(QPalette::Light));
        line(linBorder[3], pal.color(QPalette::Light));
    }

    // The controls, in the order they lie on one another.
    const auto draw = [&](auto* control) {
        if (!control->isHidden() && control->geometry().intersects(area))
            control->drawOn(p, under);
    };
    for (ImageControl* image : imgCommon)
        draw(image);
    for (ImageControl* image : imgToolBar)
        draw(image);
    for (FigureLabel* label : {lblBatteryPercentage, lblBatteryLife, lblCPUInfo})
        draw(label);
}

// Outside a batch the change is drawn at once; inside one it waits for the outermost PaintBatch to
// end.
void FrmIndicator::repaintPart(const Pending& change)
{
    if (batchDepth_ == 0) {
        repaintNow(&change, 1);
        return;
    }
    if (pendingCount_ < int(pending_.size())) {
        pending_[std::size_t(pendingCount_++)] = change;
    } else {
        // With all places taken, the last one grows to enclose this change as well. It then covers
        // more than one control, so its part is cleared and paintStrip redraws the whole
        // rectangle.
        pending_.back().area |= change.area;
        pending_.back().part = nullptr;
    }
}

// The way in for controls that changed. A hidden one needs nothing, since showing it paints it,
// and one whose parent is not this strip falls back to an ordinary update().
void FrmIndicator::RepaintPart(QWidget* widget, StripPart* part)
{
    if (!widget->isVisible())
        return;
    if (auto* strip = qobject_cast<FrmIndicator*>(widget->parentWidget()))
        strip->repaintPart({widget->geometry(), part});
    else
        widget->update();
}

FrmIndicator::PaintBatch::~PaintBatch()
{
    // An inner batch leaves its changes to the outer one; only the last to end draws them.
    if (--strip_.batchDepth_ > 0 || strip_.pendingCount_ == 0)
        return;
    const int count = strip_.pendingCount_;
    // Reset before drawing, while the entries themselves stay readable in pending_ for the call
    // below.
    strip_.pendingCount_ = 0;
    strip_.repaintNow(strip_.pending_.data(), count);
}

void FrmIndicator::repaintNow(const Pending* pending, int count)
{
    // A figure changes four times a second: it goes straight onto the window's surface, which
    // costs a fraction of a round through the widget repaint machinery. Anything unusual takes
    // that round.
    QRegion region;
    // Cut to the window, as a control may reach past the edge.
    for (int i = 0; i < count; ++i)
        region |= pending[i].area & rect();
    QBackingStore* store = backingStore();
    QWindow* window = windowHandle();
    // Drawing directly needs a surface that exists, is on screen and already has the window's
    // size. After a resize the store may still have the old size; update() then lets Qt bring it
    // up to date first.
    if (!store || !window || !window->isExposed() || !isVisible() || !updatesEnabled() || store->size() != size()) {
        update(region);
        return;
    }
    if (region.isEmpty())
        return;
    // The surface may be painted only between beginPaint and endPaint, and flush then brings the
    // same region to the screen.
    store->beginPaint(region);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter p(device);
        const QImage& under = background();
        for (int i = 0; i < count; ++i) {
            // A control covers its rectangle whole and nothing else lies there, unless pressed.
            if (pending[i].part && !pressed_) {
                pending[i].part->drawOn(p, under);
                continue;
            }
            // paintStrip draws each control that meets the area in full, so the clip keeps it from
            // painting outside the region being flushed.
            p.setClipRect(pending[i].area);
            paintStrip(p, pending[i].area);
            p.setClipping(false);
        }
    }
    store->endPaint();
    store->flush(region, window);
}

// show() and hide() both come through this virtual call, so no caller has to load the form first.
void FrmIndicator::setVisible(bool visible)
{
    // Showing a form that is not loaded loads it first, while it is still hidden.
    if (visible && !loaded_)
        Form_Load();
    QWidget::setVisible(visible);
}

void FrmIndicator::Form_Load()
{
    if (loaded_)
        return;
    // Set before FormInit, so that a show requested during the load would not start a second one.
    loaded_ = true;
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    FormInit();
    scope.complete();
}

// Lays the strip out again at any time, without the load's guard, so that a changed
// ShowLongRunInfo takes effect.
void FrmIndicator::IndicatorInit()
{
    FormInit();
}

// Computes every position from the current widths and the one setting, so it can be repeated
// without adding up errors. The frame and the home positions follow from the result.
void FrmIndicator::FormInit()
{
    const QString procedure = QStringLiteral("FormInit");
    try {
        LogScope scope(ctx_, kModule, procedure);
        ctx_.poll.LastGradLevel = -1;
        // Only a hidden strip goes to the origin; a visible one would jump away from its corner.
        if (!isVisible())
            move(0, 0);

        const int height = imgCommon[0]->height() + 6;
        const int rowTop = 3;
        int right = 0;
        // Puts a control at the given gap after the previous one and moves the running right edge
        // on. With the grip 3 wide at x 4 the edge is 7, so the menu picture lands at 9. Controls
        // off the row are centred: the 8 high wordmark in a height of 22 gets top 7.
        const auto place = [&](QWidget* w, int gap, bool onRow) {
            const int left = right + gap;
            w->move(left, onRow ? rowTop : (height - w->height()) / 2);
            right = left + w->width();
        };
        place(imgCommon.at(0), 4, true);
        place(imgCommon.at(1), 2, true);
        place(imgCommon.at(2), 3, false);
        place(imgCommon.at(3), 5, true);
        place(lblBatteryPercentage, 2, false);
        place(imgCommon.at(4), 2, false);
        place(imgCommon.at(5), 3, true);
        place(lblBatteryLife, 2, false);
        place(imgCommon.at(6), 2, false);
        const bool longRun = ctx_.env.ShowLongRunInfo;
        imgCommon.at(7)->setVisible(longRun);
        lblCPUInfo->setVisible(longRun);
        // When hidden, neither control advances the right edge, so the rest closes up. With the
        // sizes from the constructor the strip is 333 wide with them and 257 without.
        if (longRun) {
            place(imgCommon.at(7), 3, true);
            place(lblCPUInfo, 2, false);
        }
        place(imgCommon.at(8), 3, true);
        place(imgToolBar.at(0), 1, true);
        place(imgToolBar.at(1), 1, true);
        place(imgToolBar.at(2), 1, true);
        const int width = right + 6;
        setFixedSize(width, height);
        if (ctx_.platform.desktop)
            ctx_.platform.desktop->keepFixedSize(this);

        // Taken once everything is placed; releaseEffect uses these values to bring a pressed
        // picture back.
        for (std::size_t i = 0; i < imgCommon.size(); ++i)
            homeLeftCommon.at(i) = imgCommon.at(i)->x();
        for (std::size_t i = 0; i < imgToolBar.size(); ++i)
            homeLeftToolBar.at(i) = imgToolBar.at(i)->x();

        shpBorder[0] = QRect(0, 0, width, height);
        shpBorder[1] = QRect(1, 1, width - 2, height - 2);
        linBorder[0] = QLine(0, 0, width - 1, 0);
        linBorder[1] = QLine(0, 0, 0, height - 1);
        linBorder[2] = QLine(1, 1, width - 2, 1);
        linBorder[3] = QLine(1, 1, 1, height - 2);
        update();

        if (FrmMain* frmMain = mainForm())
            UpdateTrayIcon(ctx_, *frmMain, kDefaultTrayPicture, kTrayTip, traymode::Add, false);
        scope.complete();
    } catch (const ProgramError& e) {
        OnErrorProc(ctx_, e.number(), e.description(), kModule, procedure);
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx_, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule, procedure);
    }
}

// Null when there is no main form, so every caller checks the result before using it.
FrmMain* FrmIndicator::mainForm() const
{
    return qobject_cast<FrmMain*>(ctx_.forms.frmMain.data());
}

void FrmIndicator::popup(int16_t mode)
{
    if (FrmMain* frmMain = mainForm())
        ShowPopupMenu(ctx_, *frmMain, this, mode);
}

void FrmIndicator::logUser(const char* procedure, const QString& message)
{
    WriteLog(ctx_, logcat::User, logev::Text, kModule, QLatin1String(procedure), message);
}

// Shifts the picture by one pixel to the right and down. It then leaves its own rectangle, which
// is why pressed_ makes repaintNow draw whole areas instead of single parts.
void FrmIndicator::pressEffect(QWidget* image)
{
    pressed_ = true;
    image->move(image->x() + 1, image->y() + 1);
}

// Returns to the stored place instead of undoing the shift. The result is right even if FormInit
// placed the picture anew meanwhile, or if no press came before, as with the second release of a
// double-click. The top comes from the grip, which shares the row and is never pressed.
void FrmIndicator::releaseEffect(QWidget* image, int homeLeft)
{
    pressed_ = false;
    image->move(homeLeft, imgCommon[0]->y());
}

void FrmIndicator::imgCommon_MouseDown(int index, Qt::MouseButton button)
{
    if (index == 1 && button == Qt::LeftButton) {
        logUser("imgCommon_MouseDown", ButtonText(button));
        pressEffect(imgCommon.at(1));
    }
}

void FrmIndicator::imgCommon_MouseUp(int index, Qt::MouseButton button)
{
    // A release of the grip ends the drag and opens nothing.
    if (index == 0 && button == Qt::LeftButton && isDragging()) {
        endDrag();
        return;
    }
    if (button == Qt::LeftButton && index == 1) {
        logUser("imgCommon_MouseUp", ButtonText(button));
        // The picture goes back before the menu opens, so it does not stay pressed behind it.
        releaseEffect(imgCommon.at(1), homeLeftCommon.at(1));
        popup(popupmode::Main);
    } else if (button == Qt::RightButton) {
        logUser("imgCommon_MouseUp", ButtonText(button));
        popup(index == 3 || index == 5 ? popupmode::MainWithProperty : popupmode::Main);
    }
}

void FrmIndicator::imgCommon_MouseMove(int index, Qt::MouseButtons buttons, QPoint globalPos)
{
    if (index != 0 || !buttons.testFlag(Qt::LeftButton) || drag_ == Drag::None)
        return;
    if (drag_ == Drag::Pending) {
        // A press that has not travelled yet is still a click; a double-click must stay one.
        if ((globalPos - pressGlobal_).manhattanLength() < QApplication::startDragDistance())
            return;
        // If DragWindow does not take the move over, the strip follows the pointer itself.
        drag_ = DragWindow(this) ? Drag::System : Drag::Manual;
    }
    // Measured from the press, not from the last move, so no error builds up. A window at x 100,
    // pressed at 110 with the pointer now at 130, goes to 120.
    if (drag_ == Drag::Manual)
        move(pressWindowPos_ + (globalPos - pressGlobal_));
}

// A manual drag has already put the window where it belongs and docks at once. After a system drag
// the final place may still be on its way, so Settling waits for the next move event or for
// settle_. A press that never travelled just ends, without docking.
void FrmIndicator::endDrag()
{
    switch (drag_) {
    case Drag::Manual: dock(); break;
    case Drag::System:
        drag_ = Drag::Settling;
        settle_->start();
        break;
    default: drag_ = Drag::None; break;
    }
}

void FrmIndicator::dock()
{
    // Leaving Settling first matters: docking moves the window, and event() would otherwise answer
    // that move with another dock(). Stopping the timer prevents a late second run in the same
    // way.
    drag_ = Drag::None;
    settle_->stop();
    FrmMain* frmMain = mainForm();
    if (!frmMain)
        return;
    int16_t horizontal = 0;
    int16_t vertical = 0;
    // Docking runs the menu's position command, just as if the user had chosen that corner there.
    // The two out values are not needed here.
    mnuIndicatorPosList_Click(ctx_, *frmMain, GetNearestCorner(this, horizontal, vertical));
}

// Goes back to the corner already chosen and, unlike dock(), picks no new one. A position outside
// 0 to 3 or a running drag leaves the strip alone.
void FrmIndicator::redockAtStoredCorner()
{
    if (!loaded_ || isDragging() || ctx_.env.Position < 0 || ctx_.env.Position > 3)
        return;
    const CornerEdges edges = EdgesOfCorner(ctx_.env.Position);
    MoveToCorner(ctx_.platform.desktop, this, edges.horizontal, edges.vertical);
}

// Needs no drag handling: Qt reports the second press as a double-click, not as a press, so drag_
// does not become Pending again.
void FrmIndicator::imgCommon_DblClick(int index)
{
    FrmMain* frmMain = mainForm();
    switch (index) {
    case 0:
        logUser("imgCommon_DblClick", QStringLiteral("Index:0"));
        if (frmMain)
            mnuIndicator_Click(ctx_, *frmMain);
        break;
    case 2:
        logUser("imgCommon_DblClick", QStringLiteral("Index:2"));
        ctx_.poll.LastGradLevel = -1;
        break;
    case 3:
    case 5:
        logUser("imgCommon_DblClick", QStringLiteral("Index:") + QString::number(index));
        if (frmMain)
            frmMain->OpenOnTab(QStringLiteral("tabPowerStatus"));
        break;
    default:
        break;
    }
}

void FrmIndicator::imgToolBar_MouseDown(int index, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    logUser("imgToolBar_MouseDown", ButtonText(button));
    pressEffect(imgToolBar.at(std::size_t(index)));
}

void FrmIndicator::imgToolBar_MouseUp(int index, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        logUser("imgToolBar_MouseUp", ButtonText(button));
        popup(popupmode::Main);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    logUser("imgToolBar_MouseUp", ButtonText(button));
    // The picture is back in place before the command runs.
    releaseEffect(imgToolBar.at(std::size_t(index)), homeLeftToolBar.at(std::size_t(index)));
    FrmMain* frmMain = mainForm();
    switch (index) {
    case 0:
        if (frmMain)
            mnuStandby_Click(ctx_, *frmMain);
        break;
    case 1:
        if (frmMain)
            mnuHibernate_Click(ctx_, *frmMain);
        break;
    // The exit needs no main form, unlike the two commands above.
    case 2: ExitCommand(ctx_);
    default: break;
    }
}

void FrmIndicator::lblBatteryPercentage_MouseUp(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    // The procedure texts of the two battery labels keep their historical image names.
    logUser("imgBatteryPercentage_MouseUp", ButtonText(button));
    popup(popupmode::Main);
}

void FrmIndicator::lblBatteryLife_MouseUp(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    logUser("imgBatteryLife_MouseUp", ButtonText(button));
    popup(popupmode::Main);
}

void FrmIndicator::lblCPUInfo_MouseUp(Qt::MouseButton button)
{
    // Without this test a middle click would be logged as a right one and open the main menu.
    if (!Counted(button))
        return;
    logUser("lblCPUInfo_MouseUp", ButtonText(button));
    popup(button == Qt::LeftButton ? popupmode::LongRun : popupmode::Main);
}

void FrmIndicator::lblCPUInfo_DblClick()
{
    logUser("lblCPUInfo_DblClick", {});
    if (FrmMain* frmMain = mainForm())
        frmMain->OpenOnTab(QStringLiteral("tabGeneric"));
}

// Concerns the bare strip only, since eventFilter keeps the controls' moves. The menu opens on a
// move with the right button held, not on a release.
void FrmIndicator::Form_MouseMove(Qt::MouseButtons buttons)
{
    if (!buttons.testFlag(Qt::RightButton))
        return;
    logUser("Form_MouseMove", ButtonText(Qt::RightButton));
    popup(popupmode::Main);
}

void FrmIndicator::mouseMoveEvent(QMouseEvent* event)
{
    Form_MouseMove(event->buttons());
}

void FrmIndicator::Form_QueryUnload()
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    scope.complete();
}

void FrmIndicator::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload();
    // The window manager's close (Alt+F4) is the indicator command, so the menu's check mark and
    // the icon follow; it is refused where no notification area could take over.
    FrmMain* frmMain = mainForm();
    // Only a close from the window system is turned into the command, and only while the indicator
    // is checked in the menu. A close() from the program is not spontaneous and goes through.
    if (event->spontaneous() && frmMain && frmMain->mnuIndicator->isChecked()) {
        event->ignore();
        mnuIndicator_Click(ctx_, *frmMain);
        return;
    }
    event->accept();
}

void FrmIndicator::showEvent(QShowEvent* event)
{
    if (ctx_.platform.desktop) {
        ctx_.platform.desktop->skipTaskbar(this);
        // Qt writes its size hints once more as it maps the window.
        QPointer<FrmIndicator> self = this;
        // With no delay the timer still fires only after control returns to the event loop, and so
        // after the show in progress.
        QTimer::singleShot(0, this, [self] {
            if (self && self->ctx_.platform.desktop)
                self->ctx_.platform.desktop->keepFixedSize(self);
        });
    }
    QWidget::showEvent(event);
}

bool FrmIndicator::event(QEvent* event)
{
    // The first move after the release of a system drag brings the final place. The base class
    // handles it first, then the strip docks without waiting for settle_. Moves during the drag
    // itself do not match, as the state is then System.
    if (event->type() == QEvent::Move && drag_ == Drag::Settling) {
        const bool result = QWidget::event(event);
        dock();
        return result;
    }
    if (event->type() == QEvent::WindowActivate) {
        // Each activation asks for the topmost place again while the menu item is checked.
        FrmMain* frmMain = mainForm();
        if (frmMain && frmMain->mnuShowTopMost->isChecked())
            SetTopMostWindow(this, zorder::TopMost);
    }
    return QWidget::event(event);
}

// Receives the events of all pictures and labels. Anything but the four mouse events goes on as
// usual; those four are turned into an index and a handler call.
bool FrmIndicator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    const QPoint global = mouse->globalPosition().toPoint();

    // At most one of the two indices is set; for a label both stay -1, and the label is compared
    // by pointer below.
    int common = -1;
    for (std::size_t i = 0; i < imgCommon.size(); ++i) {
        if (watched == imgCommon[i])
            common = int(i);
    }
    int tool = -1;
    for (std::size_t i = 0; i < imgToolBar.size(); ++i) {
        if (watched == imgToolBar[i])
            tool = int(i);
    }

    switch (type) {
    case QEvent::MouseButtonPress:
        if (common == 0 && button == Qt::LeftButton) {
            // A left press on the grip only prepares a drag. The pointer and window positions kept
            // here are what imgCommon_MouseMove measures from.
            drag_ = Drag::Pending;
            pressGlobal_ = global;
            pressWindowPos_ = pos();
        }
        if (common >= 0)
            imgCommon_MouseDown(common, button);
        else if (tool >= 0)
            imgToolBar_MouseDown(tool, button);
        break;
    case QEvent::MouseButtonRelease:
        if (common >= 0)
            imgCommon_MouseUp(common, button);
        else if (tool >= 0)
            imgToolBar_MouseUp(tool, button);
        else if (watched == lblBatteryPercentage)
            lblBatteryPercentage_MouseUp(button);
        else if (watched == lblBatteryLife)
            lblBatteryLife_MouseUp(button);
        else if (watched == lblCPUInfo)
            lblCPUInfo_MouseUp(button);
        break;
    case QEvent::MouseButtonDblClick:
        if (button != Qt::LeftButton)
            break;
        if (common >= 0)
            imgCommon_DblClick(common);
        else if (watched == lblCPUInfo)
            lblCPUInfo_DblClick();
        break;
    case QEvent::MouseMove:
        // A move event has no button() of its own, so the handler gets the set of buttons held
        // down.
        if (common >= 0)
            imgCommon_MouseMove(common, mouse->buttons(), global);
        break;
    default: break;
    }
    // Every mouse event belongs to the control it reached; none falls through to the window.
    return true;
}

} // namespace nembra
