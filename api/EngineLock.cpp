/*
 * Hands each caller the same mutex, built on first call.
 */
#include "api/EngineLock.h"

namespace kelpor {

std::mutex& engineLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace kelpor
