#pragma once

#include "platform/SystemLocale.h"

#include <string_view>

namespace nembra {

// The system locale (setlocale) as its Windows locale identifier.
class LinuxSystemLocale : public SystemLocale {
public:
    uint32_t systemDefaultLcid() const override;
    // "ja_JP.UTF-8" -> 1041; unknown languages read as US English.
    static uint32_t LcidForLocaleName(std::string_view name);
};

} // namespace nembra
