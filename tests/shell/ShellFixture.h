#pragma once

#include "TestPlatform.h"
#include "app/Shutdown.h"
#include "core/AppContext.h"
#include "platform/DesktopShell.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace nembra::test {

// One popup the menu seam was asked for.
struct Popup {
    QMenu* menu;
    QAction* defaultItem;
    QWidget* owner;
};

// The desktop around the program: a notification area, by default an XEmbed one.
class FakeDesktop : public DesktopShell {
public:
    bool tray = true;
    bool drawsMenus = false;
    std::vector<QWidget*> skipped;
    bool trayAvailable() override { return tray; }
    bool trayDrawsMenus() override { return drawsMenus; }
    void skipTaskbar(QWidget* window) override { skipped.push_back(window); }
    // The part of the monitor the panels leave free; none reported while empty.
    QRect freeArea;
    std::function<void()> workAreaChanged;
    std::vector<QPoint> movedTo;
    bool workArea(const QRect& monitor, QRect& area) override
    {
        if (freeArea.isNull())
            return false;
        area = freeArea & monitor;
        return true;
    }
    void watchWorkArea(std::function<void()> changed) override { workAreaChanged = std::move(changed); }
    void keepFixedSize(QWidget*) override {}
    bool placedAt(QWidget*, QPoint&) override { return false; }
    void moveTo(QWidget*, const QPoint& at) override { movedTo.push_back(at); }
};

// frmMain and frmIndicator over a fresh context, with popups recorded instead of shown.
class ShellFixture : public ::testing::Test {
protected:
    ShellFixture()
    {
        ctx.platform.desktop = &desktop;
        ctx.PlatformTag = QStringLiteral("WinNT5");
        ctx.env.LayerAlpha = 75;
        MakeGradColor(ctx);
        frmMain = std::make_unique<FrmMain>(ctx);
        ctx.forms.frmMain = frmMain.get();
        indicator = std::make_unique<FrmIndicator>(ctx);
        ctx.forms.frmIndicator = indicator.get();
        frmMain->popMenu = [this](QMenu* menu, QWidget* owner) { popups.push_back({menu, menu->defaultAction(), owner}); };
        newLog();
    }

    // Log lines written since the last call.
    QStringList newLog()
    {
        const QStringList all = LogWithoutTimes(ctx);
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    static void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          QPoint local = {1, 1})
    {
        QMouseEvent event(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }
    static void press(QWidget* w, Qt::MouseButton b) { sendMouse(w, QEvent::MouseButtonPress, b, b); }
    static void release(QWidget* w, Qt::MouseButton b) { sendMouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton); }
    static void doubleClick(QWidget* w, Qt::MouseButton b = Qt::LeftButton)
    {
        sendMouse(w, QEvent::MouseButtonDblClick, b, b);
    }

    TestPlatform tp;
    FakeDesktop desktop;
    AppContext ctx{tp.platform()};
    // The exit command reaches OnExitProc as in the program.
    bool commandsInstalled_ = (InstallAppCommands(ctx), true);
    std::unique_ptr<FrmMain> frmMain;
    std::unique_ptr<FrmIndicator> indicator;
    std::vector<Popup> popups;

private:
    qsizetype seen_ = 0;
};

} // namespace nembra::test
