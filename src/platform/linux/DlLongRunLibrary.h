/*
 * Implements the LongRunLibrary interface on top of one DlLibrary, which holds the path and the
 * open handle. Constructing the object loads nothing, so a missing library shows up as an
 * exception from a call and not at start.
 */
#pragma once

#include "platform/LongRunLibrary.h"

#include "platform/linux/DlLibrary.h"

#include <QString>

namespace nembra {

// The companion library, loaded from the program's folder at the first call.
class DlLongRunLibrary : public LongRunLibrary {
public:
    explicit DlLongRunLibrary(QString path);
    DlLongRunLibrary(const DlLongRunLibrary&) = delete;
    DlLongRunLibrary& operator=(const DlLongRunLibrary&) = delete;

    int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d) override;
    int32_t LongRun_GetMode(int16_t* mode) override;
    int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load) override;
    int32_t LongRun_GetSetting(int32_t* low, int32_t* high) override;
    int32_t LongRun_ChangeSetting(int32_t low, int32_t high) override;
    int32_t LongRun_ChangeMode(int32_t mode) override;
    int32_t Nembra_LastRefusal() override;
    QString Nembra_BackendName() override;
    int32_t Nembra_HelperAnswer(int32_t* refusal) override;
    int32_t Nembra_PolicyLimits(int32_t index, int32_t* askedMin, int32_t* askedMax, int32_t* heldMin,
                                int32_t* heldMax) override;
    QString Nembra_PolicyText(int32_t index, int32_t which) override;
    QString Nembra_ForeignChange() override;

private:
    // Its destructor closes the library, so pointers kept in the slots below are good only as long
    // as this object lives.
    DlLibrary library_;
    // Each function has a slot of its own, null until its first successful lookup. Sharing a slot
    // between two functions would call one through the other's signature.
    void* getStatus_ = nullptr;
    void* getMode_ = nullptr;
    void* getCurrentStatus_ = nullptr;
    void* getSetting_ = nullptr;
    void* changeSetting_ = nullptr;
    void* changeMode_ = nullptr;
    void* lastRefusal_ = nullptr;
    void* backendName_ = nullptr;
    void* helperAnswer_ = nullptr;
    void* policyLimits_ = nullptr;
    void* policyText_ = nullptr;
    void* foreignChange_ = nullptr;
};

} // namespace nembra
