#pragma once

#include "shell/FigureText.h"
#include "shell/StripPart.h"

#include <QImage>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace nembra {

// A figure of the indicator: right-aligned text of fixed size. The strip draws it; a new text is
// put on screen at once, in the label's own rectangle and nowhere else.
class FigureLabel : public QWidget, public StripPart, public FigureText<FigureLabel> {
    Q_OBJECT
public:
    FigureLabel(const QString& name, QSize size, QWidget* parent);

    const QString& text() const { return text_; }
    // An unchanged text changes nothing.
    void setText(QStringView text);

    void drawOn(QPainter& painter, const QImage& under) override;

    // A label that grows past its designed width when a text needs more, and back to it.
    void setGrowable(bool growable) { growable_ = growable; }
    // The width the text needs, never less than the designed one.
    int wantedWidth() const;

Q_SIGNALS:
    // A new text needs another width; whoever lays the label out gives it that width.
    void widthWanted(int width);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override {}

private:
    friend class FigureText<FigureLabel>;
    void putText(QStringView text);
    void drawText(QPainter& p);
    const QStaticText& layoutOf(const QString& text);
    void addStandIn();

    QString text_;
    int designedWidth_ = 0;
    bool growable_ = false;
    // The figures come back again and again (a handful of clock steps, the minutes counting
    // down), so each text is laid out and drawn once, and from then on only copied.
    std::vector<QStaticText> layouts_;
    StripTiles<QString> tiles_;
};

} // namespace nembra
