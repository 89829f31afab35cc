/*
 * Tests the Linux platform layer against the real system, using live fonts, /dev/shm, /proc,
 * temporary folders and child processes. The single-instance tests build up from the lock file and
 * socket in one folder, through the line protocol a running copy speaks, to the choice of that
 * folder and twenty real processes racing for it. Server and client often share this one thread,
 * so the tests turn the Qt event loop themselves; a plain blocking wait would keep the server from
 * answering. Some cases skip themselves where the locale, the fonts or root rights are lacking.
 */
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/LinuxSystemLocale.h"
#include "platform/linux/LocalFileSystem.h"
#include "platform/linux/PosixSharedMemory.h"
#include "platform/linux/SingleInstance.h"

#include "LocaleFonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>

namespace nembra {
namespace {

// The language decides the result and the codeset does not: ja_JP.UTF-8, ja_JP.eucJP and bare ja
// all give 1041. A region counts only in some cases: en_GB has its own 2057, while de_LU shares
// 1031 with de_DE@euro. C, POSIX and an empty name fall back to 1033, the same as en_US.
TEST(LinuxSystemLocale, NamesToLcids)
{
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
    // The text mixes kanji, katakana and Latin so that font fallback has to act. Glyph runs exist
    // only once a line has been laid out, hence the begin, create and end calls before they are
    // read.
    QTextLayout layout(QStringLiteral("現在のクロック周波数 ABC"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    // A face can come back in several runs, for instance when Latin letters stand between Japanese
    // ones, so each name is kept once.
    faces.removeDuplicates();
    return faces;
}

// Every form's Japanese text comes out in the one CJK face the indicator uses, whatever Windows
// font the form names, under the locale of the run (ctest runs it under C, English and Japanese),
// and that face is the one CJK font file the process maps: after Latin and Japanese text in every
// named family, plain and bold, and in the strip's condensed stand-in. Under a Japanese locale
// fontconfig puts its own Japanese face first for any family it does not have, and Qt names the
// faces in Japanese.
TEST(QtFontCatalog, OneCjkFaceForEveryNamedFont)
{
    if (const std::string missing = test::RequestedLocaleMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    // Before any other font lookup of the process, as in the program.
    const QtFontCatalog catalog;
    const QString cjk = QLatin1String(QtFontCatalog::kCjkFace);
    if (!QFontDatabase::hasFamily(cjk) || !QFontDatabase::hasFamily(QLatin1String(QtFontCatalog::kLatinFace)))
        GTEST_SKIP() << "the stand-in faces are not installed";
    // A family that is really installed is left out of the checks below, since substitution only
    // matters for names the machine does not have.
    const QStringList japanese = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS UI Gothic"), QStringLiteral("ＭＳ ゴシック")};
    for (const QString& name : japanese) {
        if (!QFontDatabase::hasFamily(name)) {
            // Qt stores substitutes in lower case, so the expected name is lowered too. The list
            // must hold this one face and nothing else.
            EXPECT_EQ(QFont::substitutes(name), QStringList{cjk.toLower()}) << name.toStdString();
        }
    }
    // For Tahoma the CJK face need only be somewhere in the list, as a Latin face may stand before
    // it. The list is kept to compare with the one after a second catalog is made.
    const QStringList behindTahoma = QFont::substitutes(QStringLiteral("Tahoma"));
    EXPECT_TRUE(behindTahoma.contains(cjk.toLower())) << behindTahoma.join(u',').toStdString();
    // What Qt calls the face under this locale ("IPA Pゴシック" in Japanese).
    const QString cjkHere = QFontInfo(QFont(cjk)).family();
    for (const QString& name : japanese) {
        if (!QFontDatabase::hasFamily(name)) {
            EXPECT_EQ(QFontInfo(QFont(name)).family(), cjkHere) << name.toStdString();
        }
    }
    const QStringList latin = {QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("System"),
                               QStringLiteral("DejaVu Sans"), QGuiApplication::font().family()};
    // Each Latin family must reach the CJK face for its Japanese characters. Other faces may
    // appear beside it, for the ABC part, but only if Qt does not count them as able to write
    // Japanese; otherwise a second Japanese font would have slipped in.
    for (const QString& name : latin) {
        const QStringList faces = JapaneseFaces(QFont(name, 9));
        EXPECT_TRUE(faces.contains(cjk, Qt::CaseInsensitive) || faces.contains(cjkHere))
            << name.toStdString() << ": " << faces.join(u',').toStdString();
        for (const QString& face : faces)
            EXPECT_TRUE(face.compare(cjk, Qt::CaseInsensitive) == 0 || face == cjkHere
                        || !QFontDatabase::writingSystems(face).contains(QFontDatabase::Japanese))
                << name.toStdString() << " also uses " << face.toStdString();
    }

    // Painting makes Qt load the glyphs and so map the font files, which asking for names alone
    // need not do. The canvas is off screen and its pixels are not looked at.
    QImage canvas(400, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    // The font is taken by value, so switching bold on and off leaves the caller's font alone.
    const auto draw = [&p](QFont font) {
        for (bool bold : {false, true}) {
            font.setBold(bold);
            p.setFont(font);
            p.drawText(QPointF(2, 30), QStringLiteral("Nembra 2.00 現在のクロック周波数 1600 MHz"));
        }
    };
    // Three Japanese and five Latin names in two weights make 16 draws, and the condensed font
    // below adds two more. All 18 have to share a single CJK file.
    for (const QString& name : japanese + latin)
        draw(QFont(name, 9));
    QFont condensed(QStringLiteral("Tahoma"), 8);
    condensed.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")}); // as the strip's figures
    draw(condensed);
    p.end();
    const QStringList files = test::MappedCjkFiles();
    EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();

    const QtFontCatalog second; // the substitutions are not doubled
    EXPECT_EQ(QFont::substitutes(QStringLiteral("Tahoma")), behindTahoma);
}

// The mascots' block lives in /dev/shm, where every local user may create names.
TEST(PosixSharedMemory, OnlyARegularBlockOfOursWithinTheBoundIsRead)
{
    // The process id in the prefix keeps two test runs at the same time from using each other's
    // names.
    const std::string prefix = "/nembra-shm-test-" + std::to_string(::getpid()) + "-";
    const std::string path = "/dev/shm" + prefix + "Sakura";
    const std::string other = path + "-elsewhere";
    enum class Plant { OwnFile, FifoOfOurs, FifoOfAnother, FileOfAnother, LinkToOurs, Oversize };
    // Each plant is paired with whether readMapping may return data from it. Only the plain file
    // of our own, within the size bound, is readable; the link is refused although its target
    // would pass.
    const std::pair<Plant, bool> cases[] = {
        {Plant::OwnFile, true},        {Plant::FifoOfOurs, false}, {Plant::FifoOfAnother, false},
        {Plant::FileOfAnother, false}, {Plant::LinkToOurs, false}, {Plant::Oversize, false},
    };
    const auto writeFile = [](const std::string& file, std::size_t bytes) {
        std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    };
    // Both names are cleared before each plant, because mkfifo and symlink fail on a name that
    // already exists.
    for (const auto& [plant, readable] : cases) {
        ::unlink(path.c_str());
        ::unlink(other.c_str());
        switch (plant) {
        case Plant::OwnFile: writeFile(path, 100); break;
        case Plant::FifoOfOurs: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
        case Plant::FifoOfAnother:
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
            ASSERT_EQ(::chown(path.c_str(), ::getuid() + 1, ::getgid()), 0);
            break;
        case Plant::FileOfAnother:
            writeFile(path, 100);
            ASSERT_EQ(::chown(path.c_str(), ::getuid() + 1, ::getgid()), 0);
            break;
        case Plant::LinkToOurs:
            writeFile(other, 100);
            ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
            break;
        // One byte over the bound, to pin the limit itself and not just some very large size.
        case Plant::Oversize: writeFile(path, PosixSharedMemory::kMaxObjectBytes + 1); break;
        }
        // Opening a FIFO for reading normally blocks until a writer comes. The read therefore runs
        // on its own thread, and the test waits 20 seconds at most before it reports a hang.
        auto read = std::async(std::launch::async, [&] { return PosixSharedMemory(prefix).readMapping("Sakura", 64); });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "case " << int(plant) << ": the open blocked";
            // Opening the write end releases a reader stuck in open; without it read.get() below
            // would wait forever. O_NONBLOCK makes this open fail at once if no reader is there,
            // instead of blocking in turn.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        const std::optional<QByteArray> block = read.get();
        EXPECT_EQ(block.has_value(), readable) << "case " << int(plant);
        if (readable && block) {
            // The file holds 100 bytes and 64 were requested, so the result must be cut to 64 and
            // not carry the rest.
            EXPECT_EQ(*block, QByteArray(64, 'x')); // the first bytes asked for
        }
    }
    ::unlink(path.c_str());
    ::unlink(other.c_str());
}

// The two answers differ on purpose: version queries report 5.2, while the readable system name
// still says Linux.
TEST(LinuxOsVersion, PresentsAnNt5SystemAndNamesTheRealOne)
{
    LinuxOsVersion os;
    OsVersionInfo info;
    ASSERT_TRUE(os.getVersionEx(info));
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_EQ(info.majorVersion, 5u);
    EXPECT_EQ(info.minorVersion, 2u);
    EXPECT_TRUE(os.systemName().contains(QStringLiteral("Linux")));
}

TEST(LinuxMemoryInfo, FieldsAreConsistent)
{
    const MemoryStatus m = LinuxMemoryInfo().globalMemoryStatus();
    EXPECT_EQ(m.dwLength, sizeof(MemoryStatus));
    // The load is a percentage, so 100 is its ceiling. The other figures change while the test
    // runs, which is why they are only compared with their own totals.
    EXPECT_LE(m.dwMemoryLoad, 100u);
    EXPECT_GT(m.ullTotalPhys, 0u);
    EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
    EXPECT_LE(m.ullAvailVirtual, m.ullTotalVirtual);
}

// The whole of this machine's memory, however large: the kernel's own total, unclamped.
TEST(LinuxMemoryInfo, TotalIsTheKernelsFigureUnclamped)
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    unsigned long long totalKb = 0;
    // "MemTotal:" is nine characters long, so mid(9) leaves the padded figure and its unit. From
    // "MemTotal:  16316412 kB" the trim and split give 16316412.
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemTotal:"))
            totalKb = line.mid(9).trimmed().split(' ').value(0).toULongLong();
    ASSERT_GT(totalKb, 0u);
    const MemoryStatus m = LinuxMemoryInfo().globalMemoryStatus();
    // ullTotalPhys is in bytes and the kernel's figure in units of 1024 bytes, hence the division.
    // A total clamped to 32 bits would fail here on a machine with more than 4 GB.
    EXPECT_EQ(m.ullTotalPhys / 1024, totalKb);
}

TEST(LocalFileSystem, WritesReadsAndRefuses)
{
    QTemporaryDir dir;
    LocalFileSystem fs;
    const QString path = dir.path() + QStringLiteral("/a.log");
    ASSERT_TRUE(fs.writeFileAtomic(path, "one\r\n", nullptr));
    // The second write goes to a name that exists and must replace the content, not append to it
    // or fail.
    ASSERT_TRUE(fs.writeFileAtomic(path, "two\r\n", nullptr));
    EXPECT_EQ(fs.readFile(path), QByteArray("two\r\n"));
    EXPECT_EQ(fs.readFile(dir.path() + QStringLiteral("/missing")), std::nullopt);
    QString reason;
    // A path below a regular file cannot be created by anyone, so this failure does not depend on
    // permissions and shows up under root as well.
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
    first.setHandler([&](const QByteArray& line) { if (line == "raise") ++raised; return InstanceAnswer{"ok\n"}; });
    // The two bits are masked out and compared with an empty set: other users may neither read nor
    // write the socket.
    EXPECT_EQ(QFileInfo(runtime.path() + QStringLiteral("/nembra.sock")).permissions() & (QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    SingleInstance second(runtime.path());
    // The refused start also sends the line "raise" to the first. Both live in this thread, so the
    // loop below has to process events before the handler can count it.
    EXPECT_FALSE(second.acquire());
    QDeadlineTimer deadline(5000);
    while (raised == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(raised, 1);
}

// A running copy that answers each request line with "ok got LINE".
class InstanceProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(instance.acquire());
        // The limits are small to bring the error cases on quickly: requests of 70 and 100 bytes
        // exceed 64, and an unfinished line times out well before answerOf gives up.
        instance.setLimits(64, 300);
        instance.setHandler([this](const QByteArray& line) {
            // Recording the line before answering lets a test tell what reached the handler apart
            // from what the peer was told.
            handled << line;
            return InstanceAnswer{"ok got " + line + '\n'};
        });
    }
    QString socketPath() const { return runtime.path() + QStringLiteral("/nembra.sock"); }

    // Sends `bytes` (closing our side afterwards when `close`), then waits for the answer and the end.
    std::unique_ptr<QLocalSocket> connectPeer(const QByteArray& bytes)
    {
        // The connection succeeds before the server has accepted it, because the kernel queues it
        // on the listening socket. On return the request has been sent but its answer not yet
        // read: callers use answerOf for that, and disconnect themselves if the case asks for it.
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(socketPath());
        EXPECT_TRUE(peer->waitForConnected(2000));
        peer->write(bytes);
        peer->flush();
        // The server accepts on its loop, as the program's does.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return peer;
    }
    static QByteArray answerOf(QLocalSocket& peer, int ms = 3000)
    {
        // Stops at a complete line, at the end of the connection or at the deadline, and returns
        // whatever has arrived, which may be nothing. Client and server both advance in this one
        // event loop.
        QDeadlineTimer deadline(ms);
        while (!peer.canReadLine() && peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return peer.readAll();
    }

    // The folder is declared before the instance because the instance is built from its path.
    // Destruction runs the other way round, so the instance ends before the folder is removed.
    QTemporaryDir runtime;
    SingleInstance instance{runtime.path()};
    QList<QByteArray> handled;
};

TEST_F(InstanceProtocol, EachPeerGetsAnAnswerOrAnErrorAndNothingBadReachesTheHandler)
{
    // The answer is compared as a prefix, and its first two letters also tell whether the handler
    // must see the line: "ok" means exactly once, anything else means not at all.
    struct Case {
        QByteArray sent;
        bool closeAfter;
        const char* answer;
    };
    // Seventy characters with a newline are still too long, so ending the line does not rescue an
    // oversized request. Two lines in one go are refused as a whole: not even the first "quit" is
    // carried out.
    const Case cases[] = {
        {"mode high\n", false, "ok got mode high\n"},
        {"mode high\n", true, "ok got mode high\n"},
        {"\x01\x02garbage\xff\n", false, "ok got \x01\x02garbage\xff\n"}, // the grammar is the handler's
        {"mode hi", true, "error incomplete request"},
        {QByteArray(100, 'x'), false, "error request too long"},
        {QByteArray(70, 'x') + '\n', false, "error request too long"},
        {"quit\nquit\n", false, "error one request line per connection"},
        {"mod", false, "error timed out"},
        {"", false, "error timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.left(30).toStdString());
        handled.clear();
        std::unique_ptr<QLocalSocket> peer = connectPeer(c.sent);
        if (c.closeAfter)
            peer->disconnectFromServer();
        // A peer that has hung up cannot read its answer, so for those cases only the effect on
        // the handler is checked.
        const QByteArray answer = c.closeAfter ? QByteArray() : answerOf(*peer);
        if (!c.closeAfter) {
            EXPECT_TRUE(answer.startsWith(c.answer)) << answer.toStdString();
        }
        // The program never lets a bad peer through to its commands.
        const bool good = QByteArray(c.answer).startsWith("ok");
        // A good request ends this wait as soon as it is handled. A bad one runs the full 500 ms,
        // which gives a line that wrongly gets through the time to show up.
        QDeadlineTimer settle(good ? 2000 : 500);
        while (handled.isEmpty() && !settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_EQ(handled.size(), good ? 1 : 0);
    }
}

TEST_F(InstanceProtocol, StalledPeersHoldNeitherTheLoopNorOtherPeers)
{
    // The timer shares the loop with the server. If the server ever blocked on a silent peer, the
    // ticks would stop.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    // These peers send a line without its newline, and each holds a place until it times out.
    for (int i = 0; i < SingleInstance::kMaxPeers - 1; ++i)
        stalled.push_back(connectPeer("indicator sh"));
    // One place is left for a peer that finishes its line.
    std::unique_ptr<QLocalSocket> good = connectPeer("quit\n");
    EXPECT_EQ(answerOf(*good), QByteArray("ok got quit\n"));
    // With kMaxPeers - 1 places stalled, extra1 fills the last one and extra2 is one too many.
    // Both must connect before the stalled peers time out, since that frees places.
    std::unique_ptr<QLocalSocket> extra1 = connectPeer("");
    std::unique_ptr<QLocalSocket> extra2 = connectPeer("");
    EXPECT_TRUE(answerOf(*extra2).startsWith("error busy")) << "a flood is turned away while the places are taken";
    // Taken just before the waiting starts, so only ticks that fall in the time of the stall
    // count. At 10 ms a tick, more than five means the loop ran for over 50 ms of it.
    const int before = ticks;
    for (auto& peer : stalled)
        EXPECT_TRUE(answerOf(*peer).startsWith("error timed out"));
    EXPECT_GT(ticks, before + 5) << "the loop kept ticking while the peers stalled";
    // The places are free again.
    std::unique_ptr<QLocalSocket> after = connectPeer("raise\n");
    EXPECT_EQ(answerOf(*after), QByteArray("ok got raise\n"));
}

TEST_F(InstanceProtocol, AnotherUsersPeerIsRefused)
{
    // Only root can start setpriv with a foreign uid.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer under a second uid";
    // Open the way for the other user, as a careless chmod would: the credentials still refuse it.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0777);
    // The peer must be a separate process, as the user id belongs to the process that connects.
    // Merging the channels puts a Python error into the same output, where it fails the check.
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                 QStringLiteral("import socket,sys\n"
                                "s=socket.socket(socket.AF_UNIX)\n"
                                "s.connect(sys.argv[1])\n"
                                "s.sendall(b'quit\\n')\n"
                                "sys.stdout.write(s.recv(200).decode())\n"),
                 socketPath()});
    QDeadlineTimer deadline(10000);
    // The script blocks in recv until this process answers, so the event loop and the wait for the
    // child take turns. Waiting for the child alone would leave both sides stuck until the
    // deadline.
    while (other.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        other.waitForFinished(20);
    }
    EXPECT_TRUE(other.readAll().startsWith("error permission denied"));
    EXPECT_TRUE(handled.isEmpty());
}

TEST(InstanceClient, NoCopyMeansNotRunningAndNothingIsCreated)
{
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/nembra.sock");
    EXPECT_EQ(SendInstanceRequest(path, "quit\n", 1000).status, InstanceExchange::Status::NotRunning);
    {
        // A copy that ended leaves its socket file behind, with no one listening.
        SingleInstance ended(runtime.path());
        // Leaving the scope ends this copy, which gives up the lock but leaves the socket file in
        // place.
        ASSERT_TRUE(ended.acquire());
    }
    EXPECT_EQ(SendInstanceRequest(path, "quit\n", 1000).status, InstanceExchange::Status::NotRunning);
    // Both files come from the ended copy; neither request may add another. QDir::System is needed
    // because Qt lists sockets as system entries and would otherwise leave nembra.sock out.
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("nembra.lock"), QStringLiteral("nembra.sock")}));
    EXPECT_EQ(InstanceSocketCandidates(QStringLiteral("/run/user/7"), QStringLiteral("/tmp")).first(),
              QStringLiteral("/run/user/7/nembra.sock"));
    // A relative runtime folder is dropped, and only the candidate under the temporary folder
    // remains.
    EXPECT_EQ(InstanceSocketCandidates(QStringLiteral("relative"), QStringLiteral("/tmp")).size(), 1);
}

TEST(SingleInstance, SocketLeftByACrashedRunIsReplaced)
{
    QTemporaryDir runtime;
    // A plain file stands in for the dead socket. Binding a Unix socket fails while its name is
    // taken, so acquire() has to remove the leftover first.
    QFile stale(runtime.path() + QStringLiteral("/nembra.sock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(runtime.path());
    EXPECT_TRUE(first.acquire());
    SingleInstance second(runtime.path());
    // Replacing a leftover must not go so far as to take over from a copy that is still running.
    EXPECT_FALSE(second.acquire());
}

// One state of the fallback folder: make prepares it under root before the lookup, and refusal is
// a piece of the message expected in return.
struct FallbackCase {
    const char* name;
    std::function<void(const QString& fallback, const QString& root)> make;
    const char* refusal; // empty: accepted
    bool needsRoot = false;
};
// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class PrivateFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PrivateFallback, MustBeTheUsersOwnWithMode0700)
{
    const FallbackCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    QTemporaryDir root;
    // The name carries the effective user id, for example nembra-1000, so users sharing one
    // temporary folder do not meet on the same name.
    const QString fallback = root.path() + QStringLiteral("/nembra-") + QString::number(::geteuid());
    c.make(fallback, root.path());
    // The empty first argument stands for a session without a runtime folder, which leads the
    // search straight to the fallback.
    const RuntimeFolderChoice found = FindRuntimeFolder(QString(), root.path());
    if (*c.refusal == 0) {
        EXPECT_EQ(found.path, fallback);
        EXPECT_TRUE(found.refusal.isEmpty());
        struct stat st {};
        // lstat looks at the name itself; stat would follow a link and report on its target. The
        // mask 07777 takes in the setuid, setgid and sticky bits, so the mode must be 0700
        // exactly.
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    } else {
        EXPECT_TRUE(found.path.isEmpty());
        EXPECT_TRUE(found.refusal.contains(fallback)) << found.refusal.toStdString();
        EXPECT_TRUE(found.refusal.contains(QLatin1String(c.refusal))) << found.refusal.toStdString();
    }
}

// The case open to others sets its mode with chmod, because mkdir cuts the mode by the umask: 0777
// under 022 would come out as 0755 and not match the message.
INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, PrivateFallback,
    ::testing::Values(
        FallbackCase{"made_fresh", [](const QString&, const QString&) {}, ""},
        FallbackCase{"already_ours", [](const QString& f, const QString&) { ::mkdir(QFile::encodeName(f).constData(), 0700); },
                     ""},
        FallbackCase{"open_to_others",
                     [](const QString& f, const QString&) {
                         ::mkdir(QFile::encodeName(f).constData(), 0700);
                         ::chmod(QFile::encodeName(f).constData(), 0777);
                     },
                     "has mode 0777, not 0700"},
        FallbackCase{"a_link_to_our_folder",
                     [](const QString& f, const QString& root) {
                         // The target is the user's own folder, so what gets refused is the link
                         // and not the place it leads to.
                         QDir(root).mkdir(QStringLiteral("elsewhere"));
                         QFile::link(root + QStringLiteral("/elsewhere"), f);
                     },
                     "is a symbolic link"},
        FallbackCase{"a_file", [](const QString& f, const QString&) { QFile(f).open(QIODevice::WriteOnly); },
                     "is not a folder"},
        FallbackCase{"made_by_another_user",
                     [](const QString& f, const QString&) {
                         ::mkdir(QFile::encodeName(f).constData(), 0700);
                         // The final true marks the case as needing root, so without root it is
                         // skipped before this chown is tried.
                         [[maybe_unused]] int r = ::chown(QFile::encodeName(f).constData(), 65534, 65534);
                     },
                     "belongs to another user (uid 65534)", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeFolder, UnwritableRuntimeFolderIsNamedAndThePrivateOneTakesOver)
{
    QTemporaryDir root;
    const RuntimeFolderChoice good = FindRuntimeFolder(root.path(), root.path());
    // A writable runtime folder is used as it is, with no subfolder made in it.
    EXPECT_EQ(good.path, root.path());
    EXPECT_TRUE(good.warning.isEmpty());

    const RuntimeFolderChoice bad = FindRuntimeFolder(QStringLiteral("/nonexistent/run"), root.path());
    EXPECT_EQ(bad.path, root.path() + QStringLiteral("/nembra-") + QString::number(::geteuid()));
    // The warning names both the folder given up and the one used instead, and comes along with a
    // valid path, so the start goes on.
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
        // TMPDIR points at a fresh folder, which keeps the fallback of the last two settings away
        // from the machine's real temporary folder and from the round before.
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        if (std::string_view(runtime) == "good")
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        else if (std::string_view(runtime) == "unwritable")
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/nonexistent/run"));
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

        // All twenty are started before any output is read, so that they really compete for the
        // lock.
        std::vector<std::unique_ptr<QProcess>> starts;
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
            while (!p->canReadLine() && p->state() != QProcess::NotRunning && !deadline.hasExpired())
                p->waitForReadyRead(100);
            const QByteArray line = p->readLine().trimmed();
            // Each comparison adds 0 or 1. A refusal or an empty line adds to neither count, so
            // the totals of 1 and 19 account for all twenty starts.
            running += line == "run";
            busy += line == "busy";
            if (std::string_view(runtime) == "unwritable" && line == "run") {
                EXPECT_TRUE(p->readAllStandardError().contains("/nonexistent/run cannot be written"));
            }
        }
        EXPECT_EQ(running, 1);
        EXPECT_EQ(busy, 19);
        // The winner holds its lock until its input closes. Closing any earlier, inside the
        // counting loop, could let a slower start take the freed lock and print a second "run".
        for (auto& p : starts) {
            p->closeWriteChannel();
            EXPECT_TRUE(p->waitForFinished(10000));
        }
    }
}

} // namespace
} // namespace nembra
