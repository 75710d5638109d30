// The MV engine and the readers keep process-wide state (the block
// allocator, the record slot spaces, the engine's globals): every use of it
// from the library goes through this one lock.
#pragma once

#include <mutex>

namespace kelpor {

std::mutex& engineLock();

}  // namespace kelpor
