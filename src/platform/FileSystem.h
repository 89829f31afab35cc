#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace nembra {

// What reading a file found. Only a file that does not exist is Missing.
struct FileRead {
    enum class Status { Ok, Missing, Failed };
    Status status = Status::Missing;
    QByteArray data;
    QString error; // for Failed
};

// Held for as long as it lives.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// The few file operations the program needs, so tests can make a folder unwritable even as root.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Replaces the file atomically: readers see the old or the new content, never a mix; on any
    // failure the old file stays as it was. Temporaries an interrupted replace left in the same
    // folder go first (removeStaleTemporaries), so callers that share the file hold its lock
    // (lockFile). A link at `path` is followed only where it and its target are the user's own.
    virtual bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) = 0;
    // Creates or truncates and writes the file (used where a half file is acceptable).
    virtual bool writeFile(const QString& path, const QByteArray& data, QString* error) = 0;
    virtual std::optional<QByteArray> readFile(const QString& path) const = 0;
    virtual bool makePath(const QString& folder) = 0;

    // Reads a regular file of at most maxBytes. A folder, a device, a FIFO, a file that cannot be
    // read or one larger than the bound fails.
    virtual FileRead readRegularFile(const QString& path, qint64 maxBytes) const
    {
        std::optional<QByteArray> data = readFile(path);
        if (!data)
            return {};
        if (data->size() > maxBytes)
            return {FileRead::Status::Failed, {}, path + QStringLiteral(": file too large")};
        return {FileRead::Status::Ok, std::move(*data), {}};
    }

    // The temporaries an interrupted writeFileAtomic of `path` left in its folder: only files of
    // this program's own naming that belong to the running user.
    virtual bool hasStaleTemporaries(const QString& path) const
    {
        Q_UNUSED(path);
        return false;
    }
    virtual void removeStaleTemporaries(const QString& path) { Q_UNUSED(path); }

    // An exclusive advisory lock on `path` (created when missing), waiting at most `wait` for
    // another holder; null, with a reason, when it cannot be had.
    virtual std::unique_ptr<FileLock> lockFile(const QString& path, std::chrono::milliseconds wait, QString* error)
    {
        Q_UNUSED(path);
        Q_UNUSED(wait);
        Q_UNUSED(error);
        return std::make_unique<FileLock>();
    }

    // Writes a new file, never replacing anything and never following a link: when `path` is
    // taken (by a file or a planted link) the next free name, "name-2.ext", "name-3.ext", ...
    // Returns the path written, or empty (with a reason) when the whole content could not be
    // written; a partial file is removed.
    virtual QString createNewFile(const QString& path, const QByteArray& data, QString* error)
    {
        for (int n = 1; n <= kMaxNameTries; ++n) {
            const QString candidate = NumberedName(path, n);
            if (readFile(candidate))
                continue;
            return writeFile(candidate, data, error) ? candidate : QString();
        }
        if (error)
            *error = path + QStringLiteral(": no free name");
        return {};
    }

    // The names (without the folder) of the regular files in `folder` whose names start with
    // `prefix` and end with `suffix`; empty where the folder cannot be read.
    virtual QStringList listFiles(const QString& folder, const QString& prefix, const QString& suffix) const
    {
        Q_UNUSED(folder);
        Q_UNUSED(prefix);
        Q_UNUSED(suffix);
        return {};
    }
    // Removes a file (never a folder); false when it could not.
    virtual bool removeFile(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }

    static constexpr int kMaxNameTries = 100;
    // "name.ext" for n = 1, else "name-n.ext".
    static QString NumberedName(const QString& path, int n)
    {
        if (n <= 1)
            return path;
        const qsizetype slash = path.lastIndexOf(u'/');
        const qsizetype dot = path.lastIndexOf(u'.');
        const qsizetype at = dot > slash + 1 ? dot : path.size();
        return path.left(at) + u'-' + QString::number(n) + path.mid(at);
    }
};

} // namespace nembra
