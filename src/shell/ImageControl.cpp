#include "shell/ImageControl.h"

#include "shell/FrmIndicator.h"

#include <QFile>
#include <QImageReader>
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
    addArtwork(icon, path);
    // The larger renders where there are some (the tray's pictures also come at 48 px).
    for (const char* scale : {"@2x", "@3x"}) {
        QString larger = path;
        larger.insert(path.lastIndexOf(u'.'), QLatin1String(scale));
        if (QFile::exists(larger))
            addArtwork(icon, larger);
    }
    return icon;
}

void ImageControl::addArtwork(QIcon& icon, const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
}

void ImageControl::setPicture(const QIcon& picture, QSize logicalSize, int storeIndex)
{
    if (storeIndex >= 0 && storeIndex == pictureIndex_)
        return;
    picture_ = picture;
    pictureIndex_ = storeIndex;
    if (size() != logicalSize) {
        resize(logicalSize); // the window repaints both places
        return;
    }
    FrmIndicator::RepaintPart(this, this);
}

void ImageControl::resizeEvent(QResizeEvent* event)
{
    tiles_.clear();
    QLabel::resizeEvent(event);
}

void ImageControl::drawOn(QPainter& painter, const QImage& under)
{
    const QImage& tile = tiles_.get(picture_.cacheKey(), under, geometry(), devicePixelRatioF(), [this](QPainter& p) {
        if (!picture_.isNull())
            picture_.paint(&p, rect());
    });
    painter.drawImage(QPointF(pos()), tile);
}

} // namespace nembra
