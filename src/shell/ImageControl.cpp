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
