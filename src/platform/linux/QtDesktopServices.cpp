#include "platform/linux/QtDesktopServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

namespace nembra {

bool QtDesktopServices::openUrl(const QString& address)
{
    QUrl url(address, QUrl::TolerantMode);
    // A bare host name ("www.example.org") is a web address, as the shell of old took it.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void QtDesktopServices::setClipboardText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text, QClipboard::Clipboard);
        // X11 users paste with the middle button too.
        if (clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
    }
}

QString QtDesktopServices::chooseFile(QWidget* parent, const QString& title, const QString& startPath)
{
    return QFileDialog::getOpenFileName(parent, title, startPath);
}

int QtDesktopServices::runModal(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace nembra
