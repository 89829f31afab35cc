#pragma once

#include "error/ProgramError.h"

#include <cstdint>
#include <limits>

namespace nembra {

// The poll tick's error rule: a missing control-array element (340) or an overflow (6) costs only
// the statement that raised it; the tick goes on with the next one. Everything else goes up to the
// tick's handler.
template <typename Statement>
void RunStatement(Statement&& statement)
{
    try {
        statement();
    } catch (const ProgramError& e) {
        if (e.number() != err::ControlArrayElementMissing && e.number() != err::Overflow)
            throw;
    }
}

// A figure the tick holds in 16 bits; one that does not fit is an overflow.
inline int16_t Narrow16(int32_t value)
{
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw ProgramError(err::Overflow);
    return int16_t(value);
}

} // namespace nembra
