#pragma once

#include <QImage>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace nembra {

// A figure of the indicator: right-aligned text of fixed size. The strip draws it; a new text is
// put on screen at once, in the label's own rectangle and nowhere else.
class FigureLabel : public QWidget {
    Q_OBJECT
public:
    FigureLabel(const QString& name, QSize size, QWidget* parent);

    const QString& text() const { return text_; }
    void setText(QStringView text);

    // Draws the label where it lies on `painter`, a painter of the whole strip; `under` is the
    // strip's drawing surface, whose piece under the label is the label's background.
    void drawOn(QPainter& painter, const QImage& under);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override {}

private:
    struct Rendered {
        QString text;
        QImage image;
    };

    const QImage& renderedOf(const QImage& under);
    QImage render(const QImage& under, qreal ratio);
    const QStaticText& layoutOf(const QString& text);
    void addStandIn();

    QString text_;
    // The figures come back again and again (a handful of clock steps, the minutes counting
    // down), so each text is laid out and drawn once, and from then on only copied.
    std::vector<QStaticText> layouts_;
    std::vector<Rendered> rendered_;
    qint64 under_ = 0;
    QPoint renderedAt_;
    qreal renderedRatio_ = 0;
};

} // namespace nembra
