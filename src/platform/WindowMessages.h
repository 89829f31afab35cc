#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

class QObject;

namespace nembra {

// Messages to other programs' windows, by window handle.
class WindowMessages {
public:
    virtual ~WindowMessages() = default;
    // WM_COPYDATA: the receiver's result once it has handled the data; nothing when there is no
    // such window or it did not answer within the bound.
    virtual std::optional<int64_t> sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData,
                                                const QByteArray& data) = 0;
    // The number that names one of the program's windows to other programs; never 0, the same for
    // the same window, different for different ones. A null window gets the program's own number.
    virtual uint32_t windowHandle(const QObject* window) = 0;
};

} // namespace nembra
