#include "dialogs/LinkField.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace nembra {

LinkField::LinkField(QWidget* parent) : QLineEdit(parent)
{
    // Read-only drops every typed character and paste, but keeps selecting and copying.
    setReadOnly(true);
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursor(Qt::PointingHandCursor);
}

void LinkField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
}

void LinkField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setSelection(0, 0);
    deselect();
}

void LinkField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        selectAll();
        if (open)
            open(text());
    } else if (event->button() == Qt::RightButton) {
        if (copy)
            copy(text());
    }
    // The toolkit's own handling would move the cursor and start a drag selection.
    event->accept();
}

void LinkField::mouseReleaseEvent(QMouseEvent* event)
{
    deselect();
    event->accept();
}

void LinkField::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click opens nothing again.
    event->accept();
}

void LinkField::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace nembra
