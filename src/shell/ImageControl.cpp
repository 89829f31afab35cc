#include "shell/ImageControl.h"

#include "shell/FrmIndicator.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

#include <utility>

namespace nembra {

ImageControl::ImageControl(const QString& name, QWidget* parent) : QLabel(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {

// The renders of one picture, read the first time the picture is asked for anything: of twenty
// indicator pictures, a run on mains shows two, and the window's large icons are for a window
// that may never open. Once read, Qt's own icon answers, so every size looks as it always did.
class ArtworkEngine : public QIconEngine {
public:
    explicit ArtworkEngine(QStringList files) : files_(std::move(files)) {}

    QIconEngine* clone() const override { return new ArtworkEngine(*this); }
    QString key() const override { return QStringLiteral("nembra-artwork"); }
    bool isNull() override { return files_.isEmpty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return icon().availableSizes(mode, state); }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return icon().pixmap(size, mode, state); }
    // `size` in device pixels, as Qt asks it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }

private:
    QIcon& icon()
    {
        if (!files_.isEmpty() && read_.isNull()) {
            for (const QString& file : std::as_const(files_)) {
                // Read as PNG: a reader left to guess loads and asks every image-format plugin.
                QImageReader reader(file, "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull())
                    read_.addPixmap(QPixmap::fromImage(image));
            }
        }
        return read_;
    }

    QStringList files_;
    QIcon read_;
};

} // namespace

QIcon ImageControl::artwork(const QString& path, const QStringList& more)
{
    QStringList files;
    for (const QString& file : QStringList{path} + more) {
        if (QFile::exists(file))
            files << file;
        if (file != path)
            continue;
        // The larger renders where there are some (the tray's pictures also come at 48 px).
        for (const char* scale : {"@2x", "@3x"}) {
            QString larger = path;
            larger.insert(path.lastIndexOf(u'.'), QLatin1String(scale));
            if (QFile::exists(larger))
                files << larger;
        }
    }
    return QIcon(new ArtworkEngine(files));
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
