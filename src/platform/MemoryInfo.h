#pragma once

#include <cstdint>

namespace nembra {

// MEMORYSTATUS: eight 32-bit fields, 32 bytes.
struct MemoryStatus {
    uint32_t dwLength = 0;
    uint32_t dwMemoryLoad = 0;
    uint32_t dwTotalPhys = 0;
    uint32_t dwAvailPhys = 0;
    uint32_t dwTotalPageFile = 0;
    uint32_t dwAvailPageFile = 0;
    uint32_t dwTotalVirtual = 0;
    uint32_t dwAvailVirtual = 0;
};
static_assert(sizeof(MemoryStatus) == 32);

class MemoryInfo {
public:
    virtual ~MemoryInfo() = default;
    virtual MemoryStatus globalMemoryStatus() const = 0;
};

} // namespace nembra
