/*
 * Paints the frame of a tab strip's body through the current style, taking shape and size from the
 * tab bar afresh at each paint. The bar is not owned and must outlive the painting.
 */
#include "shell/TabPane.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace nembra {

TabPane::TabPane(QTabBar* tabs, QWidget* parent) : QWidget(parent), tabs_(tabs) {}

void TabPane::paintEvent(QPaintEvent*)
{
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = tabs_->shape();
    option.tabBarSize = tabs_->size();
    option.tabBarRect = QRect(0, 0, tabs_->width(), 0);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &p, this);
}

} // namespace nembra
