#include "ProcStatLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

namespace nembra::longrun {

ProcStatLoad::ProcStatLoad(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    primed_ = sample(lastBusy_, lastTotal_);
}

ProcStatLoad::~ProcStatLoad()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ProcStatLoad::sample(uint64_t& busy, uint64_t& total) const
{
    if (fd_ < 0)
        return false;
    // The aggregate line comes first; 512 bytes hold it with room to spare.
    std::array<char, 512> buffer;
    ssize_t n;
    do
        n = ::pread(fd_, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    const char* p = buffer.data();
    const char* end = p + n;
    if (n < 4 || p[0] != 'c' || p[1] != 'p' || p[2] != 'u' || p[3] != ' ')
        return false;
    p += 4;
    // user nice system idle iowait irq softirq steal; guest time is already inside user and nice.
    std::array<uint64_t, 8> fields{};
    std::size_t count = 0;
    while (count < fields.size()) {
        while (p < end && *p == ' ')
            ++p;
        const auto [next, ec] = std::from_chars(p, end, fields[count]);
        if (ec != std::errc{})
            break;
        p = next;
        ++count;
    }
    // Old kernels stop before steal; a line without idle and iowait is not the stat line.
    if (count < 5)
        return false;
    const uint64_t idle = fields[3] + fields[4];
    total = 0;
    for (const uint64_t field : fields)
        total += field;
    busy = total - idle;
    return true;
}

int32_t ProcStatLoad::busyPercent()
{
    uint64_t busy = 0;
    uint64_t total = 0;
    if (!sample(busy, total))
        return -1;
    const bool primed = primed_;
    const uint64_t lastBusy = lastBusy_;
    const uint64_t lastTotal = lastTotal_;
    primed_ = true;
    lastBusy_ = busy;
    lastTotal_ = total;
    // iowait may run backwards on some kernels: a sample that shrank counts as no time passed.
    if (!primed || total <= lastTotal || busy < lastBusy)
        return -1;
    const uint64_t deltaTotal = total - lastTotal;
    const uint64_t deltaBusy = busy - lastBusy;
    if (deltaBusy >= deltaTotal)
        return 100;
    return static_cast<int32_t>((deltaBusy * 100 + deltaTotal / 2) / deltaTotal);
}

} // namespace nembra::longrun
