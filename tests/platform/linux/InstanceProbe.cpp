// One start of the program as far as the single-instance guard goes: prints "run" and holds the
// lock until its input closes, or prints "busy" (another holds it) or "refused: ...".
#include "platform/linux/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const nembra::RuntimeFolderChoice runtime = nembra::FindRuntimeFolder();
    if (!runtime.warning.isEmpty())
        std::fprintf(stderr, "%s\n", runtime.warning.toLocal8Bit().constData());
    if (runtime.path.isEmpty()) {
        std::printf("refused: %s\n", runtime.refusal.toLocal8Bit().constData());
        return 2;
    }
    nembra::SingleInstance instance(runtime.path);
    if (!instance.acquire()) {
        std::printf(instance.error().isEmpty() ? "busy\n" : "refused: %s\n", instance.error().toLocal8Bit().constData());
        return 0;
    }
    std::printf("run\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
