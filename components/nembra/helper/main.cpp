// nembra-cpufreq-helper: run as root through pkexec when the library may not write cpufreq itself.
#include "CpufreqBackend.h"
#include "HelperCommand.h"

int main(int argc, char** argv)
{
    return nembra::longrun::HelperMain(argc, argv, nembra::longrun::CpufreqBackend::DefaultRoot,
                                       nembra::longrun::WriteSysfsValue);
}
