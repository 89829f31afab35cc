#pragma once

#include <QLineEdit>

#include <functional>

namespace nembra {

// A text field that behaves as a link: a left click opens its text, a right click copies it, and
// typing changes nothing. Focus selects the whole text, so it can also be copied with the keys.
class LinkField : public QLineEdit {
    Q_OBJECT
public:
    explicit LinkField(QWidget* parent = nullptr);

    std::function<void(const QString& text)> open;
    std::function<void(const QString& text)> copy;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace nembra
