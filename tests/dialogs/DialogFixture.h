/*
 * Base for dialog tests: builds a context from a prepared settings store, then the main form and
 * the indicator, and registers both in the context where other code finds them. SetUp loads the
 * default store; a derived fixture can override it and call Load with extra settings. The helpers
 * send key and mouse events straight to a widget, and newLog() returns what was logged since it
 * was last asked.
 */
#pragma once

#include "TestPlatform.h"
#include "app/EnvStore.h"
#include "core/AppContext.h"
#include "core/BuildInfo.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace nembra::test {

// A program that has loaded its settings (from `storeText` after the installed version) and shows
// its indicator: what the dialogs open over.
class DialogFixture : public ::testing::Test {
protected:
    void Load(const QString& storeText = {})
    {
        InitBuildInfo(ctx);
        // The matching version keeps LoadEnv from opening the first-run dialog. The store has to
        // be in place before LoadEnv reads it.
        tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n") + storeText);
        LoadEnv(ctx);
        MakeGradColor(ctx);
        frmMain = std::make_unique<FrmMain>(ctx);
        ctx.forms.frmMain = frmMain.get();
        indicator = std::make_unique<FrmIndicator>(ctx);
        ctx.forms.frmIndicator = indicator.get();
        indicator->show();
        // Start-up lines count as seen, so the first newLog() holds just what the test caused.
        seen_ = LogWithoutTimes(ctx).size();
    }

    void SetUp() override { Load(); }

    // Log lines written since the last call.
    QStringList newLog()
    {
        const QStringList all = LogWithoutTimes(ctx);
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, m);
        QApplication::sendEvent(w, &release);
    }

    static void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button)
    {
        const QPointF at(2, 2);
        // Qt lists in buttons() what is still held after the event, so a release carries none.
        QMouseEvent event(type, at, w->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

public:
    // The caption of a label, button, check box or frame.
    static QString caption(const QWidget* w)
    {
        if (auto* l = qobject_cast<const QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            return b->text();
        if (auto* g = qobject_cast<const QGroupBox*>(w))
            return g->title();
        return {};
    }

protected:
    static QStringList entries(const QComboBox* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }

    // The order matters for the teardown: indicator and frmMain go first, then the context they
    // were built on, then the double beneath it.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    std::unique_ptr<FrmMain> frmMain;
    std::unique_ptr<FrmIndicator> indicator;

private:
    qsizetype seen_ = 0;
};

} // namespace nembra::test
