#include "platform/linux/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace nembra {

bool LocalFileSystem::writeFileAtomic(const QString& path, const QByteArray& data, QString* error)
{
    // A temporary beside the target, flushed to disk, then renamed over it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool LocalFileSystem::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> LocalFileSystem::readFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool LocalFileSystem::makePath(const QString& folder)
{
    return QDir().mkpath(folder);
}

} // namespace nembra
