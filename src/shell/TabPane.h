#pragma once

#include <QWidget>

class QTabBar;

namespace nembra {

// The body of a tab strip, drawn by the style under its tabs and pages.
class TabPane : public QWidget {
public:
    TabPane(QTabBar* tabs, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTabBar* tabs_;
};

} // namespace nembra
