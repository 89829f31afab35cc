#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace nembra {

// Named shared memory that other programs publish (the mascots' "Sakura" block): opened read-only,
// copied and closed again in one call.
class SharedMemory {
public:
    virtual ~SharedMemory() = default;
    // The first maxBytes bytes of the object (all of it when smaller); nothing when it does not
    // exist or cannot be read.
    virtual std::optional<QByteArray> readMapping(const QString& name, std::size_t maxBytes) = 0;
};

} // namespace nembra
