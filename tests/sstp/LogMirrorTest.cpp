#include "sstp/LogMirror.h"

#include "diag/DebugLog.h"
#include "TestPlatform.h"
#include "sstp/AnsiText.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <utility>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

class LogMirrorTest : public ::testing::Test {
protected:
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    QWidget frmDebug;

    void SetUp() override
    {
        InstallLogMirror(ctx);
        ctx.forms.frmDebug = &frmDebug;
        tp.windowMessages.handles[&frmDebug] = 77;
    }
    QStringList calls() const { return QStringList(tp.sstp.calls.begin(), tp.sstp.calls.end()); }
};

TEST_F(LogMirrorTest, EachEntryGoesOutBracketedWhileMonitoring)
{
    WriteLog(ctx, logcat::User, logev::Text, QStringLiteral("frmMain"), QStringLiteral("mnuExit_Click"));
    EXPECT_TRUE(tp.sstp.calls.empty());

    ctx.SSTPMonitoring = true;
    WriteLog(ctx, logcat::Application, logev::Started, QStringLiteral(" mdlCommon "), QStringLiteral("LoadEnv"), QStringLiteral("ignored"));
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("mdlCommon"), QStringLiteral("Main"), QStringLiteral("電源"));
    DrainLogMirror(ctx);
    const QStringList once = {QStringLiteral("InitWinsock"), QStringLiteral("CheckSSTPServer"), QStringLiteral("SSTPSendMessage"),
                              QStringLiteral("CloseWinsock")};
    EXPECT_EQ(calls(), once + once);
    ASSERT_EQ(tp.sstp.sent.size(), 2u);
    // The message, not the whole line; the defaults of SendSSTP; frmDebug as the sender window.
    EXPECT_EQ(tp.sstp.sent[0].script, QByteArray("\\h\\s0mdlCommon: (LoadEnv) Operation started.\\w8\\s0"));
    EXPECT_EQ(tp.sstp.sent[1].script, ToAnsi(QStringLiteral("\\h\\s0mdlCommon: (Main) 電源\\w8\\s0")));
    EXPECT_EQ(tp.sstp.sent[0].host, QByteArray("localhost"));
    EXPECT_EQ(tp.sstp.sent[0].sender, QByteArray("nembra"));
    EXPECT_EQ(tp.sstp.sent[0].hwnd, 77);
    EXPECT_EQ(ctx.log.size(), 3u);
}

// A mascot that keeps the send waiting (a silent one takes two seconds a call): the writer goes on
// at once, what it writes meanwhile waits its turn, in order, and past the queue's length the
// oldest waiting entries are dropped, never the one going out or the newest.
TEST_F(LogMirrorTest, WritersNeverWaitForTheMascotAndTheOldestWaitingEntriesGoFirst)
{
    ctx.SSTPMonitoring = true;
    std::timed_mutex gate;
    std::unique_lock held(gate);
    std::promise<void> sending;
    bool first = true;
    tp.sstp.onSend = [&] {
        if (!std::exchange(first, false)) // runs on the mirror's thread only
            return;
        sending.set_value();
        // Bounded, so a send made on the writer's own thread ends the test instead of hanging it.
        if (gate.try_lock_for(std::chrono::seconds(10)))
            gate.unlock();
    };
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("0"));
    auto out = sending.get_future();
    ASSERT_EQ(out.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const int more = int(kMirrorQueueLength) + 3;
    for (int i = 1; i <= more; ++i)
        WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("m"), QStringLiteral("p"), QString::number(i));
    EXPECT_EQ(ctx.log.size(), std::size_t(more + 1)); // every entry is stored while the send waits
    held.unlock();
    DrainLogMirror(ctx);
    ASSERT_EQ(tp.sstp.sent.size(), kMirrorQueueLength + 1);
    const auto script = [](int i) { return QByteArray("\\h\\s0m: (p) ") + QByteArray::number(i) + QByteArray("\\w8\\s0"); };
    EXPECT_EQ(tp.sstp.sent.front().script, script(0));
    EXPECT_EQ(tp.sstp.sent[1].script, script(4));
    EXPECT_EQ(tp.sstp.sent.back().script, script(more));
}

TEST_F(LogMirrorTest, NoLibraryOrNoServerLosesNoEntry)
{
    ctx.SSTPMonitoring = true;
    tp.sstp.missing = true;
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("one"));
    DrainLogMirror(ctx);
    tp.sstp.missing = false;
    tp.sstp.sendResult = -1;
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("two"));
    EXPECT_EQ(LogWithoutTimes(ctx), (QStringList{QStringLiteral("Application\ta: (b) one"), QStringLiteral("Application\ta: (b) two")}));
}

TEST_F(LogMirrorTest, WithoutTheDebugWindowTheProgramsHandleSends)
{
    ctx.forms.frmDebug = nullptr;
    tp.windowMessages.handles[nullptr] = 5;
    ctx.SSTPMonitoring = true;
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("a"), QStringLiteral("b"));
    DrainLogMirror(ctx);
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(tp.sstp.sent[0].hwnd, 5);
}

} // namespace
} // namespace nembra
