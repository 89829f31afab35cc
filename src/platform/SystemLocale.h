#pragma once

#include <cstdint>

namespace nembra {

class SystemLocale {
public:
    virtual ~SystemLocale() = default;
    // The system locale as a Windows locale identifier (1041 Japanese, 1033 US English, ...).
    virtual uint32_t systemDefaultLcid() const = 0;
};

} // namespace nembra
