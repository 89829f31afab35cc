#pragma once

#include <QImage>
#include <QPoint>

class QPainter;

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
    // The drawing for `key`, made by `render(ratio)` when there is none.
    template <typename Render>
    const QImage& get(const Key& key, const QImage& under, QPoint at, qreal ratio, Render&& render)
    {
        if (under.cacheKey() != under_ || at != at_ || ratio != ratio_) {
            tiles_.clear();
            under_ = under.cacheKey();
            at_ = at;
            ratio_ = ratio;
        }
        const auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const Tile& t) { return t.key == key; });
        if (it != tiles_.end())
            return it->image;
        if (tiles_.size() >= kKept)
            tiles_.erase(tiles_.begin());
        tiles_.push_back({key, render(ratio)});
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
