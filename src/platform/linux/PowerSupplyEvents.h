#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>


namespace nembra {

// A kernel uevent as it comes off the socket: "action@devpath", then KEY=VALUE fields, each ended by
// a NUL.
struct KernelUevent {
    std::string action;
    std::string devpath;
    std::string subsystem;
};

// Nothing for a datagram that is not a whole kernel uevent: the udev daemon's own "libudev" frames,
// a header without '@', a last field without its NUL (cut short), one larger than the kernel sends.
std::optional<KernelUevent> ParseKernelUevent(std::string_view datagram);
bool IsPowerSupplyUevent(std::string_view datagram);

// Listens for the kernel's power_supply uevents (a plug or unplug of the mains, a battery's status,
// the driver's own change notices) and calls `changed` on the thread it lives on, so a change is
// acted on at once and not with the next reading ahead. Where no socket can be had (a container,
// an old kernel) it stays quiet and `listening()` is false.
class PowerSupplyEvents : public QObject {
public:
    explicit PowerSupplyEvents(std::function<void()> changed, QObject* parent = nullptr);
    ~PowerSupplyEvents() override;
    PowerSupplyEvents(const PowerSupplyEvents&) = delete;
    PowerSupplyEvents& operator=(const PowerSupplyEvents&) = delete;

    bool listening() const { return fd_ >= 0; }
    // Kernel uevents of any subsystem seen so far, the ones let through and the ones dropped.
    int kernelEvents() const { return kernelEvents_; }

    static constexpr std::size_t kMaxDatagram = 8192; // the kernel's own buffer is 2 KiB

private:
    void readAll();

    std::function<void()> changed_;
    int fd_ = -1;
    int kernelEvents_ = 0;
};

} // namespace nembra
