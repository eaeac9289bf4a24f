#pragma once

#include <sys/resource.h>

// Processor time this process has used so far, user and system, in seconds:
// what a loop that spins instead of waiting gives away.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
