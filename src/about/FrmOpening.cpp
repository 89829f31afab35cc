/*
 * Shows a frameless splash window with release details and a status line, which becomes a credits
 * roll when the version form is visible. The constructor builds the labels and the timer before
 * Form_Load fills them through ShowOpeningInfo, so that call must stay last. ShowPainted waits
 * within a bound until the window is on screen, relying on the flag that paintEvent sets, and
 * SetStatusPainted changes the lower line at once. In a credits roll, timEaster_Timer steps
 * through the list and finally closes the window, which deletes itself.
 */
#include "about/FrmOpening.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "diag/DebugLog.h"
#include "shell/WindowHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmOpening");

// Colours are given as the toolkit's blue-green-red numbers.
QColor FromBgr(uint32_t bgr)
{
    // The lowest byte is red: 0x00FF0000 gives (0, 0, 255), a pure blue, and 0x00FFFF80 gives
    // (128, 255, 255).
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect twips, Qt::Alignment align, const QFont& font, QColor colour)
{
    // The parent owns the label. ShowOpeningInfo replaces or clears the "*" before the constructor
    // returns.
    auto* label = new QLabel(QStringLiteral("*"), parent);
    label->setObjectName(QLatin1String(name));
    // Placed in twips at 15 per pixel.
    label->setGeometry(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

QFont TahomaFont(double points, bool bold = false, bool underline = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

} // namespace

FrmOpening::FrmOpening(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmOpening"));
    setAttribute(Qt::WA_DeleteOnClose);
    // This comes to 320 by 240 pixels, at the same 15 twips per pixel as in MakeLabel.
    setFixedSize(4800 / 15, 3600 / 15);
    // Not through the pixmap cache, which would keep the picture for the whole run after the splash.
    // Read as PNG: a reader left to guess loads and asks every image-format plugin there is.
    QImageReader reader(QStringLiteral(":/splash.png"), "png");
    reader.setAutoDetectImageFormat(false);
    // A failed read leaves a null pixmap, and paintEvent then draws a gradient instead.
    background_ = QPixmap::fromImage(reader.read());

    lblRevision = MakeLabel(this, "lblRevision", {120, 1800, 4575, 255}, Qt::AlignHCenter, TahomaFont(9, true),
                            FromBgr(0x00FF0000));
    lblInfo[0] = MakeLabel(this, "lblInfo(0)", {120, 2280, 4575, 255}, Qt::AlignHCenter, TahomaFont(9.75, true, true),
                           Qt::white);
    lblInfo[1] = MakeLabel(this, "lblInfo(1)", {120, 2640, 4575, 255}, Qt::AlignHCenter, TahomaFont(9), FromBgr(0x00E0E0E0));
    lblCopyright = MakeLabel(this, "lblCopyright", {120, 3120, 4575, 375}, Qt::AlignLeft, TahomaFont(8.25),
                             FromBgr(0x00FFFF80));
    lblCopyright->setWordWrap(true);

    timEaster = new QTimer(this);
    timEaster->setObjectName(QStringLiteral("timEaster"));
    connect(timEaster, &QTimer::timeout, this, &FrmOpening::timEaster_Timer);

    Form_Load();
}

void FrmOpening::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    ApplyFormFont(ctx_, this);
    CenterForm(this);
    ShowOpeningInfo();
    scope.complete();
}

void FrmOpening::ShowOpeningInfo()
{
    lblCopyright->setText(ctx_.build.LegalCopyright);
    lblRevision->setText(ctx_.build.ReleaseLabel[0] + QStringLiteral(": ") + ctx_.build.ReleaseLabel[1]);
    for (QLabel* l : lblInfo)
        l->clear();
    // Without a visible version form the timer stays idle and both info lines stay empty, leaving
    // the second to SetStatusPainted.
    if (ctx_.forms.frmVersion && ctx_.forms.frmVersion->isVisible()) {
        CreditIndex = 0;
        MakeCredits();
        CreditIndex = 0;
        // The first entry appears after 4.5 seconds; until then the heading reads "Please
        // wait...". Seventeen entries and the closing tick make 18 intervals, 81 seconds in all.
        timEaster->setInterval(4500);
        timEaster->start();
    }
}

void FrmOpening::ShowPainted(int boundMs)
{
    // Cleared before show, so that only a paint from this showing counts.
    painted_ = false;
    show();
    const QDeadlineTimer deadline(boundMs);
    // Asks for a paint as well as an exposed native window, whose handle may still be null early
    // on. The deadline overrides both, so a window that never gets exposed cannot hold up the
    // caller for good.
    const auto done = [&] { return (painted_ && windowHandle() && windowHandle()->isExposed()) || deadline.hasExpired(); };
    QCoreApplication::processEvents();
    if (done())
        return;
    // Sleep in the event loop between looks rather than spin.
    QEventLoop loop;
    // These ticks wake the loop every 5 ms, so the deadline is noticed even when no other event
    // arrives.
    QTimer look;
    look.setInterval(5);
    connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start();
    loop.exec();
}

void FrmOpening::SetStatusPainted(const QString& text)
{
    lblInfo[1]->setText(text);
    // repaint draws immediately, so the text shows even if the caller stays busy and does not
    // return to the event loop. While the window is hidden, the text waits for the first paint.
    if (isVisible())
        lblInfo[1]->repaint();
}

void FrmOpening::MakeCredits()
{
    lblInfo[0]->setText(QStringLiteral("Please wait..."));
    const QString thanks = QStringLiteral("SPECIAL THANKS TO");
    credits_ = {
        {QStringLiteral("Sorvel Components Nembra Project Team"), QStringLiteral("STAFF")},
        {QStringLiteral("GENERAL MANAGER"), QStringLiteral("Keiichi Aramaki")},
        {QStringLiteral("DESIGNED BY"), QStringLiteral("Mio Tsukahara")},
        {QStringLiteral("BASE DEVELOPER"), QStringLiteral("Daisuke Hoshino")},
        {QStringLiteral("SETUP DEVELOPPED BY"), QStringLiteral("Ren Oguri")},
        {QStringLiteral("PACKAGED BY"), QStringLiteral("Ayane Fujimura")},
        {QStringLiteral("POWERED BY"), QStringLiteral("Qt 6 / GNU C++")},
        {thanks, QStringLiteral("Haruto Kiriyama")},
        {thanks, QStringLiteral("Sakura Nishizono")},
        {thanks, QStringLiteral("Tomoya Ebina")},
        {thanks, QStringLiteral("Yuzuki Hanamura")},
        {thanks, QStringLiteral("Kenta Morisaki")},
        {thanks, QStringLiteral("Mahiro Takigawa")},
        {thanks, QStringLiteral("Lumen Notebook Co., Ltd.")},
        {thanks, QStringLiteral("Shion Arakawa")},
        {thanks, QStringLiteral("Tiny Notebook Users Group")},
        {QString(), QStringLiteral("AND YOU...")},
    };
}

void FrmOpening::timEaster_Timer()
{
    // The index is tested before it is used, so an empty list closes the window on the first tick.
    // The last entry stays up for one full interval before this branch runs.
    if (std::size_t(CreditIndex) >= credits_.size()) {
        timEaster->stop();
        close();
        return;
    }
    lblInfo[0]->setText(credits_[std::size_t(CreditIndex)].heading);
    lblInfo[1]->setText(credits_[std::size_t(CreditIndex)].text);
    ++CreditIndex;
}

void FrmOpening::paintEvent(QPaintEvent*)
{
    // ShowPainted checks this flag, so it must be set on both drawing paths below.
    painted_ = true;
    QPainter p(this);
    if (!background_.isNull()) {
        // The picture is stretched to the window's rectangle, whatever its own size.
        p.drawPixmap(rect(), background_);
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x20, 0x30, 0x50));
    g.setColorAt(1, QColor(0x05, 0x08, 0x12));
    p.fillRect(rect(), g);
}

void FrmOpening::closeEvent(QCloseEvent* event)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    event->accept();
    scope.complete();
}

} // namespace nembra
