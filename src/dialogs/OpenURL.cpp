/*
 * Turns a link text into a target for the desktop service and reports success or failure as a
 * number.
 */
#include "dialogs/OpenURL.h"

#include "core/AppContext.h"
#include "platform/DesktopServices.h"

namespace nembra {

namespace {
constexpr int32_t kOpened = 42;
constexpr int32_t kNoAssociation = 31; // SE_ERR_NOASSOC: nothing on the desktop opens it
} // namespace

QString OpenURLTarget(const QString& text)
{
    if (text.contains(u'@') && !text.contains(QLatin1String("http://")))
        return QStringLiteral("mailto:") + text;
    return text;
}

int32_t OpenURL(AppContext& ctx, const QString& text)
{
    DesktopServices* desktop = ctx.platform.desktopServices;
    if (!desktop)
        return kNoAssociation;
    return desktop->openUrl(OpenURLTarget(text)) ? kOpened : kNoAssociation;
}

} // namespace nembra
