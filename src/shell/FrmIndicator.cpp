#include "shell/FrmIndicator.h"

#include "core/AppContext.h"
#include "shell/ImageControl.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace nembra {

namespace {

QString Indexed(const char* family, int i)
{
    return QLatin1String(family) + u'(' + QString::number(i) + u')';
}

QLabel* FigureLabel(QWidget* parent, const char* name, QSize size)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(8.25);
    l->setFont(f);
    return l;
}

} // namespace

FrmIndicator::FrmIndicator(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmIndicator"));
    struct Art {
        const char* resource;
        QSize size;
        const char* tip;
    };
    const Art common[] = {
        {":/grip.png", {3, 16}, nullptr},      {":/indicator19.png", {16, 16}, "メニュー"},
        {":/wordmark.png", {57, 8}, nullptr},  {":/indicator00.png", {16, 16}, "電源状態"},
        {":/percent.png", {7, 9}, nullptr},    {":/indicator07.png", {16, 16}, "残り時間"},
        {":/minutes.png", {9, 9}, nullptr},    {":/separator.png", {2, 16}, nullptr},
        {":/separator.png", {2, 16}, nullptr},
    };
    for (int i = 0; i < 9; ++i) {
        auto* img = new ImageControl(Indexed("imgCommon", i), this);
        img->setPicture(QIcon(QLatin1String(common[i].resource)), common[i].size);
        if (common[i].tip)
            img->setToolTip(QString::fromUtf8(common[i].tip));
        imgCommon[std::size_t(i)] = img;
    }
    const Art tools[] = {
        {":/standby.png", {16, 16}, "スタンバイ"}, {":/hibernate.png", {16, 16}, "ハイバネーション"}, {":/close.png", {16, 16}, "閉じる"}};
    for (int i = 0; i < 3; ++i) {
        auto* img = new ImageControl(Indexed("imgToolBar", i), this);
        img->setPicture(QIcon(QLatin1String(tools[i].resource)), tools[i].size);
        img->setToolTip(QString::fromUtf8(tools[i].tip));
        imgToolBar[std::size_t(i)] = img;
    }
    lblBatteryPercentage = FigureLabel(this, "lblBatteryPercentage", {21, 13});
    lblBatteryLife = FigureLabel(this, "lblBatteryLife", {25, 13});
    lblCPUInfo = FigureLabel(this, "lblCPUInfo", {69, 13});
}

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
        p.end();
        background_ = std::move(resized);
    }
    return background_;
}

void FrmIndicator::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.drawImage(event->rect(), background(), QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                                                   QSizeF(event->rect().size()) * devicePixelRatioF()));
}

} // namespace nembra
