/*
 * Shows messages in Qt message boxes that stay on top. msgBox blocks in a modal loop and turns the
 * pressed button into a MsgResult, while notice returns at once and leaves its box open. Both set
 * up the box through Fill.
 */
#include "platform/linux/QtMessageBoxes.h"

#include <QMessageBox>

namespace nembra {

namespace {

void Fill(QMessageBox& box, const QString& text, MsgIcon icon, const QString& title)
{
    box.setWindowTitle(title);
    // The texts use CR LF; the toolkit wants plain line feeds.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    // Set before the box is shown, since changing window flags hides a widget that is already
    // visible.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

MsgResult QtMessageBoxes::msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    QMessageBox box;
    Fill(box, text, icon, title);
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // The default covers Ok and whatever else exec() may return.
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Ok;
    }
}

void QtMessageBoxes::notice(const QString& text, MsgIcon icon, const QString& title)
{
    // On the heap, because the box outlives this call; WA_DeleteOnClose below makes it delete
    // itself when the user closes it.
    auto* box = new QMessageBox;
    Fill(*box, text, icon, title);
    box->setStandardButtons(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace nembra
