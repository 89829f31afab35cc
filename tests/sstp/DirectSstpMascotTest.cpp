/*
 * Sends Direct SSTP requests through real shared memory and Unix sockets to a mascot fixture in
 * the same process. A test publishes a block naming windows, makes some of them listen, sends,
 * then reads back the frames the fixture collected. Both sides meet because they are built from
 * one name prefix and one temporary folder. Frames pile up during a test, so later checks count on
 * from those already seen. A result of -1 means a window took the message and answered, 0 that
 * none did.
 */
#include "sstp/SstpTransport.h"

#include "FixtureMascot.h"
#include "TestPlatform.h"
#include "platform/linux/PosixSharedMemory.h"
#include "platform/linux/UnixWindowMessages.h"
#include "sstp/AnsiText.h"

#include <QTemporaryDir>
#include <QWidget>

#include <chrono>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using fixture::FixtureMascot;
using test::TestPlatform;
using SteadyClock = std::chrono::steady_clock;

// The limit handed to the real message layer for a receiver that never answers. The last test
// accepts up to three times this, 1500 ms, which leaves room for a slow machine.
constexpr std::chrono::milliseconds kBound{500};

// The real layer, with the sending window's handle fixed so the request bytes are known.
class FixedHandleMessages : public WindowMessages {
public:
    explicit FixedHandleMessages(const QString& folder) : real(folder, kBound) {}
    UnixWindowMessages real;
    std::optional<int64_t> sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData, const QByteArray& data) override
    {
        return real.sendCopyData(target, wParam, dwData, data);
    }
    // Shows up twice in a request: as the frame's wParam and as the text of its HWnd line. Its
    // four digits also count towards the expected byte length.
    uint32_t windowHandle(const QObject*) override { return 1234; }
};

// Direct SSTP through the program's shared-memory and socket code to a mascot in the same test.
// The block gets a name of this process's own, so parallel runs never meet.
class DirectSstpMascotTest : public ::testing::Test {
protected:
    // Members are built from top to bottom, so the order matters: folder and prefix come before
    // the objects made from them, and ctx calls platform(), which needs tp, sharedMemory and
    // messages to exist.
    QTemporaryDir folder;
    std::string prefix = "/nembra-test-" + std::to_string(::getpid()) + "-";
    PosixSharedMemory sharedMemory{prefix};
    FixedHandleMessages messages{folder.path()};
    TestPlatform tp;
    AppContext ctx{platform()};
    FixtureMascot mascot{prefix + "Sakura", folder.path().toStdString()};
    QWidget frmDebug;

    Platform platform()
    {
        Platform p = tp.platform();
        p.sharedMemory = &sharedMemory;
        p.windowMessages = &messages;
        return p;
    }
    // A sendToAll of 0 reaches the first window in the block, -1 each listening one.
    int16_t send(int16_t sendToAll, QString script = QStringLiteral("\\h\\s0test"))
    {
        QString sender = QStringLiteral("nembra");
        return SendDirectSSTP(ctx, &frmDebug, script, sender, sendToAll, 0, 0, 0);
    }
};

TEST_F(DirectSstpMascotTest, TheRequestArrivesByteForByte)
{
    // Publishing only names the window in the block; without listen() a send finds nobody behind
    // the name.
    mascot.publish(FixtureMascot::BlockFor({501}));
    mascot.listen({501});
    EXPECT_EQ(send(0), -1);
    const auto frames = mascot.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].window, 501u);
    EXPECT_EQ(frames[0].dwData, 9801u);
    // The lines take 15, 16, 24 and 11 bytes with their CR LF, and the last has 13 without one:
    // 79. The script line includes the \w8\e that the send appends.
    EXPECT_EQ(frames[0].cbData, 79u);
    EXPECT_EQ(frames[0].wParam, 1234u);
    EXPECT_EQ(frames[0].data, "SEND SSTP/1.4\r\nSender: nembra\r\nScript: \\h\\s0test\\w8\\e\r\nHWnd:1234\r\nCharset: SJIS");
}

TEST_F(DirectSstpMascotTest, JapaneseGoesOutInShiftJis)
{
    mascot.publish(FixtureMascot::BlockFor({501}));
    mascot.listen({501});
    EXPECT_EQ(send(0, QStringLiteral("バッテリー～")), -1);
    const auto frames = mascot.frames();
    ASSERT_EQ(frames.size(), 1u);
    const QByteArray data = QByteArray::fromStdString(frames[0].data);
    // Six characters become twelve bytes. The last pair, 81 60, is the full-width tilde U+FF5E,
    // which is easily confused with U+301C.
    EXPECT_TRUE(data.contains(QByteArray("Script: \x83\x6f\x83\x62\x83\x65\x83\x8a\x81\x5b\x81\x60\\w8\\e\r\n")));
    // The expected request is given the \w8\e by hand, since DirectSSTPRequest adds no ending
    // itself.
    EXPECT_EQ(FromAnsi(data), DirectSSTPRequest(QStringLiteral("nembra"), QStringLiteral("バッテリー～\\w8\\e"), 1234));
}

TEST_F(DirectSstpMascotTest, OneOrAllOfTwoWindows)
{
    mascot.publish(FixtureMascot::BlockFor({501, 502}));
    mascot.listen({501, 502});
    EXPECT_EQ(send(0), -1);
    ASSERT_EQ(mascot.frames().size(), 1u);
    EXPECT_EQ(mascot.frames()[0].window, 501u);
    EXPECT_EQ(send(-1), -1);
    const auto frames = mascot.frames();
    // One frame from the first send plus two from the second.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].window, 501u);
    EXPECT_EQ(frames[2].window, 502u);
    EXPECT_EQ(frames[2].data, frames[1].data);
}

TEST_F(DirectSstpMascotTest, MalformedOrOversizedBlocks)
{
    std::string noCr = FixtureMascot::BlockFor({501});
    // Cuts the block at its first CR, so the value is left without its terminator.
    noCr = noCr.substr(0, noCr.find('\r'));
    std::string large = FixtureMascot::BlockFor({501});
    // Pads with spaces up to exactly the read limit, so the entry for 502 starts at the first byte
    // that is not read. Its substr(4) drops the block's leading length.
    large.resize(kSakuraReadLimit, ' ');
    large += FixtureMascot::BlockFor({502}).substr(4); // a second entry past the part that is read

    struct Case {
        const char* name;
        std::string block;
        std::vector<uint32_t> receivers;
    };
    const Case cases[] = {
        {"length only", std::string(4, '\0'), {}},
        {"value without CR", noCr, {}},
        {"larger than the part read", large, {501}},
    };
    mascot.listen({501, 502});
    // Frames from earlier cases stay in the list, so each case looks only at those past this
    // count.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        mascot.publish(c.block);
        EXPECT_EQ(send(-1), c.receivers.empty() ? 0 : -1) << c.name;
        const auto frames = mascot.frames();
        ASSERT_EQ(frames.size() - seen, c.receivers.size()) << c.name;
        for (std::size_t i = 0; i < c.receivers.size(); ++i)
            EXPECT_EQ(frames[seen + i].window, c.receivers[i]) << c.name;
        seen = frames.size();
    }
}

TEST_F(DirectSstpMascotTest, NoMascotOrOneThatIsGone)
{
    EXPECT_EQ(send(-1), 0); // no block at all
    mascot.publish(FixtureMascot::BlockFor({501}));
    EXPECT_EQ(send(-1), 0); // a block whose window listens nowhere
}

TEST_F(DirectSstpMascotTest, ABlockOfAnotherUsersNamesNoWindowOfOurs)
{
    mascot.publish(FixtureMascot::BlockFor({501}));
    mascot.listen({501});
    const int fd = ::shm_open((prefix + "Sakura").c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // A group of -1 leaves the group unchanged; only the owner moves to the next user id.
    const bool handedOver = ::fchown(fd, ::getuid() + 1, uid_t(-1)) == 0;
    ::close(fd);
    if (!handedOver)
        GTEST_SKIP() << "only root can give the block to another user";
    // The window does listen, so the block's owner alone makes both the lookup and the send come
    // back with 0.
    EXPECT_EQ(FindSakuraWindow(ctx, 1), 0);
    EXPECT_EQ(send(-1), 0);
    EXPECT_TRUE(mascot.frames().empty());
}

TEST_F(DirectSstpMascotTest, ASilentMascotHoldsTheProgramOnlyForTheBound)
{
    mascot.publish(FixtureMascot::BlockFor({501}));
    // The second argument makes the window take messages without answering them.
    mascot.listen({501}, true);
    const auto start = SteadyClock::now();
    EXPECT_EQ(send(0), 0);
    EXPECT_LT(SteadyClock::now() - start, kBound * 3);
    EXPECT_EQ(mascot.frames().size(), 1u); // it had the message, it just never answered
}

} // namespace
} // namespace nembra
