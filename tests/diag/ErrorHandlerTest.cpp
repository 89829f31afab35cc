/*
 * Exercises the last stop for unexpected errors: OnErrorProc reports to the user, logs the error,
 * saves the log under the CORE_ prefix and ends the process with code 1. ExpectProcessEnd runs a
 * call that should end the program and hands back the exit code, so the test can go on and look at
 * boxes, files and log. Two tests use the onShow hook to break in while a box is open, with a
 * second error or a request to terminate. The kana table covers the conversion that the error text
 * goes through first.
 */
#include "diag/ErrorHandler.h"

#include "app/Shutdown.h"

#include "TestPlatform.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::TestPlatform;

TEST(ConvertHalfWidthKana, Table)
{
    // A letter and a following mark merge into one character where such a letter exists, so the
    // result can be shorter: the 8 characters of the first row become 6. A mark that cannot merge
    // becomes a character of its own. The rows that end in a letter check that looking ahead for a
    // mark stops at the end of the text.
    const std::pair<const char*, const char*> cases[] = {
        {"ｵﾌﾞｼﾞｪｸﾄ", "オブジェクト"},
        {"ﾊﾟｿｺﾝ", "パソコン"},
        {"no kana here", "no kana here"},
        {"", ""},
        {"末尾ｱ", "末尾ア"},         // last letter alone
        {"末尾ｶﾞ", "末尾ガ"},        // last letter with its mark
        {"ﾞ", "゛"},                 // a mark alone
        {"ｱﾞ", "ア゛"},              // a mark that does not compose
        {"｡｢｣､･ｰ", "。「」、・ー"},
        {"ＡＢＣ１２３ｶﾅ", "ＡＢＣ１２３カナ"}, // full width and other text untouched
        {"ABC 123 ①", "ABC 123 ①"},  // NFKC would change ①; only the kana range is touched
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ConvertHalfWidthKana(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

class OnErrorProcTest : public ::testing::Test {
protected:
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(OnErrorProcTest, ReportsLogsSavesAndEnds)
{
    QWidget splash;
    splash.show();
    // Stands in for the splash window, which has to be hidden by the time the process ends.
    ctx.forms.frmOpening = &splash;

    const int code = ExpectProcessEnd([&] {
        OnErrorProc(ctx, 13, QStringLiteral("ｵﾌﾞｼﾞｪｸﾄが不正"), QStringLiteral("mdlCommon"), QStringLiteral("LoadEnv"));
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(splash.isVisible());

    // The report comes first and the name of the saved file second; both are read by index below,
    // so a wrong count stops the test.
    ASSERT_EQ(tp.messages.shown.size(), 2u);
    const auto& report = tp.messages.shown[0];
    EXPECT_EQ(report.title, QStringLiteral("'Nembra 2' - 未定義のエラー"));
    EXPECT_EQ(report.icon, MsgIcon::Critical);
    EXPECT_EQ(report.text,
              QStringLiteral("エラー定義が行われていないエラーが発生しました。このアプリケーションは終了されます。\r\n"
                             "添付ドキュメントを参照し、デバッグ ログを添付して開発元へ連絡してください。\r\n\r\n"
                             "\t発生モジュール: mdlCommon\r\n"
                             "\t発生プロシージャ: LoadEnv\r\n"
                             "\tエラー13: オブジェクトが不正\r\n\r\n"
                             "デバッグ ログはアプリケーションと同一のフォルダに保存されます。[OK]を押すと、保存されたファイル名を表示します。"));

    const QString core = QStringLiteral("/opt/nembra/CORE_20261221-090531.log");
    ASSERT_EQ(tp.files.files.count(core), 1u);
    EXPECT_TRUE(tp.messages.shown[1].text.contains(core));
    // The entry is filed under the failing module but with OnErrorProc as its procedure; the place
    // of the error goes into the text as [module/procedure]. The kana are converted here as in the
    // box.
    EXPECT_EQ(test::LogWithoutTimes(ctx).last(),
              QStringLiteral("System\tmdlCommon: (OnErrorProc) Detected Critical error; [mdlCommon/LoadEnv] 13: オブジェクトが不正"));
    // Finding the entry in the file shows that it was logged before the save.
    EXPECT_TRUE(QString::fromUtf8(tp.files.files.at(core)).contains(QStringLiteral("[mdlCommon/LoadEnv] 13")));
    // Ending after an error must not also run the automatic save of a normal exit.
    for (const auto& [path, bytes] : tp.files.files)
        EXPECT_FALSE(path.contains(QStringLiteral("AutoSaved_"))) << path.toStdString();
}

TEST_F(OnErrorProcTest, NumbersKeepTheirSign)
{
    for (const int number : {0, -5, 2147483647}) {
        // A context that has gone through a fatal error is spent, so each number gets a new one.
        // This also keeps its report at shown[0].
        TestPlatform local;
        AppContext c{local.platform()};
        ExpectProcessEnd([&] { OnErrorProc(c, number, QStringLiteral("x"), QStringLiteral("m"), QStringLiteral("p")); });
        EXPECT_TRUE(local.messages.shown[0].text.contains(QStringLiteral("エラー") + QString::number(number) + QStringLiteral(": x")));
        EXPECT_TRUE(test::LogWithoutTimes(c).last().endsWith(QStringLiteral("] ") + QString::number(number) + QStringLiteral(": x")));
    }
}

TEST_F(OnErrorProcTest, SecondErrorDuringTheReportEndsWithTheFirstRecorded)
{
    // Called while a box is open, as a timer firing behind it would be. The title check limits the
    // second error to the report box. The inner call has to end the program itself: one end, one
    // CORE_ file, and the first error as the last line of the log.
    tp.messages.onShow = [&](const auto& shown) {
        if (shown.title == QStringLiteral("'Nembra 2' - 未定義のエラー"))
            OnErrorProc(ctx, 6, QStringLiteral("tick"), QStringLiteral("frmMain"), QStringLiteral("TimMain_Timer"));
    };
    ExpectProcessEnd([&] { OnErrorProc(ctx, 13, QStringLiteral("first"), QStringLiteral("mdlCommon"), QStringLiteral("Main")); });
    EXPECT_EQ(tp.process.ends.size(), 1u);
    EXPECT_TRUE(test::LogWithoutTimes(ctx).last().contains(QStringLiteral("[mdlCommon/Main] 13: first")));
    EXPECT_EQ(tp.files.files.count(QStringLiteral("/opt/nembra/CORE_20261221-090531.log")), 1u);
    EXPECT_EQ(tp.messages.shown.size(), 1u); // no save message to wait for
}

TEST_F(OnErrorProcTest, TerminationDuringEitherBoxLeavesOneCoreFile)
{
    const QString boxes[] = {QStringLiteral("'Nembra 2' - 未定義のエラー"), QStringLiteral("'Nembra 2' - デバッグ ログの保存")};
    for (const QString& during : boxes) {
        SCOPED_TRACE(during.toStdString());
        TestPlatform local;
        AppContext c{local.platform()};
        local.messages.onShow = [&](const auto& shown) {
            if (shown.title == during) {
                // A second save would now be named 090532 instead of 090531, and the count below
                // would find it.
                local.clock.now = local.clock.now.addSecs(1); // the user took a while to read
                RequestTermination(c);                        // a SIGTERM arriving while the box waits
            }
        };
        // The code stays 1: a termination request that arrives during an error does not turn it
        // into a normal end.
        EXPECT_EQ(ExpectProcessEnd([&] { OnErrorProc(c, 13, QStringLiteral("x"), QStringLiteral("m"), QStringLiteral("p")); }), 1);
        int coreFiles = 0;
        for (const auto& [path, bytes] : local.files.files)
            coreFiles += path.contains(QStringLiteral("/CORE_"));
        EXPECT_EQ(coreFiles, 1);
        EXPECT_EQ(test::LogWithoutTimes(c).filter(QStringLiteral("Detected Critical error")).size(), 1);
    }
}

} // namespace
} // namespace nembra
