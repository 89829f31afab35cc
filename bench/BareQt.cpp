// The floor under the resident program on this machine: a Qt strip of the same size offscreen whose
// 250 ms timer sets a label to the text it already has. With "ja" the label is Japanese, so the
// strip loads a CJK face as the program does. Usage: bench_qt [ja]
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString text = argc > 1 && std::strcmp(argv[1], "ja") == 0 ? QStringLiteral("600MHz/1.4V 放電中")
                                                                     : QStringLiteral("600MHz/1.4V");
    QLabel strip(text);
    strip.resize(333, 22);
    strip.show();
    QTimer tick;
    tick.setInterval(250);
    QObject::connect(&tick, &QTimer::timeout, &strip, [&strip, &text] { strip.setText(text); });
    tick.start();
    return app.exec();
}
