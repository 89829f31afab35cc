// The program's SEND/1.1 path against a real mascot: Debian's ninix-aya with a minimal ghost made
// here, on a virtual display of its own. Skipped, with the reason, where the mascot cannot start.

#include "sstp/SstpTransport.h"

#include "TestPlatform.h"
#include "StopProcess.h"
#include "platform/linux/DlSstpLibrary.h"
#include "sstp/AnsiText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::StopProcess;
using test::TestPlatform;
using SteadyClock = std::chrono::steady_clock;

// Read as the source of the copy that runs, and named in the library path for the mascot's
// process.
const QString kNinixTree = QStringLiteral("/usr/lib/games/ninix-aya");

// Makes the parent folders first, as opening a file for writing does not. A short write counts as
// failure.
bool Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool Picture(const QString& path, int width, int height, QColor colour)
{
    // QImage::save makes no folders, so the path has to exist before it.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// Ruby 3 no longer turns a trailing hash of *args into keywords when a method passes its arguments
// on; the mascot's code was written for Ruby 2. Marking each forwarding method ruby2_keywords, in
// a copy, keeps its calls as they were meant. The copy also listens on the test's port alone.
bool CopyForThisRuby(const QString& to)
{
    // Matches a one-line def whose last parameter is a single splat and which has no double splat.
    // "def emit(name, *args)" becomes "ruby2_keywords def emit(name, *args)", while "def
    // emit(*args, **options)" stays as it is, since it already takes keywords.
    const QRegularExpression forwarding(QStringLiteral(R"(^(\s*)def ([a-z_]+\((?:(?!\*\*)[^)])*\*[a-z_]+\)\s*)$)"),
                                        QRegularExpression::MultilineOption);
    QDirIterator it(kNinixTree, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        QFile f(from);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QByteArray data = f.readAll();
        // Only Ruby sources go through text conversion. Other files are copied byte for byte,
        // because decoding binary data as UTF-8 would damage it.
        if (from.endsWith(QLatin1String(".rb")))
            data = QString::fromUtf8(data).replace(forwarding, QStringLiteral("\\1ruby2_keywords def \\2")).toUtf8();
        // Only the test's own port: 9801 is every mascot's on this machine, and programs under
        // test elsewhere would find this one there.
        if (from.endsWith(QLatin1String("/ninix_main.rb")))
            data.replace("sstp_port = [9801]", "sstp_port = []");
        // mid() keeps the path below the tree with its leading slash, so the copy has the same
        // layout and the scripts find each other.
        if (!Write(to + from.mid(kNinixTree.size()), data))
            return false;
    }
    return true;
}

// One ghost with a dictionary for the pure-Ruby SHIORI, a shell of two surfaces and a balloon.
bool MakeGhost(const QString& ninixHome)
{
    const QString ghost = ninixHome + QStringLiteral("/ghost/nembratest");
    const QString balloon = ninixHome + QStringLiteral("/balloon/nembratest");
    // The chain stops at the first file that cannot be written, and ok stays false through the
    // loop below.
    bool ok = Write(ghost + QStringLiteral("/ghost/master/descript.txt"),
                    "charset,UTF-8\ntype,ghost\nname,nembratest\nsakura.name,Nembra\nkero.name,Test\n")
        && Write(ghost + QStringLiteral("/ghost/master/ai.txt"), "$OnBoot\n\\h\\s0\\e\n")
        && Write(ghost + QStringLiteral("/shell/master/descript.txt"), "charset,UTF-8\ntype,shell\nname,master\n")
        && Picture(ghost + QStringLiteral("/shell/master/surface0.png"), 64, 96, Qt::red)
        && Picture(ghost + QStringLiteral("/shell/master/surface10.png"), 64, 96, Qt::blue)
        && Write(balloon + QStringLiteral("/descript.txt"), "charset,UTF-8\ntype,balloon\nname,nembratest\n");
    // Eight pictures, balloons0.png to balloonk3.png: four for each of the two sides.
    for (const char* side : {"s", "k"})
        for (int direction = 0; direction < 4; ++direction)
            ok = ok && Picture(balloon + QStringLiteral("/balloon%1%2.png").arg(QLatin1String(side)).arg(direction), 200, 100, Qt::white);
    return ok;
}

uint16_t FreeLoopbackPort()
{
    // The port in the address stays 0, which asks the kernel for a free one; getsockname then
    // tells which it gave. The socket is closed before returning so that the mascot can bind the
    // port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Goes in as the size of the buffer and comes back as the size of the address.
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Tries a real connection and drops it without sending anything. On loopback a port with no
// listener refuses at once, so polling with this is cheap.
bool Listening(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

class SstpInteropTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after both process objects that use files below it.
    QTemporaryDir root;
    QProcess xvfb;
    QProcess ninix;
    uint16_t port = 0;
    // Set by start() on each path that returns false, and shown in the skip message.
    QString reason; // why the mascot did not start

    // A skip here keeps the test body from running, but TearDown still runs, so whatever start()
    // had launched is stopped.
    void SetUp() override
    {
        for (const char* tool : {"ruby", "Xvfb"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing; scripts/setup installs it";
        if (!QFile::exists(kNinixTree + QStringLiteral("/ninix_main.rb")))
            GTEST_SKIP() << "ninix-aya is not installed; scripts/setup installs it";
        if (!start())
            GTEST_SKIP() << "the mascot could not start: " << reason.toStdString();
    }
    void TearDown() override
    {
        // The mascot goes first, while its display still exists. After an early skip neither
        // process has been started.
        StopProcess(ninix, 3000);
        StopProcess(xvfb, 3000);
    }

    bool start()
    {
        const QString home = root.path() + QStringLiteral("/home");
        const QString runtime = root.path() + QStringLiteral("/run");
        const QString code = root.path() + QStringLiteral("/ninix-aya");
        QDir().mkpath(runtime);
        // A runtime directory is expected to be open to its owner alone, mode 0700.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The ghost goes into .ninix below the directory that becomes HOME further down, which is
        // where the mascot looks for it.
        if (!CopyForThisRuby(code) || !MakeGhost(home + QStringLiteral("/.ninix"))) {
            reason = QStringLiteral("could not lay out its files");
            return false;
        }

        // A display of its own: Xvfb picks a free one and writes its number on stdout.
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        QByteArray display;
        const auto xDeadline = SteadyClock::now() + std::chrono::seconds(20);
        // The number may arrive in pieces, so output is gathered until the newline shows that it
        // is whole. The loop also ends after 20 seconds or when Xvfb exits, and the check below
        // tells these cases apart.
        while (!display.contains('\n') && SteadyClock::now() < xDeadline && xvfb.state() != QProcess::NotRunning) {
            xvfb.waitForReadyRead(200);
            display += xvfb.readAllStandardOutput();
        }
        if (!display.contains('\n')) {
            reason = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(xvfb.readAllStandardError());
            return false;
        }

        // Chosen only once the display is up, which keeps the time between finding the port and
        // using it short.
        port = FreeLoopbackPort();
        // Starts from the user's environment, for PATH and the like, then moves each home and
        // state directory below root so that the run neither reads nor changes the user's own
        // settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        // Output of "99" and a newline becomes ":99".
        env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
        // Keeps GTK on the virtual X display even when the tests run inside a Wayland session.
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        // This and the removed bus address keep the mascot from talking to the accessibility and
        // session buses of the desktop.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("/usr/lib/games/kawari8:/usr/lib/games/yaya:") + kNinixTree);
        ninix.setProcessEnvironment(env);
        // Puts error output into the same stream, so the readAll() calls below have Ruby's
        // messages for the skip reason.
        ninix.setProcessChannelMode(QProcess::MergedChannels);
        ninix.setWorkingDirectory(root.path());
        // With the built-in port list emptied in the copy, this option is the only source of its
        // port.
        ninix.start(QStringLiteral("ruby"), {code + QStringLiteral("/ninix_main.rb"), QStringLiteral("--sstp-port"),
                                              QString::number(port)});

        // Loading the ghost takes a few seconds on a slow machine.
        const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
        while (SteadyClock::now() < deadline) {
            // Looked at before the port, so a mascot that died is reported at once with the last
            // 2000 bytes of its output instead of after the full minute.
            if (ninix.state() == QProcess::NotRunning) {
                reason = QStringLiteral("it ended: ") + QString::fromLocal8Bit(ninix.readAll().right(2000));
                return false;
            }
            if (Listening(port))
                return true;
            // The wait also lets QProcess take in output and notice an exit, as no event loop is
            // running to do so.
            ninix.waitForFinished(200); // returns at once when it ends, else waits a little
        }
        reason = QStringLiteral("it did not listen on port %1 within a minute: ").arg(port)
            + QString::fromLocal8Bit(ninix.readAll().right(2000));
        return false;
    }
};

TEST_F(SstpInteropTest, TheMascotTakesTheProgramsMessage)
{
    ::setenv("NEMBRA_SSTP_PORTS", std::to_string(port).c_str(), 1);
    // The port variable is set before the library is loaded, and it has to name the test's port
    // because the mascot listens on no other.
    TestPlatform tp;
    DlSstpLibrary library(QStringLiteral(NEMBRA_SSTP_LIBRARY));
    Platform platform = tp.platform();
    // Only the SSTP library is real; everything else stays with the test platform.
    platform.sstp = &library;
    AppContext ctx{platform};
    QWidget frmDebug;

    ASSERT_EQ(InitSSTP(ctx), -1) << GetSSTPStatus(ctx).toStdString();
    // Host, sender and extra are left empty, so SendSSTP works with its defaults. The script holds
    // kanji, small kana and a full-width tilde, which must survive the conversion to Shift-JIS.
    QString script = QStringLiteral("Nembra XP から、充電完了っ～。"), host, sender, extra;
    EXPECT_EQ(SendSSTP(ctx, &frmDebug, script, host, sender, extra), -1);
    // The status line is the mascot's own answer, which shows that it accepted the request and not
    // merely that the bytes were sent.
    EXPECT_EQ(GetSSTPStatus(ctx), QStringLiteral("SSTP/1.1 200 OK"));
    CloseSSTP(ctx);

    // The library by itself, as another program would call it.
    ASSERT_EQ(library.InitWinsock(), 1);
    int32_t hwnd = 1;
    EXPECT_EQ(library.SSTPSendMessage(&hwnd, "127.0.0.1", "nembra", ToAnsi(QStringLiteral("\\h\\s0テスト\\e")), ""), 0);
    // ctx uses this same library object, so its status now comes from the direct call, although
    // CloseSSTP has already run.
    EXPECT_EQ(GetSSTPStatus(ctx), QStringLiteral("SSTP/1.1 200 OK"));
    library.CloseWinsock();
}

} // namespace
} // namespace nembra
