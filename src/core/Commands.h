#pragma once

#include <functional>

namespace nembra {

class AppContext;

// Commands that only the composition root can carry out, for the layers below it to call.
struct AppCommands {
    std::function<void()> exit;
};

// The exit command ("終了(&X)"), as wired by the composition root.
[[noreturn]] void ExitCommand(AppContext& ctx);

} // namespace nembra
