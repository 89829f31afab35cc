/*
 * Counts down on a repeating timer and reports the outcome only through signals; the action itself
 * is left to whoever receives them. begin() fills the texts, clears `ended_` and starts the timer,
 * and each tick lowers `left_` until it reaches zero. That, or a click on cmdRunNow, goes through
 * halt() to runRequested, while cmdCancel goes through reject() to cancelRequested. `ended_` ties
 * these paths together: once it is set, a late tick or a second click does nothing.
 */
#include "notify/FrmCountdown.h"

#include "core/PlatformInfo.h"
#include "shell/WindowHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nembra {

FrmCountdown::FrmCountdown(AppContext& ctx, std::chrono::milliseconds tick)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx)
{
    setObjectName(QStringLiteral("frmCountdown"));
    setWindowTitle(QStringLiteral("'Nembra 2' - バッテリー残量"));
    setModal(false);
    SetDesignedFont(this);

    auto* root = new QVBoxLayout(this);
    // The layout holds the dialog at its size hint, so a longer message widens the window by
    // itself.
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblCountdown = new QLabel(this);
    lblCountdown->setObjectName(QStringLiteral("lblCountdown"));
    lblHint = new QLabel(QStringLiteral("AC電源につなぐと、自動的に中止します。"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    root->addWidget(lblMessage);
    root->addWidget(lblCountdown);
    root->addWidget(lblHint);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cmdRunNow = new QPushButton(QStringLiteral("今すぐ実行"), this);
    cmdRunNow->setObjectName(QStringLiteral("cmdRunNow"));
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdRunNow, cmdCancel}) {
        b->setMinimumWidth(90);
        row->addWidget(b);
    }
    root->addLayout(row);
    // Enter and Escape keep the machine running: acting takes a deliberate choice.

    timer_ = new QTimer(this);
    timer_->setInterval(tick);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (ended_)
            return;
        // From 3 the ticks show 2, 1 and 0, and the third one runs the action. A count begun at 0
        // is held there and runs on the first tick.
        left_ = std::max(0, left_ - 1);
        showLeft();
        Q_EMIT secondsLeftChanged(left_);
        if (left_ == 0) {
            // Halting comes before the signal, so a receiver already sees counting() as false and
            // may call begin() again without having it undone here.
            halt();
            Q_EMIT runRequested();
        }
    });
    connect(cmdRunNow, &QPushButton::clicked, this, [this] {
        if (ended_)
            return;
        halt();
        Q_EMIT runRequested();
    });
    // reject() is virtual, so the click lands in the override below.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplyFormFont(ctx, this);
}

void FrmCountdown::begin(int percent, const QString& what, int seconds)
{
    what_ = what;
    left_ = seconds;
    ended_ = false;
    lblMessage->setText(QStringLiteral("バッテリー残量が %1% になりました。").arg(percent));
    // Room for the longest count, so the window does not shrink as the seconds go.
    // and wide enough that the window manager need not cut the title short.
    lblCountdown->setMinimumWidth(std::max(lblCountdown->fontMetrics().horizontalAdvance(QStringLiteral("000 秒後に") + what) + 8,
                                           lblCountdown->fontMetrics().horizontalAdvance(windowTitle()) + 120));
    showLeft();
    SetDefaultButton({cmdRunNow, cmdCancel}, cmdCancel);
    cmdCancel->setFocus();
    timer_->start();
    show();
    raise();
    activateWindow();
}

// Hides the window directly instead of calling reject(), which would emit cancelRequested.
void FrmCountdown::halt()
{
    ended_ = true;
    timer_->stop();
    hide();
}

void FrmCountdown::showLeft()
{
    lblCountdown->setText(QStringLiteral("%1 秒後に%2").arg(left_).arg(what_));
}

void FrmCountdown::reject()
{
    // Read before `ended_` is overwritten: a reject() after halt() or after an earlier cancel
    // emits nothing.
    const bool cancelled = !ended_;
    ended_ = true;
    timer_->stop();
    QDialog::reject();
    if (cancelled)
        Q_EMIT cancelRequested();
}

} // namespace nembra
