/*
 * Bounds a requested thread count, asking the system for its cores only when the request is 0.
 */
#include "graph/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kelpor {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails if the kernel's CPU mask outgrows cpu_set_t; hardware_concurrency may return 0, which
    // becomes 1 below.
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                   : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(static_cast<unsigned>(std::max(cores, 1)), 1u, kMostThreads);
}

unsigned threadsToUse(unsigned asked) { return asked == 0 ? usableCores() : std::min(asked, kMostThreads); }

}  // namespace kelpor
