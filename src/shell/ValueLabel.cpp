/*
 * Keeps the newest figure in value_ and passes it to QLabel only while visible; otherwise pending_
 * marks the lag and showEvent makes it up.
 */
#include "shell/ValueLabel.h"

namespace nembra {

ValueLabel::ValueLabel(const QString& name, const QString& text, QWidget* parent)
    : QLabel(text, parent), value_(text)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
}

void ValueLabel::setText(QStringView value)
{
    forgetFigure();
    putText(value);
}

void ValueLabel::putText(QStringView value)
{
    if (QStringView(value_) == value)
        return;
    value_ = value.toString();
    if (isVisible())
        QLabel::setText(value_);
    else
        pending_ = true;
}

void ValueLabel::showEvent(QShowEvent* event)
{
    // However many figures came while hidden, only the last costs a QLabel update.
    if (pending_) {
        pending_ = false;
        QLabel::setText(value_);
    }
    QLabel::showEvent(event);
}

} // namespace nembra
