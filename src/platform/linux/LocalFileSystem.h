#pragma once

#include "platform/FileSystem.h"

#include <QStringList>

namespace nembra {

class LocalFileSystem : public FileSystem {
public:
    bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) override;
    bool writeFile(const QString& path, const QByteArray& data, QString* error) override;
    std::optional<QByteArray> readFile(const QString& path) const override;
    bool makePath(const QString& folder) override;
    FileRead readRegularFile(const QString& path, qint64 maxBytes) const override;
    std::unique_ptr<FileLock> lockFile(const QString& path, std::chrono::milliseconds wait, QString* error) override;
    QString createNewFile(const QString& path, const QByteArray& data, QString* error) override;
    bool hasStaleTemporaries(const QString& path) const override;
    void removeStaleTemporaries(const QString& path) override;
    QStringList listFiles(const QString& folder, const QString& prefix, const QString& suffix) const override;
    bool removeFile(const QString& path) override;

    // The name prefix of the temporaries writeFileAtomic makes beside `path`.
    static QString TemporaryPrefix(const QString& path);
    // Files of that naming in the folder of `path`: regular, the user's own, six characters after it.
    static QStringList StaleTemporaries(const QString& path);
};

} // namespace nembra
