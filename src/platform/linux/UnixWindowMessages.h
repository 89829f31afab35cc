#pragma once

#include "platform/WindowMessages.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <map>

namespace nembra {

// A window handle n of another program is the Unix-domain socket <folder>/n, where folder is
// $XDG_RUNTIME_DIR/sakura. WM_COPYDATA is one frame, dwData (u32), cbData (u32), wParam (u64),
// little-endian, then the bytes; the receiver answers with its 8-byte result. Only a peer of this
// user's is written to.
class UnixWindowMessages : public WindowMessages {
public:
    explicit UnixWindowMessages(QString folder, std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    std::optional<int64_t> sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData,
                                        const QByteArray& data) override;
    uint32_t windowHandle(const QObject* window) override;

private:
    QString folder_;
    std::chrono::milliseconds bound_;
    std::map<const QObject*, uint32_t> handles_;
    uint32_t base_;
    uint32_t next_ = 0;
    // Owns the connections to the windows' destruction, so none outlives this object.
    QObject guard_;
};

} // namespace nembra
