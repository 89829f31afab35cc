#include "platform/linux/LocalFileSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nembra {

namespace {

QString Reason(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Every byte, or the reason it could not be written: a short write is an error too (a full disk).
int WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

// Writes, syncs and closes; the first error wins and the descriptor is closed either way.
int WriteSyncClose(int fd, const QByteArray& data)
{
    int failure = WriteAll(fd, data);
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = errno;
    return failure;
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

class LocalFileLock : public FileLock {
public:
    explicit LocalFileLock(int fd) : fd_(fd) {}
    ~LocalFileLock() override { ::close(fd_); }

private:
    int fd_;
};

// A link is followed only where it and what it points at belong to the running user: run as
// root, a link another user planted (to /etc/passwd, or to a third user's file) is not written
// through, nor read. Empty when it may be followed, else why not.
QString ForeignLink(const QString& path, const struct stat& link, const struct stat& target)
{
    const uid_t me = ::geteuid();
    if (link.st_uid != me)
        return path + QStringLiteral(": a link that belongs to another user");
    if (target.st_uid != me)
        return path + QStringLiteral(": a link to a file of another user");
    return {};
}

// mkostemp's six characters.
bool IsTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6)
        return false;
    for (const QChar c : suffix)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

} // namespace

QString LocalFileSystem::TemporaryPrefix(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-");
}

QStringList LocalFileSystem::StaleTemporaries(const QString& path)
{
    const QString prefix = TemporaryPrefix(path);
    const QFileInfo prefixInfo(prefix);
    const QDir folder(prefixInfo.absolutePath());
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefixInfo.fileName()) || !IsTemporarySuffix(QStringView(name).mid(prefixInfo.fileName().size())))
            continue;
        const QString file = folder.filePath(name);
        struct stat st {};
        if (::lstat(Native(file).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            found << file;
    }
    return found;
}

bool LocalFileSystem::hasStaleTemporaries(const QString& path) const
{
    return !StaleTemporaries(path).isEmpty();
}

void LocalFileSystem::removeStaleTemporaries(const QString& path)
{
    for (const QString& file : StaleTemporaries(path))
        ::unlink(Native(file).constData());
}

bool LocalFileSystem::writeFileAtomic(const QString& requested, const QByteArray& data, QString* error)
{
    // Leftovers go only from the file's own folder, wherever a link leads.
    removeStaleTemporaries(requested);

    // A store kept as a link (to a folder of dotfiles, say) is written where the link points.
    QString path = requested;
    struct stat link {};
    if (::lstat(Native(requested).constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        struct stat target {};
        const QString canonical = QFileInfo(requested).canonicalFilePath();
        const bool dangling = canonical.isEmpty() || ::stat(Native(canonical).constData(), &target) != 0;
        // A link of the user's own to nothing is replaced by the file itself.
        if (dangling)
            target.st_uid = ::geteuid();
        if (const QString why = ForeignLink(requested, link, target); !why.isEmpty()) {
            SetError(error, why);
            return false;
        }
        if (!dangling)
            path = canonical;
    }

    const QString prefix = TemporaryPrefix(path);
    const QFileInfo prefixInfo(prefix);

    QByteArray temporary = Native(prefix) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, Reason(path, errno));
        return false;
    }
    struct stat old {};
    if (::stat(Native(path).constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777); // the user's own permissions stay
    if (const int failure = WriteSyncClose(fd, data)) {
        ::unlink(temporary.constData());
        SetError(error, Reason(path, failure));
        return false;
    }
    if (::rename(temporary.constData(), Native(path).constData()) != 0) {
        const int failure = errno;
        ::unlink(temporary.constData());
        SetError(error, Reason(path, failure));
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(Native(prefixInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool LocalFileSystem::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, Reason(path, errno));
        return false;
    }
    if (const int failure = WriteSyncClose(fd, data)) {
        SetError(error, Reason(path, failure));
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

FileRead LocalFileSystem::readRegularFile(const QString& path, qint64 maxBytes) const
{
    // Non-blocking, so a FIFO at the name cannot hold the program up before it is refused.
    const QByteArray native = Native(path);
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(native.constData(), flags | O_NOFOLLOW);
    struct stat link {};
    const bool isLink = fd < 0 && errno == ELOOP && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    if (isLink)
        fd = ::open(native.constData(), flags);
    if (fd < 0) {
        // A link of the user's own to nothing is no store yet; the save then puts a file in its place.
        if (errno == ENOENT && (!isLink || link.st_uid == ::geteuid()))
            return {};
        if (isLink && link.st_uid != ::geteuid())
            return {FileRead::Status::Failed, {}, path + QStringLiteral(": a link that belongs to another user")};
        return {FileRead::Status::Failed, {}, Reason(path, errno)};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int failure = errno;
        ::close(fd);
        return {FileRead::Status::Failed, {}, Reason(path, failure)};
    }
    if (isLink) {
        if (const QString why = ForeignLink(path, link, st); !why.isEmpty()) {
            ::close(fd);
            return {FileRead::Status::Failed, {}, why};
        }
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {FileRead::Status::Failed, {}, path + QStringLiteral(": not a regular file")};
    }
    QByteArray data;
    data.reserve(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int failure = errno;
            ::close(fd);
            return {FileRead::Status::Failed, {}, Reason(path, failure)};
        }
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
        if (data.size() > maxBytes) {
            ::close(fd);
            return {FileRead::Status::Failed, {},
                    path + QStringLiteral(": larger than %1 bytes").arg(maxBytes)};
        }
    }
    ::close(fd);
    return {FileRead::Status::Ok, std::move(data), {}};
}

std::unique_ptr<FileLock> LocalFileSystem::lockFile(const QString& path, std::chrono::milliseconds wait, QString* error)
{
    const int fd = ::open(Native(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, Reason(path, errno));
        return nullptr;
    }
    const QDeadlineTimer deadline(wait);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EINTR)
            continue;
        if (failure != EWOULDBLOCK || deadline.hasExpired()) {
            ::close(fd);
            SetError(error, failure == EWOULDBLOCK ? path + QStringLiteral(": held by another program") : Reason(path, failure));
            return nullptr;
        }
        QThread::msleep(10);
    }
    return std::make_unique<LocalFileLock>(fd);
}

QString LocalFileSystem::createNewFile(const QString& path, const QByteArray& data, QString* error)
{
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString candidate = NumberedName(path, n);
        const QByteArray native = Native(candidate);
        // O_EXCL refuses any existing name, a planted link included, and never follows it. A log
        // holds what the user did and where, so it is private like the store.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetError(error, Reason(candidate, errno));
            return {};
        }
        if (const int failure = WriteSyncClose(fd, data)) {
            ::unlink(native.constData());
            SetError(error, Reason(candidate, failure));
            return {};
        }
        return candidate;
    }
    SetError(error, path + QStringLiteral(": no free name"));
    return {};
}

QStringList LocalFileSystem::listFiles(const QString& folder, const QString& prefix, const QString& suffix) const
{
    QStringList names;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : entries)
        if (name.startsWith(prefix) && name.endsWith(suffix))
            names << name;
    return names;
}

bool LocalFileSystem::removeFile(const QString& path)
{
    return ::unlink(Native(path).constData()) == 0;
}

bool LocalFileSystem::makePath(const QString& folder)
{
    return QDir().mkpath(folder);
}

} // namespace nembra
