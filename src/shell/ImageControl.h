#pragma once

#include "shell/StripPart.h"

#include <QIcon>
#include <QLabel>

class QPainter;

namespace nembra {

// An image on the indicator: takes the size of its picture and is transparent around it, so the
// background shows through. The strip draws it. It remembers which picture of the store it shows,
// so a swap to the same picture changes nothing, and a new one is put on screen at once.
class ImageControl : public QLabel, public StripPart {
    Q_OBJECT
public:
    ImageControl(const QString& name, QWidget* parent);

    // Shows `picture` at `logicalSize` (crisp at any device pixel ratio); `storeIndex` names the
    // picture of the store, -1 for the control's own artwork.
    void setPicture(const QIcon& picture, QSize logicalSize, int storeIndex = -1);
    int pictureIndex() const { return pictureIndex_; }
    // A picture of the artwork with its double-size drawing beside it ("name@2x.png"), whatever the
    // screen the program starts on.
    // `more` are further renders of the same picture. A render is read the first time a size
    // needs it, so the double-size ones cost nothing on a screen that never asks for them.
    static QIcon artwork(const QString& path, const QStringList& more = {});
    const QIcon& picture() const { return picture_; }

    void drawOn(QPainter& painter, const QImage& under) override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    QIcon picture_;
    // The load picture changes as often as the load does.
    StripTiles<qint64> tiles_;
    int pictureIndex_ = -2;
};

} // namespace nembra
