#pragma once

#include "core/PowerReading.h"

#include <functional>

namespace nembra {

class AppContext;

// Commands that only the composition root can carry out, for the layers below it to call.
struct AppCommands {
    std::function<void()> exit;
    // Each tick's power figures, for the low-battery protection; none in a context without it.
    std::function<void(const PowerReading&)> powerReading;
};

// The exit command ("終了(&X)"), as wired by the composition root.
[[noreturn]] void ExitCommand(AppContext& ctx);

} // namespace nembra
