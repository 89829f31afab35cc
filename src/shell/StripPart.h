#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace nembra {

// A control the strip draws: it covers its own rectangle whole, over the strip's surface.
class StripPart {
public:
    // Draws the control where it lies on `painter`, a painter of the whole strip; `under` is the
    // strip's drawing surface.
    virtual void drawOn(QPainter& painter, const QImage& under) = 0;

protected:
    ~StripPart() = default;
};

// The drawings of one control of the strip, each over the control's piece of the strip's surface,
// one per thing it showed lately; a repaint then only copies one. What lies under the control is
// part of every drawing: a new gradation, place or pixel ratio starts the cache afresh.
template <typename Key>
class StripTiles {
public:
    // The drawing for `key` of a control at `geometry`; when there is none, `draw(painter)` draws
    // the control's own content over its piece of `under`, in the control's coordinates.
    template <typename Draw>
    const QImage& get(const Key& key, const QImage& under, const QRect& geometry, qreal ratio, Draw&& draw)
    {
        if (under.cacheKey() != under_ || geometry.topLeft() != at_ || ratio != ratio_) {
            tiles_.clear();
            under_ = under.cacheKey();
            at_ = geometry.topLeft();
            ratio_ = ratio;
        }
        const auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const Tile& t) { return t.key == key; });
        if (it != tiles_.end())
            return it->image;
        if (tiles_.size() >= kKept)
            tiles_.erase(tiles_.begin());
        QImage image(geometry.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter p(&image);
        p.drawImage(QRectF(QPointF(), QSizeF(geometry.size())), under,
                    QRectF(QPointF(geometry.topLeft()) * ratio, QSizeF(geometry.size()) * ratio));
        draw(p);
        p.end();
        tiles_.push_back({key, std::move(image)});
        return tiles_.back().image;
    }

    void clear() { tiles_.clear(); }

private:
    static constexpr std::size_t kKept = 16;
    struct Tile {
        Key key;
        QImage image;
    };
    std::vector<Tile> tiles_;
    qint64 under_ = 0;
    QPoint at_;
    qreal ratio_ = 0;
};

} // namespace nembra
