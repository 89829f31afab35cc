#pragma once

#include "platform/FileSystem.h"

namespace nembra {

class LocalFileSystem : public FileSystem {
public:
    bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) override;
    bool writeFile(const QString& path, const QByteArray& data, QString* error) override;
    std::optional<QByteArray> readFile(const QString& path) const override;
    bool makePath(const QString& folder) override;
};

} // namespace nembra
