#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>

namespace nembra {

// A figure of the properties window. The poll loop sets these four times a second and the window is
// mostly hidden, so while the label cannot be seen a new figure is only kept; it reaches the label
// when the label is shown.
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    ValueLabel(const QString& name, const QString& text, QWidget* parent);

    // The figure as last set, on screen or not yet. It hides QLabel::text, which lags while hidden.
    const QString& text() const { return value_; }
    // An unchanged figure changes nothing.
    void setText(QStringView value);
    // A figure that stands for a number: while the number is the one last shown, its text is not
    // made again. `format` returns the text, anything with a view().
    template <typename Format>
    void setFigure(int64_t number, Format&& format)
    {
        if (figureKnown_ && figure_ == number)
            return;
        putText(format().view());
        figure_ = number;
        figureKnown_ = true;
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void putText(QStringView value);

    QString value_;
    int64_t figure_ = 0;
    bool figureKnown_ = false;
    bool pending_ = false;
};

} // namespace nembra
