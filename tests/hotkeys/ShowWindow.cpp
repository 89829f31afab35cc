// Started by the hook library in the tests: writes its process id to the file named by its first
// argument and shows a window until it is ended.
#include <QApplication>
#include <QFile>
#include <QWidget>

int main(int argc, char** argv)
{
    // The test process runs offscreen; this window is for the X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget window;
    window.setWindowTitle(QStringLiteral("keyhook test window"));
    window.resize(200, 100);
    window.show();
    QFile pid(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".part"));
    if (!pid.open(QIODevice::WriteOnly))
        return 1;
    pid.write(QByteArray::number(QCoreApplication::applicationPid()));
    pid.close();
    pid.rename(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
