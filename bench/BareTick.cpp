// The bare cost of one tick's work: the same files kept open, read with pread, parsed, and the same
// texts formatted. Nothing else. Usage: bench_bare <power_supply folder> <proc stat file> <ticks>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Open(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long long ReadNumber(int fd)
{
    char buf[64];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    long long v = 0;
    if (n > 0)
        std::from_chars(buf, buf + n, v);
    return v;
}

bool ReadIs(int fd, const char* word)
{
    char buf[64];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 && std::strncmp(buf, word, std::strlen(word)) == 0;
}

// Busy share from the first line of /proc/stat, as the processor model reads it.
int BusyPercent(int fd, unsigned long long& lastBusy, unsigned long long& lastTotal)
{
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return -1;
    const char* p = buf + 4;
    const char* end = buf + n;
    unsigned long long field[8] = {};
    for (auto& f : field) {
        while (p < end && *p == ' ')
            ++p;
        p = std::from_chars(p, end, f).ptr;
    }
    const unsigned long long idle = field[3] + field[4];
    unsigned long long total = 0;
    for (const auto f : field)
        total += f;
    const unsigned long long busy = total - idle;
    const unsigned long long dTotal = total - lastTotal, dBusy = busy - lastBusy;
    lastBusy = busy;
    lastTotal = total;
    return dTotal ? int(dBusy * 100 / dTotal) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <power_supply folder> <proc stat> <ticks>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const int online = Open(root + "/AC/online");
    const int present = Open(root + "/BAT0/present");
    const int status = Open(root + "/BAT0/status");
    const int energyNow = Open(root + "/BAT0/energy_now");
    const int energyFull = Open(root + "/BAT0/energy_full");
    const int powerNow = Open(root + "/BAT0/power_now");
    const int stat = Open(argv[2]);
    const long ticks = std::atol(argv[3]);

    unsigned long long lastBusy = 0, lastTotal = 0;
    char text[12][64];
    unsigned checksum = 0;
    bool battery = false;
    long long full = 0;
    for (long t = 0; t < ticks; ++t) {
        // What hardly ever moves is read every eighth tick, with the program's folder scan.
        if (t % 8 == 0) {
            battery = ReadNumber(present) == 1;
            full = ReadNumber(energyFull);
        }
        const bool mains = ReadNumber(online) == 1;
        const bool charging = ReadIs(status, "Charging");
        const long long now = ReadNumber(energyNow), power = ReadNumber(powerNow);
        const int percent = full > 0 ? int((now * 100 + full / 2) / full) : -1;
        const long long seconds = (!mains && power > 0) ? now * 3600 / power : -1;
        const int load = BusyPercent(stat, lastBusy, lastTotal);
        const int clock = 600, voltage = 1350;

        std::snprintf(text[0], 64, "%03dMHz", clock);
        std::snprintf(text[1], 64, "%.1fV", voltage / 1000.0);
        std::snprintf(text[2], 64, "%d%%", load < 0 ? 0 : load);
        std::snprintf(text[3], 64, "%03dMHz", 600);
        std::snprintf(text[4], 64, "%03dMHz", 300);
        std::snprintf(text[5], 64, "%03dMHz - %03dMHz", 300, 600);
        // The parts are a few characters; their bounds say so, so the joined text always fits.
        std::snprintf(text[6], 64, "%.31s/%.31s", text[0], text[1]);
        std::snprintf(text[7], 64, "%d", percent);
        std::snprintf(text[8], 64, "%.62s%%", text[7]);
        std::snprintf(text[9], 64, "%lld", seconds < 0 ? 0 : (seconds + 30) / 60);
        std::snprintf(text[10], 64, "%.60s分", text[9]);
        std::snprintf(text[11], 64, "%s", mains ? "AC電源" : battery && charging ? "充電中" : "放電中");
        for (const auto& s : text)
            checksum += unsigned(s[0]);
    }
    std::printf("%u\n", checksum);
    return 0;
}
