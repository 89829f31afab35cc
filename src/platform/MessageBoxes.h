#pragma once

#include <QString>

namespace nembra {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

// Every message box of the program goes through here, so tests can answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MsgResult msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) = 0;
    // A box with only OK that is shown and left open: the caller goes on at once. For notices that
    // come out of the tick, which must not stop while the user reads them.
    virtual void notice(const QString& text, MsgIcon icon, const QString& title) = 0;
};

} // namespace nembra
