#pragma once

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nembra::test {

// Empty when the locale the run asked for (LC_ALL) is in effect, else why not: without its data
// the C library stays in C and Qt moves the character type to C.UTF-8, so a font test would pass
// under a locale it never saw.
inline std::string RequestedLocaleMissing()
{
    const char* wanted = std::getenv("LC_ALL");
    if (!wanted || !*wanted)
        return {};
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && std::strcmp(ctype, wanted) == 0)
        return {};
    return std::string("the locale ") + wanted + " is not available here (character type " + (ctype ? ctype : "?") + ")";
}

} // namespace nembra::test
