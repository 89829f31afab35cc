#include "platform/linux/SysfsPowerStatus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace nembra {

namespace {

// Longer than any number or status word the kernel writes; a fuller read is not one of ours.
using Buffer = char[64];

// In the order of SysfsPowerStatus::Attr.
constexpr const char* kAttrNames[] = {"online",      "present",    "status",      "energy_now",
                                      "energy_full", "charge_now", "charge_full", "capacity",
                                      "power_now",   "current_now", "voltage_now"};

enum class Basis : uint8_t { None, Energy, Charge, Percent };

// Errors that mean the supply is no longer there, as opposed to a figure the driver cannot give just now
// (ENODATA, EIO, EINVAL and the like), which only makes that figure unreadable.
bool meansGone(int error)
{
    return error == ENODEV || error == ENOENT || error == ENXIO || error == ESTALE || error == EBADF;
}

// By hand: the string_view searches cost a memchr call per character, on every read.
std::string_view trimmed(const char* p, std::size_t n)
{
    const auto blank = [](char c) { return c == '\n' || c == ' ' || c == '\t'; };
    while (n > 0 && blank(p[n - 1]))
        --n;
    while (n > 0 && blank(*p)) {
        ++p;
        --n;
    }
    return {p, n};
}

std::optional<std::string_view> readText(int fd, Buffer& buffer, bool& gone)
{
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
        gone = gone || meansGone(errno);
        return std::nullopt;
    }
    if (std::size_t(n) == sizeof buffer)
        return std::nullopt;
    const std::string_view text = trimmed(buffer, std::size_t(n));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<int64_t> readNumber(int fd, bool& gone)
{
    Buffer buffer;
    const auto text = readText(fd, buffer, gone);
    if (!text)
        return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Only a regular file is a figure: a FIFO or a device planted in the folder would block the read, or
// answer something no driver wrote. O_NONBLOCK keeps the open itself from waiting for a writer.
int openFigure(int dir, const char* name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// For the few files read once per scan, not kept open.
std::optional<std::string_view> readOnce(int dir, const char* name, Buffer& buffer)
{
    const int fd = openFigure(dir, name);
    if (fd < 0)
        return std::nullopt;
    bool gone = false;
    const auto text = readText(fd, buffer, gone);
    ::close(fd);
    return text;
}

bool isMainsLike(std::string_view type)
{
    return type == "Mains" || type.starts_with("USB") || type == "BrickID" || type == "Wireless";
}

int32_t seconds(double hours)
{
    const double s = std::floor(hours * 3600.0 + 0.5);
    if (s >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(s);
}

} // namespace

struct SysfsPowerStatus::Tally {
    int mainsOnline = 0;
    int mainsOffline = 0;
    int wallOffline = 0; // supplies of type Mains itself that say they are offline
    int batteries = 0;
    int readable = 0; // batteries whose charge could be read
    bool charging = false;
    bool discharging = false;
    Basis basis = Basis::None;
    bool mixed = false;
    double now = 0;       // in the basis' unit: µWh, µAh or percent
    double full = 0;
    double rate = 0;      // µW or µA
    double fractions = 0; // sum of each battery's own fraction, for mixed units
};

SysfsPowerStatus::SysfsPowerStatus(std::string root, std::chrono::milliseconds reuse)
    : root_(std::move(root)), reuse_(reuse)
{
}

SysfsPowerStatus::~SysfsPowerStatus()
{
    closeSupplies();
}

void SysfsPowerStatus::closeSupplies()
{
    for (const Supply& s : supplies_) {
        for (const int fd : s.fd) {
            if (fd >= 0)
                ::close(fd);
        }
        ::close(s.dir);
    }
    supplies_.clear();
}

bool SysfsPowerStatus::rescan()
{
    const int rootFd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs {};
    onSysfs_ = rootFd >= 0 && ::fstatfs(rootFd, &fs) == 0 && fs.f_type == SYSFS_MAGIC;
    DIR* const dir = rootFd >= 0 ? ::fdopendir(rootFd) : nullptr;
    if (!dir) {
        const bool missing = errno == ENOENT;
        if (rootFd >= 0)
            ::close(rootFd);
        closeSupplies();
        listing_.clear();
        stale_ = false;
        return missing;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    if (stale_ || names != listing_) {
        closeSupplies();
        for (const std::string& name : names)
            openSupply(::dirfd(dir), name.c_str());
        listing_ = std::move(names);
        stale_ = false;
    }
    ::closedir(dir);
    return true;
}

void SysfsPowerStatus::openSupply(int rootFd, const char* name)
{
    // The class folder holds symbolic links to the devices; O_PATH follows them.
    const int dir = ::openat(rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    Buffer typeBuffer;
    Buffer scopeBuffer;
    const std::string_view type = readOnce(dir, "type", typeBuffer).value_or("");
    const std::string_view scope = readOnce(dir, "scope", scopeBuffer).value_or("");
    const bool battery = type == "Battery";
    const bool mains = type == "Mains";
    if ((!battery && !isMainsLike(type)) || scope == "Device") {
        ::close(dir);
        return;
    }
    static_assert(std::size(kAttrNames) == AttrCount);
    Supply s;
    s.battery = battery;
    s.mains = mains;
    s.dir = dir;
    s.fd.fill(-1);
    const int first = battery ? Present : Online;
    const int last = battery ? VoltageNow : Online;
    for (int a = first; a <= last; ++a)
        s.fd[a] = openFigure(dir, kAttrNames[a]);
    supplies_.push_back(s);
}

void SysfsPowerStatus::addCharge(const Supply& battery, Tally& t, bool& gone)
{
    const auto& fd = battery.fd;
    Basis basis = Basis::None;
    double now = 0;
    double full = 0;
    double rate = 0;
    // A charge below zero or a capacity past 100 is a driver's garbage, not a figure: that source
    // counts as unreadable. A charge a little above the learned full one is real (a worn battery
    // charged to its brim) and counts as full.
    const auto energyNow = readNumber(fd[EnergyNow], gone);
    const auto& energyFull = battery.energyFull;
    if (energyNow && *energyNow >= 0 && energyFull && *energyFull > 0) {
        basis = Basis::Energy;
        now = double(*energyNow);
        full = double(*energyFull);
        if (const auto power = readNumber(fd[PowerNow], gone)) {
            rate = std::fabs(double(*power));
        } else if (const auto current = readNumber(fd[CurrentNow], gone)) {
            if (const auto voltage = readNumber(fd[VoltageNow], gone))
                rate = std::fabs(double(*current) * double(*voltage) / 1e6);
        }
    } else {
        const auto chargeNow = readNumber(fd[ChargeNow], gone);
        const auto& chargeFull = battery.chargeFull;
        if (chargeNow && *chargeNow >= 0 && chargeFull && *chargeFull > 0) {
            basis = Basis::Charge;
            now = double(*chargeNow);
            full = double(*chargeFull);
            if (const auto current = readNumber(fd[CurrentNow], gone)) {
                rate = std::fabs(double(*current));
            } else if (const auto power = readNumber(fd[PowerNow], gone)) {
                const auto voltage = readNumber(fd[VoltageNow], gone);
                if (voltage && *voltage != 0)
                    rate = std::fabs(double(*power) / double(*voltage) * 1e6);
            }
        } else if (const auto capacity = readNumber(fd[Capacity], gone); capacity && *capacity >= 0 && *capacity <= 100) {
            basis = Basis::Percent;
            now = double(*capacity);
            full = 100;
        } else {
            return;
        }
    }
    now = std::clamp(now, 0.0, full);
    ++t.readable;
    if (t.basis == Basis::None)
        t.basis = basis;
    else if (t.basis != basis)
        t.mixed = true;
    t.now += now;
    t.full += full;
    t.rate += rate;
    t.fractions += now / full;
}

bool SysfsPowerStatus::readSlowFigures()
{
    bool gone = false;
    for (Supply& s : supplies_) {
        // A folder removed from an ordinary filesystem stays readable through open descriptors, so ask
        // whether it still has a name; sysfs answers ENODEV to the reads instead, so it needs no asking.
        struct stat st;
        if (!onSysfs_ && (::fstat(s.dir, &st) != 0 || st.st_nlink == 0)) {
            gone = true;
            continue;
        }
        if (!s.battery)
            continue;
        const auto present = readNumber(s.fd[Present], gone);
        s.present = !present || *present != 0;
        s.energyFull = readNumber(s.fd[EnergyFull], gone);
        s.chargeFull = readNumber(s.fd[ChargeFull], gone);
    }
    return !gone;
}

bool SysfsPowerStatus::readSupplies(Tally& t) const
{
    bool gone = false;
    for (const Supply& s : supplies_) {
        if (!s.battery) {
            if (const auto online = readNumber(s.fd[Online], gone)) {
                ++(*online != 0 ? t.mainsOnline : t.mainsOffline);
                if (*online == 0 && s.mains)
                    ++t.wallOffline;
            }
            continue;
        }
        if (!s.present)
            continue;
        ++t.batteries;
        Buffer buffer;
        if (const auto status = readText(s.fd[Status], buffer, gone)) {
            t.charging = t.charging || *status == "Charging";
            t.discharging = t.discharging || *status == "Discharging";
        }
        addCharge(s, t, gone);
    }
    return !gone;
}

bool SysfsPowerStatus::getSystemPowerStatus(SystemPowerStatus& status)
{
    const auto now = std::chrono::steady_clock::now();
    if (haveLast_ && !stale_ && now - lastRead_ < reuse_) {
        status = last_;
        return lastResult_;
    }
    lastResult_ = readStatus(status);
    last_ = status;
    lastRead_ = now;
    haveLast_ = true;
    return lastResult_;
}

bool SysfsPowerStatus::readStatus(SystemPowerStatus& status)
{
    status = {};
    bool scanned = false;
    if (stale_ || callsUntilRescan_ <= 0) {
        if (!rescan())
            return false;
        callsUntilRescan_ = kRescanInterval;
        scanned = true;
    }
    --callsUntilRescan_;

    Tally t;
    if ((scanned && !readSlowFigures()) || !readSupplies(t)) {
        // Something vanished under us: read a fresh listing rather than report half of the old one.
        stale_ = true;
        if (!rescan())
            return false;
        t = {};
        if (!readSlowFigures() || !readSupplies(t))
            stale_ = true;
    }

    // Without a battery the machine can only be running on line power, whatever an idle USB port
    // says; unless its mains adapter says it is unplugged: then a battery has gone for a moment
    // (re-probed after a resume, swapped) and the machine runs on one we cannot see.
    const bool batteryVanished = t.batteries == 0 && t.mainsOnline == 0 && t.wallOffline > 0;
    if (t.mainsOnline > 0 || (t.batteries == 0 && !batteryVanished))
        status.ACLineStatus = 1;
    else if (t.mainsOffline > 0 || t.discharging)
        status.ACLineStatus = 0;
    else if (t.charging)
        status.ACLineStatus = 1;
    else
        status.ACLineStatus = 255;

    status.BatteryLifeTime = -1;
    status.BatteryFullLifeTime = -1;
    if (batteryVanished) {
        status.BatteryFlag = 255;
        status.BatteryLifePercent = 255;
        return true;
    }
    if (t.batteries == 0) {
        status.BatteryFlag = 128;
        status.BatteryLifePercent = 255;
        return true;
    }
    if (t.readable == 0) {
        status.BatteryFlag = 255;
        status.BatteryLifePercent = 255;
        return true;
    }

    // Multiplying first keeps a half percent exact, so it rounds up as it should.
    const double exact = t.mixed ? 100.0 * t.fractions / t.readable : 100.0 * t.now / t.full;
    const int percent = std::clamp(int(std::floor(exact + 0.5)), 0, 100);
    status.BatteryLifePercent = uint8_t(percent);
    status.BatteryFlag = percent > 66 ? 1 : percent < 5 ? 4 : percent < 33 ? 2 : 0;
    if (t.charging)
        status.BatteryFlag |= 8;

    const bool timed = !t.mixed && (t.basis == Basis::Energy || t.basis == Basis::Charge);
    if (timed && status.ACLineStatus == 0 && !t.charging && t.rate > 0) {
        status.BatteryLifeTime = seconds(t.now / t.rate);
        status.BatteryFullLifeTime = seconds(t.full / t.rate);
    }
    return true;
}

} // namespace nembra
