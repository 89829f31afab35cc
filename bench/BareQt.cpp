// The floor under the resident program on this machine: a Qt strip of the same size offscreen whose
// 250 ms timer sets a label to the text it already has. Usage: bench_qt
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel strip(QStringLiteral("600MHz/1.4V"));
    strip.resize(333, 22);
    strip.show();
    QTimer tick;
    tick.setInterval(250);
    QObject::connect(&tick, &QTimer::timeout, &strip, [&strip] { strip.setText(QStringLiteral("600MHz/1.4V")); });
    tick.start();
    return app.exec();
}
