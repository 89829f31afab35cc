#pragma once

#include <cstdint>

namespace nembra {

// The memory record with 64-bit sizes (in bytes): a 32-bit field would clamp anything from 4 GiB up.
struct MemoryStatus {
    uint32_t dwLength = 0;
    uint32_t dwMemoryLoad = 0;
    uint64_t ullTotalPhys = 0;
    uint64_t ullAvailPhys = 0;
    uint64_t ullTotalPageFile = 0;
    uint64_t ullAvailPageFile = 0;
    uint64_t ullTotalVirtual = 0;
    uint64_t ullAvailVirtual = 0;
};
static_assert(sizeof(MemoryStatus) == 56);

class MemoryInfo {
public:
    virtual ~MemoryInfo() = default;
    virtual MemoryStatus globalMemoryStatus() const = 0;
};

} // namespace nembra
