#include "platform/linux/LinuxSystem.h"
#include "platform/linux/LinuxSystemLocale.h"
#include "platform/linux/LocalFileSystem.h"
#include "platform/linux/SingleInstance.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace nembra {
namespace {

TEST(LinuxSystemLocale, NamesToLcids)
{
    // The encoding after the dot and the modifier after the @ do not change the result. A region
    // can: en_GB has its own 2057, while de_LU gives the same 1031 as de_DE. C, POSIX and an empty
    // name give 1033, the value of en_US.
    const std::pair<const char*, uint32_t> cases[] = {
        {"ja_JP.UTF-8", 1041}, {"ja_JP.eucJP", 1041}, {"ja", 1041},      {"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057},
        {"de_DE@euro", 1031},  {"de_LU.UTF-8", 1031}, {"zh_CN.GB18030", 2052}, {"ko_KR.UTF-8", 1042}, {"C", 1033},
        {"POSIX", 1033},       {"C.UTF-8", 1033},     {"", 1033},
    };
    for (const auto& [name, lcid] : cases)
        EXPECT_EQ(LinuxSystemLocale::LcidForLocaleName(name), lcid) << name;
}

// The faces Japanese text of a family is drawn in.
QStringList JapaneseFaces(const QFont& font)
{
    // The text has to be laid out for real, because Qt picks fallback faces while shaping it;
    // QFontInfo would name just the main face. Without a created line glyphRuns() has nothing to
    // return.
    QTextLayout layout(QStringLiteral("現在のクロック周波数 ABC"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    faces.removeDuplicates();
    return faces;
}

// Every form's Japanese text comes out in the one CJK face the indicator uses, whatever Windows
// font the form names.
TEST(QtFontCatalog, OneCjkFaceForEveryNamedFont)
{
    const QString cjk = QLatin1String(QtFontCatalog::kCjkFace);
    // Without both faces the result would depend on whatever fonts the machine has, so the test is
    // skipped.
    if (!QFontDatabase::hasFamily(cjk) || !QFontDatabase::hasFamily(QLatin1String(QtFontCatalog::kLatinFace)))
        GTEST_SKIP() << "the stand-in faces are not installed";
    // Building the catalog is what enters the substitutions in QFont's process-wide table, so
    // neither object is used again below.
    const QtFontCatalog catalog;
    const QtFontCatalog second; // the substitutions are not doubled
    for (const char16_t* family : {u"ＭＳ Ｐゴシック", u"MS UI Gothic", u"ＭＳ ゴシック"}) {
        const QString name = QString::fromUtf16(family);
        // An installed font is matched before its substitute, so the check means nothing for that
        // name.
        if (QFontDatabase::hasFamily(name))
            continue;
        EXPECT_EQ(QFontInfo(QFont(name)).family(), cjk) << name.toStdString();
        // QFont keeps substitutes in lower case, hence toLower(). Comparing with a list of exactly
        // one entry is what shows that the second catalog added nothing.
        EXPECT_EQ(QFont::substitutes(name), QStringList{cjk.toLower()});
    }
    for (const QString& name : {QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"),
                                QGuiApplication::font().family()}) {
        const QStringList faces = JapaneseFaces(QFont(name, 9));
        EXPECT_TRUE(faces.contains(cjk)) << name.toStdString() << ": " << faces.join(u',').toStdString();
        // The ABC in the sample may come from a Latin face. What must not turn up is a second face
        // that claims Japanese, since the glyph styles would then be mixed within one text.
        for (const QString& face : faces)
            EXPECT_TRUE(face == cjk || !QFontDatabase::writingSystems(face).contains(QFontDatabase::Japanese))
                << name.toStdString() << " also uses " << face.toStdString();
    }
}

TEST(LinuxOsVersion, PresentsAnNt5SystemAndNamesTheRealOne)
{
    LinuxOsVersion os;
    OsVersionInfo info;
    // The version numbers are fixed and do not follow the running kernel; systemName() is where
    // the real system shows.
    ASSERT_TRUE(os.getVersionEx(info));
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_EQ(info.majorVersion, 5u);
    EXPECT_EQ(info.minorVersion, 2u);
    EXPECT_TRUE(os.systemName().contains(QStringLiteral("Linux")));
}

TEST(LinuxMemoryInfo, FieldsAreConsistent)
{
    // The figures differ from one machine to the next, so the test checks how they relate to each
    // other; dwLength is the one exact value.
    const MemoryStatus m = LinuxMemoryInfo().globalMemoryStatus();
    EXPECT_EQ(m.dwLength, 32u);
    EXPECT_LE(m.dwMemoryLoad, 100u);
    EXPECT_GT(m.dwTotalPhys, 0u);
    EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
    EXPECT_LE(m.dwAvailVirtual, m.dwTotalVirtual);
}

TEST(LocalFileSystem, WritesReadsAndRefuses)
{
    QTemporaryDir dir;
    LocalFileSystem fs;
    const QString path = dir.path() + QStringLiteral("/a.log");
    ASSERT_TRUE(fs.writeFileAtomic(path, "one\r\n", nullptr));
    // The second write goes to an existing file and must replace it whole, not append: the read
    // below gives "two" alone. A null reason pointer is allowed.
    ASSERT_TRUE(fs.writeFileAtomic(path, "two\r\n", nullptr));
    EXPECT_EQ(fs.readFile(path), QByteArray("two\r\n"));
    // A missing file gives nullopt, which a caller can tell from an empty file.
    EXPECT_EQ(fs.readFile(dir.path() + QStringLiteral("/missing")), std::nullopt);
    QString reason;
    // A path below a regular file fails for root too, so the refusal does not depend on who runs
    // the tests.
    EXPECT_FALSE(fs.writeFileAtomic(path + QStringLiteral("/under-a-file.log"), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(fs.makePath(path + QStringLiteral("/sub")));
}

TEST(SingleInstance, SecondStartIsRefusedAndAsksTheFirstToComeForward)
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.acquire());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    EXPECT_EQ(QFileInfo(runtime.path() + QStringLiteral("/nembra.sock")).permissions() & (QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    SingleInstance second(runtime.path());
    EXPECT_FALSE(second.acquire());
    // The request comes from the second instance through the event loop, so events are processed
    // until it arrives or 5 seconds have passed. On a timeout raised is still 0 and the check
    // below fails.
    QDeadlineTimer deadline(5000);
    while (raised == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketLeftByACrashedRunIsReplaced)
{
    QTemporaryDir runtime;
    // A plain file stands in for the leftover socket: the name is taken, but nobody listens behind
    // it. The refusal of the second instance then shows that the first really holds the place.
    QFile stale(runtime.path() + QStringLiteral("/nembra.sock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(runtime.path());
    EXPECT_TRUE(first.acquire());
    SingleInstance second(runtime.path());
    EXPECT_FALSE(second.acquire());
}

TEST(RuntimeFolder, PrivateFallbackMustBeTheUsersOwnWithMode0700)
{
    struct Case {
        const char* name;
        std::function<void(const QString& fallback, const QString& root)> make;
        const char* refusal; // empty: accepted
        bool needsRoot = false;
    };
    // Each make step prepares the fallback path before the search. The "open to others" case needs
    // its chmod because the umask can strip bits from the mode given to mkdir, and the refusal
    // must quote exactly 0777.
    const Case cases[] = {
        {"made fresh", [](const QString&, const QString&) {}, ""},
        {"already ours", [](const QString& f, const QString&) { ::mkdir(QFile::encodeName(f).constData(), 0700); }, ""},
        {"open to others",
         [](const QString& f, const QString&) {
             ::mkdir(QFile::encodeName(f).constData(), 0700);
             ::chmod(QFile::encodeName(f).constData(), 0777);
         },
         "has mode 0777, not 0700"},
        {"a link to our folder",
         [](const QString& f, const QString& root) {
             // The link leads to a folder made by the same user, yet the refusal must speak of the
             // link: the path itself is judged, not where it points.
             QDir(root).mkdir(QStringLiteral("elsewhere"));
             QFile::link(root + QStringLiteral("/elsewhere"), f);
         },
         "is a symbolic link"},
        {"a file", [](const QString& f, const QString&) { QFile(f).open(QIODevice::WriteOnly); }, "is not a folder"},
        {"made by another user",
         [](const QString& f, const QString&) {
             ::mkdir(QFile::encodeName(f).constData(), 0700);
             [[maybe_unused]] int r = ::chown(QFile::encodeName(f).constData(), 65534, 65534);
         },
         "belongs to another user (uid 65534)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves on to the next case, where GTEST_SKIP would end the whole test.
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped case \"%s\": only root can give a folder to another user\n", c.name);
            continue;
        }
        QTemporaryDir root;
        const QString fallback = root.path() + QStringLiteral("/nembra-") + QString::number(::geteuid());
        c.make(fallback, root.path());
        // An empty first argument means no runtime folder is set, which leaves the private
        // fallback. For user 1000 that is nembra-1000 under the given root.
        const RuntimeFolderChoice found = FindRuntimeFolder(QString(), root.path());
        if (*c.refusal == 0) {
            EXPECT_EQ(found.path, fallback);
            EXPECT_TRUE(found.refusal.isEmpty());
            struct stat st {};
            // lstat does not follow links, so this looks at the folder itself. The mask 07777 also
            // takes in the setuid, setgid and sticky bits, so the mode must be 0700 and nothing
            // more.
            ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_TRUE(found.path.isEmpty());
            EXPECT_TRUE(found.refusal.contains(fallback)) << found.refusal.toStdString();
            EXPECT_TRUE(found.refusal.contains(QLatin1String(c.refusal))) << found.refusal.toStdString();
        }
    }
}

TEST(RuntimeFolder, UnwritableRuntimeFolderIsNamedAndThePrivateOneTakesOver)
{
    QTemporaryDir root;
    // A usable runtime folder is taken as it is, with no nembra- folder added below it.
    const RuntimeFolderChoice good = FindRuntimeFolder(root.path(), root.path());
    EXPECT_EQ(good.path, root.path());
    EXPECT_TRUE(good.warning.isEmpty());

    const RuntimeFolderChoice bad = FindRuntimeFolder(QStringLiteral("/nonexistent/run"), root.path());
    EXPECT_EQ(bad.path, root.path() + QStringLiteral("/nembra-") + QString::number(::geteuid()));
    EXPECT_TRUE(bad.warning.contains(QStringLiteral("/nonexistent/run cannot be written"))) << bad.warning.toStdString();
    EXPECT_TRUE(bad.warning.contains(bad.path));
}

TEST(SingleInstance, TwentyParallelStartsRunOneEvenWithoutARuntimeFolder)
{
    const char* runtimes[] = {"good", "unwritable", "unset"};
    for (const char* runtime : runtimes) {
        SCOPED_TRACE(runtime);
        QTemporaryDir tmp;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in all three rounds, so that a fallback folder lands in this round's own temporary
        // folder.
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        if (std::string_view(runtime) == "good")
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        else if (std::string_view(runtime) == "unwritable")
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/nonexistent/run"));
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

        std::vector<std::unique_ptr<QProcess>> starts;
        // The processes are started without waiting for one another, so that they compete for the
        // same place.
        for (int i = 0; i < 20; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(NEMBRA_INSTANCE_PROBE), {});
            starts.push_back(std::move(p));
        }
        int running = 0, busy = 0;
        for (auto& p : starts) {
            ASSERT_TRUE(p->waitForStarted(10000));
            QDeadlineTimer deadline(20000);
            // Ends on a full line, on the exit of the process or after 20 seconds. A probe that
            // printed neither word adds to neither count, so the totals of 1 and 19 would not be
            // met.
            while (!p->canReadLine() && p->state() != QProcess::NotRunning && !deadline.hasExpired())
                p->waitForReadyRead(100);
            const QByteArray line = p->readLine().trimmed();
            running += line == "run";
            busy += line == "busy";
            if (std::string_view(runtime) == "unwritable" && line == "run")
                EXPECT_TRUE(p->readAllStandardError().contains("/nonexistent/run cannot be written"));
        }
        EXPECT_EQ(running, 1);
        EXPECT_EQ(busy, 19);
        // Input is closed after all twenty answers are in, so no probe is told to finish while the
        // others are still being counted.
        for (auto& p : starts) {
            p->closeWriteChannel();
            EXPECT_TRUE(p->waitForFinished(10000));
        }
    }
}

} // namespace
} // namespace nembra
