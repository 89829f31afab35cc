#include "sstp/LogMirror.h"

#include "diag/DebugLog.h"
#include "TestPlatform.h"
#include "sstp/AnsiText.h"

#include <QWidget>

#include <gtest/gtest.h>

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

TEST_F(LogMirrorTest, AnEntryWrittenWhileMirroringIsStoredNotMirrored)
{
    ctx.SSTPMonitoring = true;
    tp.sstp.onSend = [&] { WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("mdlSSTP"), QStringLiteral("Inner")); };
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("mdlCommon"), QStringLiteral("Outer"));
    EXPECT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(LogWithoutTimes(ctx), (QStringList{QStringLiteral("Application\tmdlCommon: (Outer)"),
                                                 QStringLiteral("Application\tmdlSSTP: (Inner)")}));
    // The guard is down again for the next entry.
    tp.sstp.onSend = nullptr;
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("mdlCommon"), QStringLiteral("Next"));
    EXPECT_EQ(tp.sstp.sent.size(), 2u);
}

TEST_F(LogMirrorTest, NoLibraryOrNoServerLosesNoEntry)
{
    ctx.SSTPMonitoring = true;
    tp.sstp.missing = true;
    WriteLog(ctx, logcat::Application, logev::Text, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("one"));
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
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(tp.sstp.sent[0].hwnd, 5);
}

} // namespace
} // namespace nembra
