/*
 * Answers Windows-style file queries from statx, the mode bits and Qt's MIME and icon lookups.
 * FindFirstFileA and GetShortPathNameA send a cleaned path through OnDisk, so a name in the wrong
 * case still finds its file; the other calls that look at a file take the path as given.
 * Attributes turns a mode and a name into attribute bits, both for reporting and for
 * SetFileAttributesA's check of what may change. No state is kept between calls.
 */
#include "platform/linux/LinuxFileInformation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nembra {

namespace {

// Flags of 0 follow symbolic links, so a link reports its target and a dangling one counts as
// missing.
std::optional<struct statx> Stat(const QString& path)
{
    struct statx st {};
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()
        || ::statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    return st;
}

// Whole seconds only: the nanoseconds are dropped.
QDateTime Local(const struct statx_timestamp& t)
{
    return QDateTime::fromSecsSinceEpoch(t.tv_sec);
}

QString Parent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The path as stored on disk: each part that is missing in the given case is matched without
// regard to case (the exact name first, then the first match in name order).
std::optional<QString> OnDisk(const QString& path)
{
    if (Stat(path))
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path == QLatin1String("/"))
        return std::nullopt;
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return std::nullopt;
    // Recursion climbs to the nearest folder that exists, then fixes one name per level on the way
    // back. With only /data/log/A.txt on disk, /data/LOG/a.txt resolves as /data, /data/log,
    // /data/log/A.txt.
    const std::optional<QString> folder = OnDisk(Parent(path));
    if (!folder)
        return std::nullopt;
    const QStringList entries = QDir(*folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The root contributes an empty string, or the result would start with two slashes.
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return (*folder == QLatin1String("/") ? QString() : *folder) + u'/' + entry;
    return std::nullopt;
}

uint32_t Attributes(const struct statx& st, const QString& name)
{
    uint32_t a = 0;
    // Read-only means that nobody has a write bit: 0444 is, 0464 is not. Whether this process may
    // write is not asked.
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        a |= fileattr::ReadOnly;
    if (name.startsWith(u'.'))
        a |= fileattr::Hidden;
    if (S_ISDIR(st.stx_mode))
        a |= fileattr::Directory;
    if (S_ISREG(st.stx_mode))
        a |= fileattr::Archive;
    // Normal stands alone, for what earned no other bit, such as a writable socket without a
    // leading dot.
    return a ? a : fileattr::Normal;
}

} // namespace

std::optional<FindData> LinuxFileInformation::FindFirstFileA(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    QString clean = QDir::cleanPath(path);
    const std::optional<QString> actual = OnDisk(clean);
    if (!actual)
        return std::nullopt;
    // OnDisk hands back just a path, and the file can vanish before this second look.
    const std::optional<struct statx> st = Stat(*actual);
    if (!st)
        return std::nullopt;
    FindData d;
    d.fileName = actual->mid(actual->lastIndexOf(u'/') + 1);
    d.attributes = Attributes(*st, d.fileName);
    d.size = st->stx_size;
    d.lastAccessTime = Local(st->stx_atime);
    d.lastWriteTime = Local(st->stx_mtime);
    // Where the file system keeps no birth time, the earliest time known of the file stands in.
    if (st->stx_mask & STATX_BTIME)
        d.creationTime = Local(st->stx_btime);
    else
        d.creationTime = std::min(Local(st->stx_mtime), Local(st->stx_ctime));
    return d;
}

QString LinuxFileInformation::GetFullPathNameA(const QString& name) const
{
    if (name.isEmpty())
        return {};
    // Dots are folded as text, without following links, and the file need not exist.
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QString LinuxFileInformation::GetShortPathNameA(const QString& path) const
{
    // The "short" path is the full one in its on-disk spelling; a missing file gives an empty
    // string.
    const std::optional<QString> actual = OnDisk(QDir::cleanPath(path));
    return actual ? *actual : QString();
}

std::optional<uint64_t> LinuxFileInformation::GetCompressedFileSizeA(const QString& path) const
{
    const std::optional<struct statx> st = Stat(path);
    if (!st)
        return std::nullopt;
    // statx counts blocks in 512-byte units whatever the file system's block size, so 8 blocks are
    // 4096 bytes and a sparse file can come out below its length.
    return uint64_t(st->stx_blocks) * 512;
}

bool LinuxFileInformation::SetFileAttributesA(const QString& path, uint32_t attributes)
{
    const std::optional<struct statx> st = Stat(path);
    if (!st)
        return false;
    const uint32_t now = Attributes(*st, QFileInfo(path).fileName());
    // Hidden is the name, archive the kind of file and system does not exist here: only the
    // read-only bit can be written.
    constexpr uint32_t fixed = fileattr::Hidden | fileattr::System | fileattr::Archive;
    // The caller must repeat the fixed bits as they are: for a visible regular file, ReadOnly
    // alone is refused, Archive with ReadOnly passes.
    if ((now & fixed) != (attributes & fixed))
        return false;
    if ((now & fileattr::ReadOnly) == (attributes & fileattr::ReadOnly))
        return true;
    // Keeps the permission, set-id and sticky bits and drops the file type. Only the owner regains
    // writing, so 0664 made read-only and back ends as 0644.
    mode_t mode = st->stx_mode & 07777;
    if (attributes & fileattr::ReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool LinuxFileInformation::SetFileTime(const QString& path, int slot, const QDateTime& localTime)
{
    // The kernel sets no birth time.
    if ((slot != 1 && slot != 2) || !localTime.isValid())
        return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    // Slot 1 is the access time and slot 2 the write time, in utimensat's order; UTIME_OMIT leaves
    // the other one untouched.
    times[slot == 1 ? 0 : 1] = {time_t(localTime.toSecsSinceEpoch()), 0};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

ShellFileInfo LinuxFileInformation::SHGetFileInfoA(const QString& path) const
{
    ShellFileInfo info;
    const QFileInfo file(path);
    if (!file.exists())
        return info;
    info.displayName = file.fileName();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(file);
    // The default type only says that nothing matched, so the type name stays empty.
    if (mime.isValid() && !mime.isDefault())
        info.typeName = mime.comment();
    if (mime.isValid())
        info.icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    // The icon provider needs a widget application; without one the icon may stay null.
    if (info.icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        info.icon = QFileIconProvider().icon(file);
    return info;
}

QString LinuxFileInformation::GetSystemDirectoryA() const
{
    // The folder the C library was loaded from.
    Dl_info where {};
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &where) && where.dli_fname) {
        // Links are resolved before the file name is cut off, so the folder is the library's real
        // one.
        const QString folder = QFileInfo(QFileInfo(QFile::decodeName(where.dli_fname)).canonicalFilePath()).absolutePath();
        if (!folder.isEmpty())
            return folder;
    }
    return QStringLiteral("/usr/lib");
}

} // namespace nembra
