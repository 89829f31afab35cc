#pragma once

#include <cstdio>
#include <cstdlib>

// A property that fails stops the run where the fuzzer (or the replay) sees it, with the input saved.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
