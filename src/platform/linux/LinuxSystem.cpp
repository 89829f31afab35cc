#include "platform/linux/LinuxSystem.h"

#include "ProgramVersionData.h"
#include "platform/VersionBlock.h"
#include "platform/linux/ElfVersionResources.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace nembra {

namespace {

QString ExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A field of /proc/meminfo in bytes, or -1.
long long MemInfoField(const QByteArray& meminfo, const char* field)
{
    const QByteArray key = QByteArray(field) + ':';
    const qsizetype at = meminfo.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype end = meminfo.indexOf('\n', at);
    QByteArray number = meminfo.mid(at + key.size(), end - at - key.size()).trimmed();
    number.chop(number.endsWith(" kB") ? 3 : 0);
    bool ok = false;
    const long long kib = number.trimmed().toLongLong(&ok);
    return ok ? kib * 1024 : -1;
}

} // namespace

QDateTime LinuxClock::localNow() const
{
    return QDateTime::currentDateTime();
}

int64_t LinuxClock::secondsSinceEpoch() const
{
    return QDateTime::currentSecsSinceEpoch();
}

LinuxProgramFile::LinuxProgramFile(QString fallbackLogFolder) : fallback_(std::move(fallbackLogFolder))
{
    const QFileInfo exe(ExecutablePath());
    folder_ = exe.absolutePath();
    name_ = exe.fileName();
}

ProgramVersion LinuxProgramFile::version() const
{
    // The program's own block; the values it was built from stand in for a binary stripped of it.
    QByteArray block;
    const ElfVersionResources resources;
    const QString exe = ExecutablePath();
    if (const uint32_t size = resources.GetFileVersionInfoSizeA(exe); size && resources.GetFileVersionInfoA(exe, size, block))
        if (const std::optional<ProgramVersion> v = ProgramVersionFromBlock(block))
            return *v;
    return ProgramVersion{NEMBRA_VERSION_MAJOR,
                          NEMBRA_VERSION_MINOR,
                          NEMBRA_VERSION_REVISION,
                          QStringLiteral(NEMBRA_PRODUCT_NAME),
                          QStringLiteral(NEMBRA_LEGAL_COPYRIGHT),
                          QStringLiteral(NEMBRA_COMPANY_NAME)};
}

void LinuxProcessControl::endProcess(int exitCode)
{
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void LinuxProcessControl::tellStarter(const QString& line)
{
    std::fprintf(stderr, "nembra: %s\n", line.toUtf8().constData());
}

LinuxOsVersion::LinuxOsVersion()
{
    struct utsname u {};
    unsigned major = 0, minor = 0;
    if (::uname(&u) == 0 && std::sscanf(u.release, "%u.%u", &major, &minor) == 2)
        buildNumber_ = major * 100 + minor;
}

bool LinuxOsVersion::getVersionEx(OsVersionInfo& info) const
{
    info.platformId = 2;
    info.majorVersion = 5;
    info.minorVersion = 2;
    info.buildNumber = buildNumber_;
    info.csdVersion.clear();
    return true;
}

QString LinuxOsVersion::systemName() const
{
    QString distribution;
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (osRelease.open(QIODevice::ReadOnly)) {
        QString name, version, pretty;
        for (const QByteArray& raw : osRelease.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1);
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')))
                value = value.mid(1, value.size() - 2);
            const QString key = line.left(eq);
            if (key == QLatin1String("NAME"))
                name = value;
            else if (key == QLatin1String("VERSION_ID"))
                version = value;
            else if (key == QLatin1String("PRETTY_NAME"))
                pretty = value;
        }
        distribution = name.isEmpty() ? pretty : (version.isEmpty() ? name : name + u' ' + version);
    }
    struct utsname u {};
    QString kernel;
    if (::uname(&u) == 0) {
        QString release = QString::fromLocal8Bit(u.release);
        release = release.left(release.indexOf(u'-') < 0 ? release.size() : release.indexOf(u'-'));
        kernel = QString::fromLocal8Bit(u.sysname) + u' ' + release;
    }
    if (distribution.isEmpty())
        return kernel;
    return kernel.isEmpty() ? distribution : distribution + QStringLiteral(" (") + kernel + u')';
}

MemoryStatus LinuxMemoryInfo::globalMemoryStatus() const
{
    MemoryStatus m;
    m.dwLength = sizeof(MemoryStatus);
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return m;
    const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    const unsigned long long total = si.totalram * unit;
    unsigned long long avail = si.freeram * unit;

    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const long long available = MemInfoField(meminfo.readAll(), "MemAvailable");
        if (available >= 0)
            avail = static_cast<unsigned long long>(available);
    }
    m.dwMemoryLoad = total ? uint32_t((total - std::min(avail, total)) * 100 / total) : 0;
    m.ullTotalPhys = total;
    m.ullAvailPhys = std::min(avail, total);
    m.ullTotalPageFile = si.totalswap * unit;
    m.ullAvailPageFile = si.freeswap * unit;

    // The address space this process may use, and what it has not used yet.
    struct rlimit limit {};
    // Without a limit, the user half of a 47-bit address space.
    unsigned long long space = 1ull << 47;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    unsigned long long used = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        used = statm.readAll().split(' ').value(0).toULongLong() * static_cast<unsigned long long>(::getpagesize());
    m.ullTotalVirtual = space;
    m.ullAvailVirtual = space > used ? space - used : 0;
    return m;
}

namespace {

// Under a Japanese locale Qt lists the IPA faces by their Japanese names only, and knows the Latin
// name once a font request has looked for it; until then hasFamily() says no. One lookup of the
// face itself settles it, and loads nothing the indicator does not load anyway.
bool FaceInstalled(const QString& family)
{
    if (QFontDatabase::hasFamily(family))
        return true;
    (void)QFontInfo(QFont(family)).family();
    return QFontDatabase::hasFamily(family);
}

} // namespace

QtFontCatalog::QtFontCatalog()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString cjk = QLatin1String(kCjkFace);
    const QString latin = QLatin1String(kLatinFace);
    if (!FaceInstalled(cjk))
        return;
    // Qt adds only the faces a name does not have yet, so a second catalog changes nothing.
    const auto substitute = [](const QString& name, const QStringList& faces) { QFont::insertSubstitutions(name, faces); };
    static const char16_t* const kJapanese[] = {u"ＭＳ Ｐゴシック", u"MS UI Gothic", u"ＭＳ ゴシック", u"ＭＳゴシック"};
    for (const char16_t* family : kJapanese) {
        const QString name = QString::fromUtf16(family);
        if (!QFontDatabase::hasFamily(name))
            substitute(name, {cjk});
    }
    // A name fontconfig knows as an alias still gets fontconfig's Latin face; the CJK face behind
    // it is ours all the same.
    const bool haveLatin = QFontDatabase::hasFamily(latin);
    const QString named[] = {QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("System"),
                             QGuiApplication::font().family()};
    for (const QString& name : named) {
        if (QFontDatabase::hasFamily(name))
            substitute(name, {cjk}); // only behind it, for the Japanese text
        else
            substitute(name, haveLatin ? QStringList{latin, cjk} : QStringList{cjk});
    }
    if (haveLatin)
        substitute(latin, {cjk});
}

QString QtFontCatalog::resolve(const QString& requested) const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return QFontInfo(QFont(requested)).family();
}

} // namespace nembra
