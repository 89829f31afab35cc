#pragma once

#include "platform/Platform.h"

#include <QString>

#include <memory>
#include <string>

namespace nembra {

struct LinuxPlatformOptions {
    std::string powerSupplyRoot = "/sys/class/power_supply";
};

// Owns the real implementation of every platform piece.
class LinuxPlatform {
public:
    explicit LinuxPlatform(const LinuxPlatformOptions& options = {});
    ~LinuxPlatform();
    const Platform& platform() const { return platform_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    Platform platform_;
};

// $XDG_CONFIG_HOME, or ~/.config.
QString ConfigFolder();
// $XDG_STATE_HOME, or ~/.local/state.
QString StateFolder();

} // namespace nembra
