#pragma once

#include <QIcon>
#include <QLabel>

namespace nembra {

// An image on a form: takes the size of its picture and is transparent around it, so the
// background shows through. It remembers which picture of the store it shows, so a swap to the
// same picture changes nothing.
class ImageControl : public QLabel {
    Q_OBJECT
public:
    ImageControl(const QString& name, QWidget* parent);

    // Shows `picture` at `logicalSize` (crisp at any device pixel ratio); `storeIndex` names the
    // picture of the store, -1 for the control's own artwork.
    void setPicture(const QIcon& picture, QSize logicalSize, int storeIndex = -1);
    int pictureIndex() const { return pictureIndex_; }
    // A picture of the artwork with its double-size drawing beside it ("name@2x.png"), whatever the
    // screen the program starts on.
    static QIcon artwork(const QString& path);
    const QIcon& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon picture_;
    int pictureIndex_ = -2;
};

} // namespace nembra
