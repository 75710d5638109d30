// The library's one way of reporting a failure.
//
// Every function throws kelpor::Error when its input is wrong (a vertex out
// of range, a starting matching that is none, a file that cannot be read or
// is malformed) or when it is called out of order; what() says what broke.
// Memory running out throws std::bad_alloc instead, and leaves the object as
// it was: a Matching then still holds the valid matching it held before.
#pragma once

#include <stdexcept>

#include "kelpor/Export.h"

namespace kelpor {

// Bad input or a call out of order; what() names the fault.
class KELPOR_API Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kelpor
