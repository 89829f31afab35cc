#include "shell/WindowHelpers.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace nembra {

namespace {

const char* const kLayeredProperty = "nembraLayered";
const char* const kAlphaProperty = "nembraLayerAlpha";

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

void CenterForm(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    const QRect s = screen->geometry();
    const QSize f = form->frameSize();
    form->move(s.x() + (s.width() - f.width()) / 2, s.y() + (s.height() - f.height()) / 2);
}

void SetTopMostWindow(QWidget* window, int16_t insertAfter)
{
    if (!window || (insertAfter != zorder::TopMost && insertAfter != zorder::NotTopMost))
        return;
    const bool top = insertAfter == zorder::TopMost;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == top)
        return;
    const Qt::WindowFlags wanted = top ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
    // setWindowFlags would recreate and hide the window; telling the live window keeps it where it is.
    window->overrideWindowFlags(wanted);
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
    return uint8_t(std::floor(double(layerAlpha) * 2.55));
}

void SetLayeredStyle(QWidget* window, bool enable)
{
    if (!window)
        return;
    window->setProperty(kLayeredProperty, enable);
    ApplyOpacity(window);
}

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
