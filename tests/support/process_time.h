#pragma once

#include <sys/resource.h>

// Processor time this process has used so far, user and system, in seconds:
// what a loop that spins instead of waiting gives away.
inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The same for the child processes that have ended and been waited for.
inline double childCpuSeconds() {
    return cpuSeconds(RUSAGE_CHILDREN);
}
