#include "shell/ImageControl.h"

#include "shell/FrmIndicator.h"

#include <QFile>
#include <QPainter>

namespace nembra {

ImageControl::ImageControl(const QString& name, QWidget* parent) : QLabel(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
}

QIcon ImageControl::artwork(const QString& path)
{
    QIcon icon;
    icon.addFile(path);
    QString twice = path;
    twice.insert(path.lastIndexOf(u'.'), QStringLiteral("@2x"));
    if (QFile::exists(twice))
        icon.addFile(twice);
    return icon;
}

void ImageControl::setPicture(const QIcon& picture, QSize logicalSize, int storeIndex)
{
    if (storeIndex >= 0 && storeIndex == pictureIndex_)
        return;
    picture_ = picture;
    pictureIndex_ = storeIndex;
    drawn_ = QPixmap();
    if (size() != logicalSize) {
        resize(logicalSize); // the window repaints both places
        return;
    }
    FrmIndicator::RepaintPart(this);
}

void ImageControl::resizeEvent(QResizeEvent* event)
{
    drawn_ = QPixmap();
    QLabel::resizeEvent(event);
}

void ImageControl::drawOn(QPainter& painter)
{
    if (picture_.isNull())
        return;
    // The drawing for this pixel ratio is picked once per picture, not on every paint.
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio)
        drawn_ = picture_.pixmap(size(), ratio);
    const QSizeF shown = drawn_.deviceIndependentSize();
    painter.drawPixmap(QPointF(x() + (width() - shown.width()) / 2, y() + (height() - shown.height()) / 2), drawn_);
}

} // namespace nembra
