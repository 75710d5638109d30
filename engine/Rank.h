// A fixed pseudo-random rank per vertex, to break ties without the input's
// order.
#pragma once

#include <cstdint>

namespace kelpor {

inline constexpr std::uint32_t kVisitSeed = 0x5DEECE66u;

inline std::uint32_t tieRank(std::uint32_t v) {
    std::uint32_t x = (v ^ kVisitSeed) * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    return x ^ (x >> 13);
}

}  // namespace kelpor
