/*
 * Lets tests put the processor model in a Platform's place for the companion library; the model is
 * a public member, so a test can also read the setting that the program's calls left in it.
 */
#pragma once

#include "LongRunModel.h"
#include "platform/LongRunLibrary.h"

namespace nembra::test {

// The companion library's calls answered by its processor model, in process.
class ModelLongRunLibrary : public LongRunLibrary {
public:
    explicit ModelLongRunLibrary(int32_t load = 0);

    longrun::LongRunModel model;

    int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d) override;
    int32_t LongRun_GetMode(int16_t* mode) override;
    int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load) override;
    int32_t LongRun_GetSetting(int32_t* low, int32_t* high) override;
    int32_t LongRun_ChangeSetting(int32_t low, int32_t high) override;
    int32_t LongRun_ChangeMode(int32_t mode) override;
};

} // namespace nembra::test
