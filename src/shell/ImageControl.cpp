#include "shell/ImageControl.h"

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
    if (size() != logicalSize)
        resize(logicalSize);
    update();
}

void ImageControl::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    picture_.paint(&p, rect());
}

} // namespace nembra
