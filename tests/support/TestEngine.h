// The engine the tests drive: one for the whole test program, as the
// desktop keeps one, so bloom numbers count on from test to test.
#pragma once

#include "engine/Engine.h"

namespace kelpor::testing {

inline MatchingEngine& engine() {
    static MatchingEngine instance;
    return instance;
}

}  // namespace kelpor::testing
