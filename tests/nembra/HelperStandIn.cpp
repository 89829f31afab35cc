// Stands in for "pkexec nembra-cpufreq-helper" in the library's tests:
//   nembra_helper_standin <behaviour> <cpufreq root> <log file> <command words...>
// It notes the words in the log, then: "apply" runs the real helper's code on the given tree,
// "hang" never ends, "exit:N" ends with N without touching anything; "sleep:S:<behaviour>" first
// sleeps S seconds, as a password prompt holds the helper.
#include "HelperCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 100;
    std::string behaviour = argv[1];
    if (behaviour.rfind("sleep:", 0) == 0) {
        const auto colon = behaviour.find(':', 6);
        if (colon == std::string::npos)
            return 100;
        ::sleep(unsigned(std::atoi(behaviour.substr(6, colon - 6).c_str())));
        behaviour = behaviour.substr(colon + 1);
    }
    {
        std::ofstream log(argv[3], std::ios::app);
        for (int i = 4; i < argc; ++i)
            log << (i > 4 ? " " : "") << argv[i];
        log << '\n';
    }
    if (behaviour == "apply")
        return nembra::longrun::HelperMain(argc - 3, argv + 3, argv[2], nembra::longrun::WriteSysfsValue);
    if (behaviour == "hang")
        for (;;)
            ::pause();
    if (behaviour.rfind("exit:", 0) == 0)
        return std::atoi(behaviour.c_str() + 5);
    return 100;
}
