#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {
// The program never frees its forms: they end with the process. Tests that run Main leave theirs
// the same way, and the application object goes first; held here, they stay as reachable as the
// program's own, so the leak checker reports only what the code really loses.
std::vector<QWidget*>* formsLeftToTheEnd = nullptr;
} // namespace

// Widget tests need an application object; they run offscreen.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const QWidgetList left = QApplication::topLevelWidgets();
    formsLeftToTheEnd = new std::vector<QWidget*>(left.begin(), left.end());
    return result;
}
