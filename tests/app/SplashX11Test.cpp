// The splash on a real X server: what the screen shows while the companion library's first call
// runs. Offscreen every window counts as shown at once, so only a real server shows the fault.
#include "app/Startup.h"

#include "TestPlatform.h"
#include "about/FrmOpening.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace nembra {
namespace {

using test::TestPlatform;

// A companion library whose first call takes its time; the screen is read during that call.
class WatchedLongRun : public test::FakeLongRun {
public:
    AppContext* ctx = nullptr;
    std::optional<QImage> onScreen, asPainted;
    QString status;

    int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d) override
    {
        if (code == 3 && !onScreen) {
            auto* splash = qobject_cast<FrmOpening*>(ctx->forms.frmOpening.data());
            if (splash) {
                QLabel* label = splash->lblInfo[1];
                status = label->text();
                const QRect area(label->mapToGlobal(QPoint(0, 0)), label->size());
                // What the X server holds, not what the widget would paint now.
                onScreen = QGuiApplication::primaryScreen()
                               ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
                asPainted = splash->grab(QRect(label->pos(), label->size())).toImage().convertToFormat(QImage::Format_RGB32);
            }
        }
        return FakeLongRun::LongRun_GetStatus(code, a, b, c, d);
    }
};

TEST(SplashOnX11, StatusLineIsOnScreenBeforeTheLibraryCallReturns)
{
    TestPlatform tp;
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n"));
    WatchedLongRun longRun;
    Platform platform = tp.platform();
    platform.longRun = &longRun;
    AppContext ctx{platform};
    longRun.ctx = &ctx;
    Main(ctx);

    ASSERT_TRUE(longRun.onScreen.has_value()) << "the library was called without a splash";
    EXPECT_EQ(longRun.status, QStringLiteral("Initialize LongRun setting..."));
    const QImage& screen = *longRun.onScreen;
    QImage painted = longRun.asPainted->scaled(screen.size());
    ASSERT_FALSE(screen.isNull());
    // The status text is there: light pixels of the label's colour over the dark background ...
    int light = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            light += qGray(screen.pixel(x, y)) > 0xA0;
    EXPECT_GT(light, 20) << "the status line is not on the screen";
    // ... and it is what the splash paints, not leftovers of the root window.
    int differing = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            differing += screen.pixel(x, y) != painted.pixel(x, y);
    EXPECT_LT(differing, screen.width() * screen.height() / 20);
    if (HasFailure()) {
        screen.save(QDir::tempPath() + QStringLiteral("/splash-on-screen.png"));
        painted.save(QDir::tempPath() + QStringLiteral("/splash-as-painted.png"));
    }
    test::DeleteForms(ctx);
}

} // namespace
} // namespace nembra

// Starts a private X server (Xvfb picks a free display) and runs the tests on it. Without one the
// test cannot run: it exits with ctest's skip code, so it is counted as skipped, not passed.
constexpr int kSkipped = 77;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        std::printf("skipped: Xvfb is not installed (scripts/setup installs it)\n");
        return kSkipped;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        qputenv(v, runtime.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-br"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(10000)) {
        std::printf("skipped: Xvfb does not start\n");
        return kSkipped;
    }
    QByteArray display;
    while (!display.endsWith('\n') && server.waitForReadyRead(10000))
        display += server.readAllStandardOutput();
    display = display.trimmed();
    if (display.isEmpty()) {
        std::printf("skipped: Xvfb named no display\n");
        return kSkipped;
    }
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.terminate();
    server.waitForFinished(5000);
    return result;
}
