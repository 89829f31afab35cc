/*
 * Declares the MessageBoxes implementation on Qt, with one blocking call and one that does not
 * wait.
 */
#pragma once

#include "platform/MessageBoxes.h"

namespace nembra {

class QtMessageBoxes : public MessageBoxes {
public:
    MsgResult msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) override;
    void notice(const QString& text, MsgIcon icon, const QString& title) override;
};

} // namespace nembra
