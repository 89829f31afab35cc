#pragma once

#include "platform/VersionResources.h"

namespace nembra {

// Version blocks from the ".nembra.version" section of ELF files.
class ElfVersionResources : public VersionResources {
public:
    uint32_t GetFileVersionInfoSizeA(const QString& path) const override;
    bool GetFileVersionInfoA(const QString& path, uint32_t size, QByteArray& data) const override;
    QString VerLanguageNameA(uint32_t language) const override;
};

} // namespace nembra
