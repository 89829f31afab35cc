#pragma once

#include <QString>

namespace nembra {

// Which of Qt's platforms the program runs on. Decided before QApplication exists.
struct DisplayChoice {
    // The session is Wayland's and no X server answers: the strip cannot be placed or kept on
    // top there. The text says so, to be told once.
    QString waylandNotice;
};

// In a Wayland session a client can neither place its window nor keep it on top, so the program
// runs on the session's X server (XWayland) where one answers; without one it stays on Wayland.
// A platform the user chose (QT_QPA_PLATFORM, -platform) is left alone.
DisplayChoice ChooseDisplayPlatform(int argc, char** argv);

} // namespace nembra
