// Benchmark sizes. The test run starts every benchmark with
// LUMARO_BENCH_SMALL=1: the same roads over small fixtures, to see that each
// runs to its end and prints every figure. The figures themselves come from
// runs at full size, without it.
#pragma once

#include <cstdlib>
#include <cstring>

namespace bench {

inline bool smallRun() {
    const char* v = std::getenv("LUMARO_BENCH_SMALL");
    return v && std::strcmp(v, "1") == 0;
}

inline int sized(int full, int small) { return smallRun() ? small : full; }

}  // namespace bench
