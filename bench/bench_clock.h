// The benchmarks' processor clock: this thread's CPU time, which a busy shared machine disturbs
// less than the wall clock.
#pragma once
#include <time.h>

inline double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
