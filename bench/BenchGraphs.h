// Seeded random graph files for the benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace kelpor::bench {

// A file of n vertices and m random edges, in the .grf format.
inline std::string randomGraphFile(std::uint32_t n, std::uint32_t m, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint32_t> vertex(1, n);
    std::string text = "p " + std::to_string(n) + " " + std::to_string(m) + "\n";
    text.reserve(text.size() + static_cast<std::size_t>(m) * 16);
    for (std::uint32_t k = 0; k < m; ++k) {
        text += "a ";
        text += std::to_string(vertex(random));
        text += ' ';
        text += std::to_string(vertex(random));
        text += '\n';
    }
    return text;
}

}  // namespace kelpor::bench
