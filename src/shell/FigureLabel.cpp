/*
 * Draws right-aligned figures for the strip and keeps what it has made, both the laid-out texts
 * and the finished tiles. A new text passes through putText, which asks for another width if the
 * label may grow and then has the strip repaint this part; the strip in turn calls drawOn with its
 * background. Both caches depend on the font, the tiles also on palette and enabled state, and
 * changeEvent empties them accordingly.
 */
#include "shell/FigureLabel.h"

#include "shell/FrmIndicator.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nembra {

namespace {
constexpr std::size_t kLayoutsKept = 16;
}

FigureLabel::FigureLabel(const QString& name, QSize size, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setFixedSize(size);
    designedWidth_ = size.width();
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(8.25);
    setFont(f);
}

void FigureLabel::setText(QStringView text)
{
    // After setFigure(50) and then a direct setText, another setFigure(50) must write its text
    // again, so the remembered number is dropped.
    forgetFigure();
    putText(text);
}

void FigureLabel::putText(QStringView text)
{
    if (QStringView(text_) == text)
        return;
    text_ = text.toString();
    if (growable_) {
        // With a direct connection the slot has already changed the width when RepaintPart below
        // reads the geometry.
        const int wanted = wantedWidth();
        if (wanted != width())
            Q_EMIT widthWanted(wanted);
    }
    FrmIndicator::RepaintPart(this, this);
}

int FigureLabel::wantedWidth() const
{
    if (text_.isEmpty())
        return designedWidth_;
    // The layout is kept for drawing anyway.
    const QSizeF size = const_cast<FigureLabel*>(this)->layoutOf(text_).size();
    return std::max(designedWidth_, int(std::ceil(size.width())));
}

void FigureLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        layouts_.clear();
        tiles_.clear();
        // The designed fonts may be missing here: each such family gets a stand-in of like metrics
        // behind it, so the figures keep fitting their fixed width.
        if (font().families().size() == 1)
            addStandIn();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange: tiles_.clear(); break;
    default: break;
    }
    QWidget::changeEvent(event);
    // The poll loop sets the text first and the font after: the width follows the font too.
    if (event->type() == QEvent::FontChange && growable_) {
        const int wanted = wantedWidth();
        if (wanted != width())
            Q_EMIT widthWanted(wanted);
    }
}

void FigureLabel::drawOn(QPainter& painter, const QImage& under)
{
    const QImage& tile = tiles_.get(text_, under, geometry(), devicePixelRatioF(), [this](QPainter& p) { drawText(p); });
    painter.drawImage(QPointF(pos()), tile);
}

void FigureLabel::drawText(QPainter& p)
{
    if (text_.isEmpty())
        return;
    const QStaticText& layout = layoutOf(text_);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QSizeF size = layout.size();
    // In a width of 69 a text 60 wide starts at x 9; a text wider than the label starts at a
    // negative x, so its right end stays in place.
    p.drawStaticText(QPointF(width() - size.width(), (height() - size.height()) / 2), layout);
}

// The reference points into layouts_ and holds only until the next call or font change. Once 16
// layouts are kept, the one made first goes, however often it was used.
const QStaticText& FigureLabel::layoutOf(const QString& text)
{
    for (const QStaticText& l : layouts_)
        if (l.text() == text)
            return l;
    if (layouts_.size() >= kLayoutsKept)
        layouts_.erase(layouts_.begin());
    QStaticText layout(text);
    layout.setTextFormat(Qt::PlainText);
    // Prepared with the label's own font, so that size() is right before anything has been drawn.
    layout.prepare(QTransform(), font());
    layouts_.push_back(std::move(layout));
    return layouts_.back();
}

void FigureLabel::addStandIn()
{
    static const std::pair<QString, QString> kStandIns[] = {
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")},
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic")},
    };
    const QString family = font().family();
    for (const auto& [designed, standIn] : kStandIns) {
        if (family != designed || QFontDatabase::hasFamily(designed) || !QFontDatabase::hasFamily(standIn))
            continue;
        QFont f = font();
        f.setFamilies({designed, standIn});
        setFont(f);
        return;
    }
}

} // namespace nembra
