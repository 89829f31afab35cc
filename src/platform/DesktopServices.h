#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace nembra {

// What the desktop does for the program's dialogs: open an address, hold a text on the clipboard,
// let the user pick a file, and run a dialog modally (tests answer the last two).
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // False when no program of the desktop took the address.
    virtual bool openUrl(const QString& address) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // The chosen file's full path; empty when the user cancelled.
    virtual QString chooseFile(QWidget* parent, const QString& title, const QString& startPath) = 0;
    // Returns once the dialog has closed, with its result code.
    virtual int runModal(QDialog& dialog) = 0;
};

} // namespace nembra
