#pragma once

#include "shell/FigureText.h"

#include <QLabel>
#include <QString>

namespace nembra {

// A figure of the properties window. The poll loop sets these four times a second and the window is
// mostly hidden, so while the label cannot be seen a new figure is only kept; it reaches the label
// when the label is shown.
class ValueLabel : public QLabel, public FigureText<ValueLabel> {
    Q_OBJECT
public:
    ValueLabel(const QString& name, const QString& text, QWidget* parent);

    // The figure as last set, on screen or not yet. It hides QLabel::text, which lags while hidden.
    const QString& text() const { return value_; }
    // An unchanged figure changes nothing.
    void setText(QStringView value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class FigureText<ValueLabel>;
    void putText(QStringView value);

    QString value_;
    bool pending_ = false;
};

} // namespace nembra
