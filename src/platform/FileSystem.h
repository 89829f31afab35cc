#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace nembra {

// The few file operations the program needs, so tests can make a folder unwritable even as root.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Replaces the file atomically: readers see the old or the new content, never a mix.
    virtual bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) = 0;
    // Creates or truncates and writes the file (used where a half file is acceptable).
    virtual bool writeFile(const QString& path, const QByteArray& data, QString* error) = 0;
    virtual std::optional<QByteArray> readFile(const QString& path) const = 0;
    virtual bool makePath(const QString& folder) = 0;
};

} // namespace nembra
