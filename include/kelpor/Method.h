// The algorithms a matching may run.
#pragma once

namespace kelpor {

// The algorithm a run uses; both give a maximum matching with its barrier.
enum class Method {
    // Karp-Sipser, then one search per free vertex, forest passes and
    // Micali-Vazirani phases once the searches stop paying: the fastest; any
    // maximum matching.
    Auto,
    // Micali-Vazirani phases only, as the desktop program runs them.
    Mv,
};

}  // namespace kelpor
