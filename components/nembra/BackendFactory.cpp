/*
 * Picks the processor backend: real cpufreq control when policies are found, otherwise a model fed
 * with the measured load.
 */
#include "BackendFactory.h"

#include "CpufreqBackend.h"
#include "LongRunModel.h"
#include "ProcStatLoad.h"

namespace nembra::longrun {

std::unique_ptr<LongRunBackend> CreateBackend(std::string_view choice, const BackendSources& sources)
{
    if (choice != "model") {
        auto cpufreq = std::make_unique<CpufreqBackend>(
            sources.cpufreqRoot, WriteSysfsValue, sources.helper,
            sources.helperInBackground ? CpufreqBackend::HelperCalls::InBackground : CpufreqBackend::HelperCalls::Waited,
            CpufreqBackend::TickLook);
        if (cpufreq->policyCount() > 0)
            return cpufreq;
    }
    // The lambda shares ownership of the reader, keeping it alive as long as the model's callback
    // and common to its copies.
    auto load = std::make_shared<ProcStatLoad>(sources.procStat);
    return std::make_unique<LongRunModel>([load] { return load->busyPercent(); });
}

} // namespace nembra::longrun
