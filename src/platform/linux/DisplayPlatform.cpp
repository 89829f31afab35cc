/*
 * Settles the Qt platform by elimination: a choice already made or a session that is not Wayland
 * changes nothing, and only then is an X server tried. The result reaches Qt through the process
 * environment, which Qt reads when the application object is built.
 */
#include "platform/linux/DisplayPlatform.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace nembra {

namespace {

bool Set(const char* name)
{
    // A variable that is set but empty counts as not set.
    const char* value = std::getenv(name);
    return value && *value;
}

bool XServerAnswers()
{
    if (!Set("DISPLAY"))
        return false;
    // A local socket: it answers at once or refuses.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    return ok;
}

} // namespace

DisplayChoice ChooseDisplayPlatform(int argc, char** argv)
{
    DisplayChoice choice;
    if (Set("QT_QPA_PLATFORM"))
        return choice;
    for (int i = 1; i < argc; ++i) {
        // Both spellings are matched, "-platform xcb" and "-platform=xcb".
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return choice;
    }
    if (!Set("WAYLAND_DISPLAY"))
        return choice;
    if (XServerAnswers()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return choice;
    }
    choice.waylandNotice = QStringLiteral(
        "this is a Wayland session without an X server (XWayland): the indicator cannot be docked at a screen "
        "corner or kept on top here");
    return choice;
}

} // namespace nembra
