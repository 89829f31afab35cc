// The store's value conversions: any text either converts or raises the store's error, and what
// converts reads back the same from the text the program would write.
#include "FuzzCheck.h"
#include "core/StoreValues.h"
#include "error/ProgramError.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const bool b = nembra::ToBoolean(text);
        FUZZ_CHECK(nembra::ToBoolean(nembra::BooleanText(b)) == b);
    } catch (const nembra::ProgramError& e) {
        FUZZ_CHECK(e.number() == 13);
    }
    try {
        const int16_t n = nembra::ToInteger16(text);
        FUZZ_CHECK(nembra::ToInteger16(QString::number(n)) == n);
    } catch (const nembra::ProgramError& e) {
        FUZZ_CHECK(e.number() == 13 || e.number() == 6);
    }
    return 0;
}
