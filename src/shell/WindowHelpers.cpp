/*
 * Places, sizes, stacks and fades the program's windows through Qt, and carries out the menu
 * commands for staying on top and for translucency. What must outlast a call is kept on the window
 * itself as dynamic properties: the layered flag, the alpha byte and a mark that a centring
 * watcher is at work. Centring may happen twice, at the call and again when the frame is known.
 * The menu commands change the setting in ctx.env first, then bring the check mark and the
 * indicator window in line with it.
 */
#include "shell/WindowHelpers.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace nembra {

namespace {

const char* const kLayeredProperty = "nembraLayered";
const char* const kAlphaProperty = "nembraLayerAlpha";

// Works out the opacity from both properties, so they can be set in either order. A layered window
// without an alpha yet stays opaque; an alpha of 127 gives about 0.5.
void ApplyOpacity(QWidget* window)
{
    const bool layered = window->property(kLayeredProperty).toBool();
    const QVariant alpha = window->property(kAlphaProperty);
    window->setWindowOpacity(layered && alpha.isValid() ? alpha.toInt() / 255.0 : 1.0);
}

// The attribute is kept whether or not the window is layered; it shows once the style is on.
void SetLayeredWindowAttributes(QWidget* window, uint8_t alpha)
{
    window->setProperty(kAlphaProperty, int(alpha));
    ApplyOpacity(window);
}

void LogChecked(AppContext& ctx, const char* procedure, bool checked)
{
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmMain"), QLatin1String(procedure),
             QStringLiteral(", -> Checked; ") + BooleanText(checked));
}

} // namespace

namespace {

// Uses the whole screen, panels included, and the size with the frame, as move() places the
// frame's corner. A 400 x 300 window on a 1920 x 1080 screen at the origin goes to (760, 390).
void CentreNow(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    const QRect s = screen->geometry();
    const QSize f = form->frameSize();
    form->move(s.x() + (s.width() - f.width()) / 2, s.y() + (s.height() - f.height()) / 2);
}

// A window is framed by the window manager only once it is shown: centred before, it sits off
// by half its frame. This centres it again once, when the frame is known.
class CentreWhenFramed : public QObject {
public:
    // The form is the parent, so the watcher goes with it if it is never shown.
    explicit CentreWhenFramed(QWidget* form) : QObject(form), form_(form) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != form_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            shown_.start();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            if (!shown_.isValid())
                break;
            // The two rectangles differ only once the frame's margins are known. The time limit is
            // checked just when one of these events arrives; no timer runs for it.
            if (form_->frameGeometry() != form_->geometry()) {
                CentreNow(form_);
                deleteLater();
            } else if (shown_.hasExpired(3000)) {
                deleteLater(); // a window without a frame
            }
            break;
        default: break;
        }
        // The form must still handle the event itself.
        return false;
    }

private:
    QWidget* form_;
    QElapsedTimer shown_;
};

const char* const kCentring = "nembraCentreWhenFramed";

} // namespace

// With `chosen` null, every listed button loses its default state.
void SetDefaultButton(std::initializer_list<QPushButton*> buttons, QPushButton* chosen)
{
    for (QPushButton* b : buttons) {
        if (b)
            b->setDefault(b == chosen);
    }
}

void ShowNormalAndActive(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool OtherWindowOnScreen(const QWidget* except)
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Qt calls a WA_DontShowOnScreen window visible, and open menus and tooltips are top-level
        // widgets too; none of them counts here.
        if (window != except && window->isVisible() && !window->isMinimized()
            && !window->testAttribute(Qt::WA_DontShowOnScreen) && window->windowType() != Qt::Popup
            && window->windowType() != Qt::ToolTip)
            return true;
    }
    return false;
}

// Measures the text against the room the style leaves inside the frame. With contents 100 wide and
// no text margins the room is 95, so a text of 120 gives 25.
int LineEditShortfall(const QLineEdit* box)
{
    if (!box || box->text().isEmpty())
        return 0;
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins m = box->textMargins();
    // Qt keeps 2 pixels free on each side of the text, and the cursor needs one more.
    const int room = contents.width() - m.left() - m.right() - 4 - 1;
    return std::max(0, box->fontMetrics().horizontalAdvance(box->text()) - room);
}

namespace {

// Sorts each child by where it lies against the line, in form coordinates at every depth. With
// `from` 100 and `extra` 20, a child at 100 or beyond moves by 20, one covering 40 to 99 stays,
// and one covering 40 to 100 grows by 20.
void Widen(QWidget* parent, const QWidget* form, int from, int extra)
{
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRect r(child->mapTo(form, QPoint(0, 0)), child->size());
        // Its own children move along with it, so there is no descent into it.
        if (r.left() >= from) {
            child->move(child->x() + extra, child->y());
            continue;
        }
        if (r.right() < from)
            continue;
        const auto* label = qobject_cast<const QLabel*>(child);
        if (label && !label->pixmap().isNull())
            continue;
        // Before the resize, for the same reason as in WidenForm: the descendants are measured at
        // their old places.
        Widen(child, form, from, extra);
        child->resize(child->width() + extra, child->height());
    }
}

} // namespace

void WidenForm(QWidget* form, int from, int extra)
{
    if (!form || extra <= 0)
        return;
    // Children first: their places are measured before their parents change.
    Widen(form, form, from, extra);
    // setFixedSize raises the minimum and maximum along with the size; a plain resize would be
    // held at the old limits.
    form->setFixedSize(form->width() + extra, form->height());
}

void CenterForm(QWidget* form)
{
    if (!form)
        return;
    CentreNow(form);
    // Not shown yet, so the frame is not known: once more when it is.
    if (form->isWindow() && !form->isVisible() && !form->windowFlags().testFlag(Qt::FramelessWindowHint)
        && !form->property(kCentring).toBool()) {
        // The mark keeps a second CenterForm before the show from adding another watcher. It is
        // cleared when the watcher goes, so a later call can install a new one.
        auto* centring = new CentreWhenFramed(form);
        form->setProperty(kCentring, true);
        QObject::connect(centring, &QObject::destroyed, form, [form] { form->setProperty(kCentring, false); });
    }
}

void SetTopMostWindow(QWidget* window, int16_t insertAfter)
{
    if (!window || (insertAfter != zorder::TopMost && insertAfter != zorder::NotTopMost))
        return;
    const bool top = insertAfter == zorder::TopMost;
    const Qt::WindowFlags flags = window->windowFlags();
    // Nothing to change, so the live window is not touched.
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == top)
        return;
    const Qt::WindowFlags wanted = top ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
    // setWindowFlags would recreate and hide the window; telling the live window keeps it where it is.
    window->overrideWindowFlags(wanted);
    // A window without a handle has not been created yet; the widget's flags are then enough, as
    // they are used at creation.
    if (QWindow* handle = window->windowHandle())
        handle->setFlags(wanted);
}

bool DragWindow(QWidget* window)
{
    if (!window)
        return false;
    QWindow* handle = window->windowHandle();
    return handle && handle->startSystemMove();
}

uint8_t LayerAlphaByte(int16_t layerAlpha)
{
    // Fits a byte for percentages from 0 to 100. 50 gives 127.5 and so 127; 2.55 has no exact
    // binary form, and 100 times it lands just under 255.
    return uint8_t(std::floor(double(layerAlpha) * 2.55));
}

void SetLayeredStyle(QWidget* window, bool enable)
{
    if (!window)
        return;
    window->setProperty(kLayeredProperty, enable);
    ApplyOpacity(window);
}

// Acts on frmIndicator alone and passes over the other windows with 1. The 0 for a platform
// without layered windows ends the walk at its first window. The alpha is stored even when
// `lParam` is 0, ready for the next time the style is switched on.
int ApplyLayeredProc(AppContext& ctx, QWidget* window, intptr_t lParam)
{
    if (!HasLayeredWindows(ctx.PlatformTag))
        return 0;
    if (!window || window != ctx.forms.frmIndicator.data())
        return 1;
    SetLayeredStyle(window, lParam != 0);
    SetLayeredWindowAttributes(window, LayerAlphaByte(ctx.env.LayerAlpha));
    return 1;
}

void EnumWindowsApplyLayered(AppContext& ctx, intptr_t lParam)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (ApplyLayeredProc(ctx, window, lParam) == 0)
            return;
    }
}

// Without an indicator window the setting and check mark still change, since SetTopMostWindow
// ignores null.
void mnuShowTopMost_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.ShowTopMost = !ctx.env.ShowTopMost;
    frmMain.mnuShowTopMost->setChecked(ctx.env.ShowTopMost);
    SetTopMostWindow(ctx.forms.frmIndicator.data(),
                     frmMain.mnuShowTopMost->isChecked() ? zorder::TopMost : zorder::NotTopMost);
    LogChecked(ctx, "mnuShowTopMost_Click", frmMain.mnuShowTopMost->isChecked());
}

void mnuUseLayeredWindow_Click(AppContext& ctx, FrmMain& frmMain)
{
    QAction* item = frmMain.mnuUseLayeredWindow;
    if (!HasLayeredWindows(ctx.PlatformTag)) {
        // Here the setting is left as it was and nothing is logged; a checked item is unchecked
        // and greyed out.
        if (item->isChecked()) {
            item->setChecked(false);
            item->setEnabled(false);
        }
        return;
    }
    ctx.env.DrawLayered = !ctx.env.DrawLayered;
    item->setChecked(ctx.env.DrawLayered);
    EnumWindowsApplyLayered(ctx, item->isChecked() ? 1 : 0);
    LogChecked(ctx, "mnuUseLayeredWindow_Click", item->isChecked());
}

} // namespace nembra
