#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace nembra {

// A file's version resource, as the version calls read it. VerQueryValueA (VersionBlock.h) walks
// the block these return.
class VersionResources {
public:
    virtual ~VersionResources() = default;
    // Bytes of the file's version block; 0 when the file is missing or carries no sound block.
    virtual uint32_t GetFileVersionInfoSizeA(const QString& path) const = 0;
    // The block's first `size` bytes (fewer when the block is shorter).
    virtual bool GetFileVersionInfoA(const QString& path, uint32_t size, QByteArray& data) const = 0;
    // The name of a language number (0x0411 ...); empty when it has none.
    virtual QString VerLanguageNameA(uint32_t language) const = 0;
};

} // namespace nembra
