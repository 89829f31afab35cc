#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;

// What the shell is given for a link text: a text with "@" and no "http://" is a mail address.
QString OpenURLTarget(const QString& text);

// Opens a web or mail address with the desktop's program for it. Returns the shell's result as
// callers of old knew it (above 32 when it opened); no caller looks at it.
int32_t OpenURL(AppContext& ctx, const QString& text);

} // namespace nembra
