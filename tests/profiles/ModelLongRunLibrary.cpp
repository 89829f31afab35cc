/*
 * Puts the call interface of the LongRun library on top of a model, so code written for the
 * library can run in tests. Each call passes its arguments to the model and turns the bool it
 * returns into 1 for success or 0 for failure.
 */
#include "ModelLongRunLibrary.h"

namespace nembra::test {

namespace {

int32_t Result(bool ok) { return ok ? 1 : 0; }

} // namespace

// The load is captured by value, so the model sees the same figure throughout.
ModelLongRunLibrary::ModelLongRunLibrary(int32_t load) : model([load] { return load; }) {}

int32_t ModelLongRunLibrary::LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t*, int32_t*)
{
    // Code 3 answers through a and code 4 through b; a null target or another code gives 0.
    if (code == 3 && a) {
        *a = model.maxClock();
        return 1;
    }
    if (code == 4 && b) {
        *b = model.minClock();
        return 1;
    }
    return 0;
}

int32_t ModelLongRunLibrary::LongRun_GetMode(int16_t* mode) { return Result(model.mode(*mode)); }

int32_t ModelLongRunLibrary::LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load)
{
    return Result(model.currentStatus(*clock, *voltage, *load));
}

int32_t ModelLongRunLibrary::LongRun_GetSetting(int32_t* low, int32_t* high) { return Result(model.setting(*low, *high)); }

int32_t ModelLongRunLibrary::LongRun_ChangeSetting(int32_t low, int32_t high) { return Result(model.changeSetting(low, high)); }

int32_t ModelLongRunLibrary::LongRun_ChangeMode(int32_t mode) { return Result(model.changeMode(mode)); }

} // namespace nembra::test
