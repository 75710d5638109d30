// How many threads a run may take, by the cores the process may use.
#pragma once

namespace kelpor {

// The most threads a reader or a matching takes.
inline constexpr unsigned kMostThreads = 1024;

// The cores this process may run on, from its CPU affinity; at least 1, at
// most kMostThreads.
unsigned usableCores();

// A count of threads as the options give it: 0 means the usable cores.
// At most kMostThreads.
unsigned threadsToUse(unsigned asked);

}  // namespace kelpor
