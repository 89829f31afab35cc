/*
 * Declares the DesktopServices implementation that hands links, clipboard text, file choice and
 * modal dialogs over to Qt.
 */
#pragma once

#include "platform/DesktopServices.h"

namespace nembra {

class QtDesktopServices : public DesktopServices {
public:
    bool openUrl(const QString& address) override;
    void setClipboardText(const QString& text) override;
    QString chooseFile(QWidget* parent, const QString& title, const QString& startPath) override;
    int runModal(QDialog& dialog) override;
};

} // namespace nembra
