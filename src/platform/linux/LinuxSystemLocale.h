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
    // 1041 -> "ja_JP"; empty for an identifier the table does not have.
    static std::string_view LocaleNameForLcid(uint32_t lcid);
};

} // namespace nembra
