#pragma once

#include <cstdint>
#include <string>

namespace nembra::longrun {

// The machine's load from the first line of /proc/stat: busy jiffies against all jiffies since the
// previous sample. The file stays open and is read with pread.
class ProcStatLoad {
public:
    static constexpr const char* DefaultPath = "/proc/stat";

    // Takes the first sample at once, so the first busyPercent() covers the time since construction.
    explicit ProcStatLoad(const std::string& path = DefaultPath);
    ~ProcStatLoad();
    ProcStatLoad(const ProcStatLoad&) = delete;
    ProcStatLoad& operator=(const ProcStatLoad&) = delete;

    // 0 to 100, or -1 when the file cannot be read or no time has passed since the last sample.
    int32_t busyPercent();

private:
    bool sample(uint64_t& busy, uint64_t& total) const;

    int fd_ = -1;
    bool primed_ = false;
    uint64_t lastBusy_ = 0;
    uint64_t lastTotal_ = 0;
};

} // namespace nembra::longrun
