// The "Sakura" block scan: any block a mascot (or anything else) publishes is read without a crash,
// and sending to every listed window ends, in time, after each window once.
#include "FuzzCheck.h"
#include "diag/DebugLog.h"
#include "TestPlatform.h"
#include "sstp/SstpTransport.h"

#include <QApplication>

#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] { qputenv("QT_QPA_PLATFORM", "offscreen"); return new QApplication(argc, argv); }();
    (void)app;

    const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, nembra::kSakuraReadLimit)));
    for (int32_t n : {0, 1, 2, 3, 1000})
        (void)nembra::SakuraWindowInBlock(block, n);

    nembra::test::TestPlatform tp;
    tp.sharedMemory.objects[nembra::kSakuraBlock] = block;
    nembra::AppContext ctx{tp.platform()};
    QObject sender;
    QString script = QStringLiteral("\\0test");
    QString from = QStringLiteral("fuzz");
    (void)nembra::SendDirectSSTP(ctx, &sender, script, from, nembra::kTrue, nembra::kFalse, 0, 0);
    // One request per window found: never more than the block could list.
    FUZZ_CHECK(tp.windowMessages.messages.size() <= std::size_t(block.size() / 3 + 1));
    return 0;
}
