#include "shell/WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nembra {

void CenterForm(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    const QRect s = screen->geometry();
    const QSize f = form->frameSize();
    form->move(s.x() + (s.width() - f.width()) / 2, s.y() + (s.height() - f.height()) / 2);
}

} // namespace nembra
